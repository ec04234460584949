/*
 * Keeps the table as a vector of six-text rows in which row 0 is the heading and column 0 of the
 * data rows is a running number derived from position. Reads and writes by cell are
 * bounds-checked, while both ways of deleting close the gap and then renumber. The purge only
 * marks rows, leaving the removal to one compacting pass.
 */
#include "engine/couplingtable.h"

#include "engine/numtext.h"

namespace velmora {

namespace {
// cell() returns a reference, so an out-of-range read needs a text that outlives the call.
const std::string kEmpty;
}

CouplingTable::CouplingTable() : rows_(2) {}

const std::array<std::string_view, kColumns>& CouplingTable::headings()
{
    static const std::array<std::string_view, kColumns> texts{
        "Row", "Nucleus", "Nuclear Spin x 2", "No. of Coupled Nuclei", "Coupling Const (G)", "Abundance (%)"};
    return texts;
}

void CouplingTable::setRowCount(int count)
{
    rows_.resize(static_cast<std::size_t>(count < 1 ? 1 : count));
}

const std::string& CouplingTable::cell(int col, int row) const
{
    if (col < 0 || col >= kColumns || row < 0 || row >= rowCount())
        return kEmpty;
    return rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
}

void CouplingTable::setCell(int col, int row, std::string text)
{
    if (col < 0 || col >= kColumns || row < 0 || row >= rowCount())
        return;
    rows_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = std::move(text);
}

void CouplingTable::writeHeadings()
{
    for (int c = 0; c < kColumns; ++c)
        rows_[0][static_cast<std::size_t>(c)] = std::string(headings()[static_cast<std::size_t>(c)]);
}

void CouplingTable::deleteRow(int r)
{
    const int last = rowCount() - 1;
    for (int ii = r; ii >= 0 && ii < last; ++ii)
        rows_[static_cast<std::size_t>(ii)] = rows_[static_cast<std::size_t>(ii) + 1];
    // Emptied before the size test, so a table of one row keeps that row but loses its texts.
    rows_.back() = TableRow{};
    if (rowCount() > 1)
        rows_.pop_back();
    for (int i = 1; i < rowCount(); ++i)
        rows_[static_cast<std::size_t>(i)][ColRow] = std::to_string(i);
}

// Kept rows slide down to `to`, the next free slot. With row 2 of 1..4 doomed, 3 moves to 2 and 4
// to 3. Rows beyond the end of `doomed` are kept.
void CouplingTable::deleteRows(const std::vector<bool>& doomed)
{
    std::size_t to = 1;
    for (std::size_t from = 1; from < rows_.size(); ++from) {
        if (from < doomed.size() && doomed[from])
            continue;
        // Moving a row onto itself could lose its texts.
        if (to != from)
            rows_[to] = std::move(rows_[from]);
        ++to;
    }
    if (to == rows_.size())
        return;
    rows_.resize(to);
    for (int i = 1; i < rowCount(); ++i)
        rows_[static_cast<std::size_t>(i)][ColRow] = std::to_string(i);
}

bool CouplingTable::cellEmpty(int col, int row) const
{
    return trimmed(cell(col, row)).empty();
}

bool sameCells(const CouplingTable& a, const CouplingTable& b)
{
    if (a.rowCount() != b.rowCount())
        return false;
    for (int r = 0; r < a.rowCount(); ++r)
        if (a.row(r) != b.row(r))
            return false;
    return true;
}

void purgeUnfilledRows(CouplingTable& table)
{
    const int rows = table.rowCount();
    std::vector<bool> unfilled(static_cast<std::size_t>(rows), false);
    int kept = 0, lastDeleted = 0;
    for (int r = 1; r < rows; ++r) {
        if (table.cellEmpty(ColNucleus, r) && table.cellEmpty(ColCount, r)) {
            unfilled[static_cast<std::size_t>(r)] = true;
            // The number the row had once the earlier deletions were done: with row 1 filled and 2
            // and 3 unfilled, both go as row 2.
            lastDeleted = kept + 1;
            continue;
        }
        ++kept;
        if (!parseReal(table.cell(ColCount, r)))
            break;
    }
    if (lastDeleted > 0) {
        table.row_selected = lastDeleted;
        table.deleteRows(unfilled);
    }
}

}  // namespace velmora
