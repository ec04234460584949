#pragma once
// "Natural isotope mixture": one row of a species, an element with several magnetic isotopes
// (or non-magnetic ones besides), split into one species per isotopologue with its natural
// weight and the couplings scaled by |g_n|.

#include "engine/species.h"

#include <optional>
#include <string>
#include <vector>

namespace velmora {

// Replaces species[speciesIndex] by its isotopologues for table row `row`. The row's n atoms
// are spread over the element's magnetic isotopes and its non-magnetic share in every way
// (multinomial weights times the species' weight); each isotopologue holds the row once per
// magnetic isotope present, with that isotope's label, spin, count, the coupling times
// |g_n(isotope) / g_n(row's isotope)| to 0.01 G (the field lattice takes such couplings) and
// abundance "100"; with no magnetic atom the row is left out. The most abundant isotopologue
// comes first. Refused, with the list unchanged and a message, when the row names no known
// isotope, the element has nothing to mix, or the list would exceed kMaxSpecies.
struct MixtureResult {
    std::vector<Species> species;
    std::optional<std::string> error;
};
MixtureResult naturalIsotopeMixture(const std::vector<Species>& species, std::size_t speciesIndex, int row);

}  // namespace velmora
