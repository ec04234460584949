#pragma once
// The checks of the small input dialogs for the nuclear spin x 2 and abundance cells and of the
// count menu's "Other…" entry: what OK makes of the typed text, refusing what does not fit.

#include <string>
#include <string_view>

namespace velmora {

struct CellInput {
    bool accepted = false;
    // The text the edit box shows afterwards: the trimmed text, or its checked form when
    // accepted. When accepted, this is what goes into the table.
    std::string text;
    // The message box text when refused; empty when accepted.
    std::string message;
};

// Twice the nuclear spin: a whole number from 1 to 20, written without leading zeros or point.
CellInput checkSpin2(std::string_view typed);

// Abundance in percent: a number above 0 and at most 100 once rounded to hundredths as the
// coupling constant dialog rounds ("33.832" becomes "33.83", "1.07" stays).
CellInput checkAbundance(std::string_view typed);

// The count menu's "Other…": a whole number of nuclei from 31 to 100.
CellInput checkOtherCount(std::string_view typed);

}  // namespace velmora
