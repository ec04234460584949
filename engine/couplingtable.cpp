#include "couplingtable.h"
namespace velmora {
CouplingTable::CouplingTable() : rows_(2) {}
const std::array<std::string_view, kColumns>& CouplingTable::headings() {
    static const std::array<std::string_view, kColumns> h{"Row", "Nucleus", "Nuclear Spin x 2",
        "No. of Coupled Nuclei", "Coupling Const (G)", "Abundance (%)"};
    return h;
}
void CouplingTable::setRowCount(int) {}
const std::string& CouplingTable::cell(int col, int row) const { return rows_[row][col]; }
void CouplingTable::setCell(int, int, std::string) {}
void CouplingTable::writeHeadings() {}
void CouplingTable::deleteRow(int) {}
bool CouplingTable::cellEmpty(int, int) const { return true; }
}
