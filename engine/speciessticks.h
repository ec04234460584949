#pragma once
// The stick part of a Calculate with several species, a microwave frequency and a choice of
// line positions (old interface over calculateSticks): every species' range pass, its sticks
// (on the field lattice, or at their exact fields), the combined field range and the
// combination by weight and shift.

#include "engine/species.h"

#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct SpeciesSticksResult {
    int ncheck = 0;                                   // usable rows over all species; 0: nothing to calculate
    std::optional<std::string> gauss_min, gauss_max;  // the combined range texts
    std::vector<StickGroup> groups;                   // intensities add up to 100 over all groups
    std::vector<SpeciesSticks> species;               // each species' own lines, before combination
    std::int64_t peakNotFound = 0;                    // all split failures, shown or not
    std::vector<std::string> messages;                // split failures and notes, to show in this order
    std::optional<std::string> error;                 // the command stops with this message
    bool rangeTooWide = false;                        // the error is a refused lattice
    std::optional<long double> centreField;           // the first species' B0, with a frequency: the axis origin
};

// Runs the range pass on every species' table (purging its unfilled rows, as for one table),
// then the sticks of every species. Species without a usable row contribute their centre line.
// With one species, first-order positions and no frequency, the ranges, messages and the one
// group's lines are exactly those of rangePass and stickSpectrum on its table.
SpeciesSticksResult speciesSticks(std::vector<Species>& species, const std::string& frequencyText,
                                  LinePositions positions, const std::string& xScaleDisp);

}  // namespace velmora
