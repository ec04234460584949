#pragma once
// What choosing an isotope writes into the selected row of the coupling table, and the offer
// to carry a row's coupling over to another isotope of the same element.

#include "engine/couplingtable.h"
#include "engine/isotopes.h"

#include <optional>
#include <string>

namespace velmora {

// The six cells of row r for the isotope: the row number, its label ("13C (I=1/2)"), twice its
// spin, count "1", coupling "10", and its natural abundance ("1.07"), or "100" when enriched.
TableRow isotopeRowCells(int r, const Isotope& isotope, bool enriched);

// Writes those cells into row row_selected, in column order, as the nucleus menu does. Does
// nothing and returns false unless row_selected names a data row.
bool writeIsotope(CouplingTable& table, const Isotope& isotope, bool enriched);

// A coupling carried from one isotope to another: the coupling scales with |g_n|.
struct IsotopeSwap {
    int row = 0;
    const Isotope* from = nullptr;
    const Isotope* to = nullptr;
    std::string count;        // the row's count, kept: the position keeps its nuclei
    std::string oldCoupling;  // gauss, as the cell held it
    std::string newCoupling;  // gauss, rounded to hundredths
    std::string question;     // what the user is asked before the swap
};

// The coupling in gauss scaled by `ratio`, rounded to hundredths as the coupling constant
// dialog rounds (ties to even on the extended-precision product) and written in the general
// format: 10 x 0.153506 gives "1.54". Empty when the text is not a number or the result cannot
// be rounded.
std::optional<std::string> scaledCoupling(std::string_view couplingText, long double ratio);

// The swap to offer before `to` is written into row row_selected: only when that row's label
// names another isotope of the same element and its coupling cell holds a number above 0.
std::optional<IsotopeSwap> proposeSwap(const CouplingTable& table, const Isotope& to);

// After the choice itself has been written into the row (writeIsotope, or writeNucleus for a
// catalogue entry): puts back the row's count and writes the scaled coupling. Returns false,
// writing nothing, when the row no longer exists.
bool applySwap(CouplingTable& table, const IsotopeSwap& swap);

}  // namespace velmora
