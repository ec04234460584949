#pragma once
// The isotope chooser's search: what the user types narrows the isotope table to a ranked list.

#include "engine/isotopes.h"

#include <string_view>
#include <vector>

namespace velmora {

// Isotopes matching `typed`, best first; case and surrounding blanks do not matter. Ranks:
// the isotope's own name ("13C", also "C13", "C-13", "carbon-13"), then its element symbol
// ("C"), then a prefix of its element name ("carb"), then a prefix of its mass number ("31"),
// then a piece of its name or element name ("arbon"). Within a rank by Z, then A. An empty
// text lists every isotope by Z, then A.
std::vector<const Isotope*> searchIsotopes(std::string_view typed);

}  // namespace velmora
