/*
 * Holds the fixed list of nuclei a menu can offer and writes a chosen nucleus or count into the
 * selected row of a coupling table. Both writers check the selection first and report through
 * their result whether they wrote.
 */
#include "couplings/nucleuscatalogue.h"

#include "couplings/couplingediting.h"

namespace velmora {

const std::array<NucleusEntry, 7>& nucleusCatalogue()
{
    // Built once on the first call, so the returned reference stays valid for later callers.
    static const std::array<NucleusEntry, 7> entries{{
        {"1H", "N1H1", "1H (I=1/2)", "1", "100"},
        {"2H (D)", "N2H1", "2H (D; I=1)", "2", "100"},
        {"14N", "N14N1", "14N (I=1)", "2", "100"},
        {"15N", "N15N1", "15N (I=1/2)", "1", "100"},
        {"19F", "N19F1", "19F (I=1/2)", "1", "100"},
        {"55Mn", "N55Mn1", "55Mn (I=5/2)", "5", "100"},
        {"195Pt", "N195Pt1", "195Pt (I=1/2)", "1", "33.8"},
    }};
    return entries;
}

std::string countItemName(int k)
{
    if (k < 7)
        return "MenuItem" + decimalText(k + 1);
    return "N" + decimalText(k) + "1";
}

bool writeNucleus(CouplingTable& table, const NucleusEntry& entry)
{
    // Checked before the first setCell, so a refused call leaves no half-filled row.
    if (!selectedRowExists(table))
        return false;
    const int r = table.row_selected;
    table.setCell(ColRow, r, decimalText(r));
    table.setCell(ColNucleus, r, std::string(entry.label));
    table.setCell(ColSpin2, r, std::string(entry.spin2));
    table.setCell(ColCount, r, "1");
    table.setCell(ColCoupling, r, "10");
    table.setCell(ColAbundance, r, std::string(entry.abundance));
    return true;
}

bool writeCount(CouplingTable& table, int k)
{
    if (!selectedRowExists(table))
        return false;
    // k is written as given; keeping it within 0 to kMaxCount is up to the caller.
    table.setCell(ColCount, table.row_selected, decimalText(k));
    return true;
}

}  // namespace velmora
