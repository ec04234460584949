/*
 * Turns rows of plain text into a CouplingTable, with helpers that supply typical proton, nitrogen
 * and blank rows. Values stay strings throughout, so a test can pass malformed numbers too.
 */
#pragma once
// Builds coupling tables for tests: one entry per data row, columns 1..5 (nucleus, 2I, count,
// coupling, abundance); column 0 gets the row number.

#include "engine/couplingtable.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace velmora::testing {

struct Row {
    std::string nucleus, spin2, count, coupling, abundance = "100";
};

inline CouplingTable makeTable(const std::vector<Row>& rows, bool headings = true)
{
    CouplingTable t;
    // Data starts at row 1, with or without headings, so three entries need four rows.
    t.setRowCount(static_cast<int>(rows.size()) + 1);
    if (headings)
        t.writeHeadings();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int r = static_cast<int>(i) + 1;
        const Row& row = rows[i];
        // Coupling and abundance are not consulted: a row with only a coupling keeps that text but
        // gets no number or abundance.
        const bool unfilled = row.nucleus.empty() && row.count.empty() && row.spin2.empty();
        t.setCell(ColRow, r, unfilled ? "" : std::to_string(r));
        t.setCell(ColNucleus, r, row.nucleus);
        t.setCell(ColSpin2, r, row.spin2);
        t.setCell(ColCount, r, row.count);
        t.setCell(ColCoupling, r, row.coupling);
        t.setCell(ColAbundance, r, unfilled ? "" : row.abundance);
    }
    return t;
}

inline Row proton(std::string coupling = "10", std::string count = "1")
{
    // Abundance is left out and so defaults to "100".
    return {"1H (I=1/2)", "1", std::move(count), std::move(coupling)};
}
inline Row nitrogen(std::string coupling = "10", std::string count = "1")
{
    return {"14N (I=1)", "2", std::move(count), std::move(coupling)};
}
inline Row unfilled()
{
    return {"", "", "", "", ""};
}

}  // namespace velmora::testing
