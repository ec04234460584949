#pragma once
// The coupling table: a heading row (row 0) and one row per group of equivalent nuclei, six
// text cells each. Values stay text and are converted on every use.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

inline constexpr int kColumns = 6;
enum Column : int { ColRow = 0, ColNucleus = 1, ColSpin2 = 2, ColCount = 3, ColCoupling = 4, ColAbundance = 5 };

using TableRow = std::array<std::string, kColumns>;

class CouplingTable {
public:
    // Blank heading row and one empty data row, as at start-up.
    CouplingTable();

    static const std::array<std::string_view, kColumns>& headings();

    int rowCount() const { return static_cast<int>(rows_.size()); }
    // Grows with empty rows or shrinks from the end; never below one row.
    void setRowCount(int count);

    // col 0..5, row 0..rowCount()-1; out-of-range reads give the empty text.
    const std::string& cell(int col, int row) const;
    // Out-of-range writes are ignored: no operation may touch a row that does not exist.
    void setCell(int col, int row, std::string text);
    const TableRow& row(int r) const { return rows_.at(static_cast<std::size_t>(r)); }

    // Writes the six heading texts into row 0.
    void writeHeadings();

    // Deletes row r: rows below move up, the last row is emptied and removed (never below one
    // row, in which case the heading row is emptied), and column 0 of every data row is
    // renumbered. Works for r beyond the last row too (the last row goes).
    void deleteRow(int r);

    // Deletes every data row r with doomed[r] set, leaving exactly what deleteRow applied to
    // each of them from the top would leave, in time linear in the rows. Row 0 is never deleted.
    void deleteRows(const std::vector<bool>& doomed);

    // A cell is empty when it is empty after trimming blanks and control characters.
    bool cellEmpty(int col, int row) const;

    // The selection: the column and row of the cell the user last selected; 0 at start,
    // row_selected 0 meaning that no data row is selected.
    int col_selected = 0;
    int row_selected = 0;

private:
    std::vector<TableRow> rows_;
};

// Same rows, each cell the same text; the selection is not compared.
bool sameCells(const CouplingTable& a, const CouplingTable& b);
// Tables are equal when their cells are: the selection is where the user is, not what the table holds.
inline bool operator==(const CouplingTable& a, const CouplingTable& b)
{
    return sameCells(a, b);
}

// Deletes the unfilled rows (nucleus and count both empty) as if one at a time, rescanning from
// the top after each, but in one pass: every unfilled row goes, up to the first row whose count
// is not a number, where such a rescan stops; row_selected names the last deletion as it was
// numbered then. Every front end calls it before it builds a calculation from the table.
void purgeUnfilledRows(CouplingTable& table);

}  // namespace velmora
