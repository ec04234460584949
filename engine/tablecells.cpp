/*
 * Reads the rows of a coupling table into numbers once and answers two questions from them: how
 * far the splitting reaches and which projections a row can have. readTableCells never fails as a
 * whole; a bad cell leaves its value absent with a message beside it. tableReach and
 * projectionLimits then look at the cells in a fixed order, the first passing on a message, the
 * second returning an empty list.
 */
#include "engine/tablecells.h"

#include "engine/numtext.h"
#include "engine/quotedtext.h"

#include <algorithm>

namespace velmora {

namespace {

std::string notANumber(const std::string& text, int row, int col)
{
    return quotedText(text) + " is not a valid number (row " + std::to_string(row) + ", column \"" +
           std::string(CouplingTable::headings()[static_cast<std::size_t>(col)]) + "\").";
}

RowCells readRow(const CouplingTable& table, int r)
{
    RowCells row;
    row.row = r;
    row.label = table.cell(ColNucleus, r);
    row.countEmpty = table.cellEmpty(ColCount, r);
    const std::string& count = table.cell(ColCount, r);
    row.countValue = parseReal(count);
    row.count = parseInteger(count);
    // The message is set when either reading fails, so it can stand beside a countValue that was
    // read well.
    if (!row.countValue || !row.count)
        row.countError = notANumber(count, r, ColCount);
    const std::string& spin2 = table.cell(ColSpin2, r);
    row.spin2Value = parseReal(spin2);
    row.spin2 = parseInteger(spin2);
    if (!row.spin2Value || !row.spin2)
        row.spin2Error = notANumber(spin2, r, ColSpin2);
    const std::string& coupling = table.cell(ColCoupling, r);
    row.coupling = parseReal(coupling);
    if (!row.coupling)
        row.couplingError = notANumber(coupling, r, ColCoupling);
    const std::string& abundance = table.cell(ColAbundance, r);
    row.abundance = parseReal(abundance);
    if (!row.abundance) {
        row.abundanceError = notANumber(abundance, r, ColAbundance);
    } else if (*row.abundance < 0 || *row.abundance > 100) {
        // The parsed number is dropped, so a later stage that tests only for presence treats 120
        // like text that is no number.
        row.abundance.reset();
        row.abundanceBeyond = true;
        row.abundanceError =
            "Row " + std::to_string(r) + ": Abundance (%) must be from 0 to 100!! (" + quotedText(abundance) + ")";
    }
    return row;
}

}  // namespace

const RowCells* TableCells::row(int r) const
{
    if (r < 1 || static_cast<std::size_t>(r) > rows.size())
        return nullptr;
    // Row 0 is the heading and is not stored, so table row 1 is rows[0].
    return &rows[static_cast<std::size_t>(r) - 1];
}

TableCells readTableCells(const CouplingTable& table)
{
    TableCells cells;
    cells.rowCount = table.rowCount();
    cells.rows.reserve(static_cast<std::size_t>(std::max(0, table.rowCount() - 1)));
    for (int r = 1; r < table.rowCount(); ++r)
        cells.rows.push_back(readRow(table, r));
    return cells;
}

TableReach tableReach(const TableCells& cells)
{
    TableReach result;
    for (const RowCells& row : cells.rows) {
        if (!row.countValue) {
            result.error = row.countError;
            return result;
        }
        if (*row.countValue > 0)
            ++result.usable;
    }
    if (result.usable == 0)
        return result;
    double value = 0;
    for (const RowCells& row : cells.rows) {
        // The count can be dereferenced here because the first loop returned on an absent one.
        if (!(*row.countValue > 0))
            continue;
        if (!row.spin2Value) {
            result.error = row.spin2Error;
            return result;
        }
        if (!row.coupling) {
            result.error = row.couplingError;
            return result;
        }
        // With 2I = 1, count 2 and coupling 10 a row adds 0.5 * 2 * 10 = 10 gauss; a negative
        // coupling subtracts.
        value = static_cast<double>(value +
                                    (static_cast<long double>(*row.spin2Value) / 2 * *row.countValue) * *row.coupling);
    }
    result.value = value;
    return result;
}

std::vector<double> projectionLimits(const TableCells& cells, int r)
{
    const RowCells* row = cells.row(r);
    if (!row)
        return {};
    // Tested before the count itself, as an empty cell means a row that splits nothing, not an
    // unusable one.
    if (row->countEmpty)
        return {0.0};
    if (!row->count)
        return {};
    if (*row->count <= 0)
        return {0.0};
    if (!row->spin2 || !row->abundance)
        return {};
    const std::int64_t D = *row->spin2;
    const long double full = static_cast<long double>(*row->count) * static_cast<long double>(D) / 2;
    const double abundance = static_cast<double>(static_cast<long double>(*row->abundance) / 100);
    // For even 2I one nucleus fewer lowers the limit by a whole number, so its projections are
    // already covered: two nuclei with 2I = 2 give 2, and the 1 of a single nucleus lies within -2
    // to 2.
    if (abundance == 1 || D % 2 == 0)
        return {static_cast<double>(std::max(full, -full))};
    const long double fewer = static_cast<long double>(*row->count - 1) * static_cast<long double>(D) / 2;
    // Three nuclei with 2I = 1 give 1.5 and 1, two lists without a common value.
    return {static_cast<double>(std::max(full, -full)), static_cast<double>(std::max(fewer, -fewer))};
}

}  // namespace velmora
