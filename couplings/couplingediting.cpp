/*
 * Holds the editing rules of the coupling table apart from the windows that use them. The
 * functions work on the selection stored in the table itself, and those that act on a selected row
 * first ask selectedRowExists.
 */
#include "couplings/couplingediting.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace velmora {

std::string decimalText(long long value)
{
    // The longest value, with its sign, takes 20 characters, so 24 are enough. to_chars writes no
    // terminating zero, hence the end pointer.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

bool selectedRowExists(const CouplingTable& table)
{
    // Row 0 holds the headings but is counted: with a rowCount of 4, rows 1 to 3 can be selected.
    return table.row_selected >= 1 && table.row_selected < table.rowCount();
}

ClickAction clickAction(const CouplingTable& table)
{
    if (!selectedRowExists(table))
        return ClickAction::None;
    switch (table.col_selected) {
    case ColNucleus:
        return ClickAction::NucleusMenu;
    case ColSpin2:
        return ClickAction::SpinInput;
    case ColCount:
        return ClickAction::CountMenu;
    case ColCoupling:
        return ClickAction::CouplingConstant;
    case ColAbundance:
        return ClickAction::AbundanceInput;
    default:
        return ClickAction::None;
    }
}

bool writeSelectedCell(CouplingTable& table, int col, std::string text)
{
    if (!selectedRowExists(table))
        return false;
    table.setCell(col, table.row_selected, std::move(text));
    return true;
}

void appendRow(CouplingTable& table)
{
    const int nline = table.rowCount();
    if (nline == 1)
        table.writeHeadings();
    table.setRowCount(nline + 1);
    table.col_selected = ColNucleus;
    // The old count is the index of the new last row: a table with headings only goes from 1 row
    // to 2 and selects row 1.
    table.row_selected = nline;
}

DeleteResult deleteSelectedRow(CouplingTable& table)
{
    if (!selectedRowExists(table))
        return DeleteResult::NoRowSelected;
    table.deleteRow(table.row_selected);
    return DeleteResult::Deleted;
}

int selectionIndicatorMaximum(const CouplingTable& table)
{
    // Never below 10: 15 rows with row 3 selected give 14, while 5 rows give 10.
    return std::max({10, table.rowCount() - 1, table.row_selected, table.col_selected});
}

}  // namespace velmora
