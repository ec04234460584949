#pragma once
// The table operations behind the grid's buttons and clicks, free of any widget: the editor
// reads its controls, calls these and then shows what they decided.

#include "engine/couplingtable.h"

#include <string>

namespace velmora {

// Plain decimal text of an integer ("7", "-3"), independent of the locale.
std::string decimalText(long long value);

// True when row_selected names a data row (1 .. rowCount()-1). Rows can disappear while the
// selection stays, so every operation that writes the selected row checks this first.
bool selectedRowExists(const CouplingTable& table);

// What a click on the selected cell leads to: column 1 the nucleus menu, column 2 the spin
// input, column 3 the count menu, column 4 the coupling constant dialog, column 5 the abundance
// input; nothing for column 0 or without a data row.
enum class ClickAction { None, NucleusMenu, SpinInput, CountMenu, CouplingConstant, AbundanceInput };
ClickAction clickAction(const CouplingTable& table);

// Column `col` of row row_selected := text, as the cell input dialogs write their checked text.
// Does nothing and returns false unless row_selected names a data row.
bool writeSelectedCell(CouplingTable& table, int col, std::string text);

// Add_Nucleus: writes the headings when the table holds the heading row alone, appends an empty
// row and selects column 1 of it.
void appendRow(CouplingTable& table);

// Delete_Row on the selected row. Refused (NoRowSelected) when row_selected is 0 or names a row
// that no longer exists, so that only the row the user chose can ever be removed.
enum class DeleteResult { Deleted, NoRowSelected };
DeleteResult deleteSelectedRow(CouplingTable& table);

// The largest value the selection indicators must be able to show: at least 10, every row of
// the table, and a row_selected left beyond the table by deletions.
int selectionIndicatorMaximum(const CouplingTable& table);

}  // namespace velmora
