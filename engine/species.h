#pragma once
// Several species in one sample: each has its own coupling table, a relative weight and either
// a field shift (no microwave frequency) or a g-value (with one). The spectrum is the sum of
// the species' sticks, each species' sticks scaled by its weight over the sum of weights and
// moved by its shift.

#include "engine/couplingtable.h"
#include "engine/lineshapes.h"
#include "engine/request.h"
#include "engine/spectrum.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// One species as the program holds it: texts (old interface: SpeciesRequest holds the values).
struct Species {
    std::string name;  // shown where species are listed; may be empty
    CouplingTable table;
    std::string weight = "100";  // relative
    std::string shift = "0";     // gauss, used when no frequency is set
    std::string g = "2.0023";    // used when a frequency is set
    std::string sigma;           // own line width in gauss; empty: the common one
};

// A species' settings as numbers, its shift resolved.
struct SpeciesValues {
    long double weight = 100;
    long double shift = 0;          // gauss, from the first species' centre
    std::optional<long double> g;   // with a frequency
    std::optional<long double> b0;  // centre field in gauss, with a frequency
    std::optional<double> sigma;    // own line width
};

// Reads every species' settings (old interface: a CalcRequest holds them as values and
// speciesRefusal checks them). frequencyText blank: shifts are the species' own; otherwise a
// frequency in GHz, and shift = B0(g) - B0(g of the first species). Weights must be 0 or
// above with a positive sum; g, the frequency and an own sigma above 0.
struct SpeciesSetup {
    std::vector<SpeciesValues> species;
    std::optional<long double> frequencyGHz;
    std::optional<std::string> error;
};
SpeciesSetup readSpecies(const std::vector<Species>& species, const std::string& frequencyText);

// One species' sticks, as the lattice spectrum or the exact list gives them, and its setup.
struct SpeciesSticks {
    std::vector<StickLine> lines;  // field relative to the species' own centre
    long double weight = 100;
    long double shift = 0;
    std::optional<double> sigma;
};

// Lines that share one line width: the species without an own sigma (first group, sigma
// empty), then one group per distinct own sigma, in the order species first name it.
struct StickGroup {
    std::optional<double> sigma;
    std::vector<StickLine> lines;  // increasing field
};

// Each line's intensity times weight / sum of weights, its field plus the species' shift;
// lines of equal field within a group are one line. The intensities keep the units of the
// input (lattice sticks add up to 100, exact ones to 1). One species of any weight with shift
// 0 gives back its own lines unchanged. Species of weight 0 are left out; no positive sum of
// weights gives no group. (Old interface: groupByWidth with no width variation.)
std::vector<StickGroup> combineSpecies(const std::vector<SpeciesSticks>& species);

// One species' lines with their projection m, for the grouping by width.
struct SpeciesLines {
    const std::vector<ProjectedLine>* lines = nullptr;  // about the species' own centre
    long double weight = 100;
    long double shift = 0;        // gauss
    std::optional<double> sigma;  // own Gaussian width
    WidthVariation variation;     // row 0: the lines' m plays no part
};

// Lines that are broadened alike: one Gaussian width and one width variation.
struct WidthGroup {
    std::optional<double> sigma;
    WidthVariation variation;
    std::vector<ProjectedLine> lines;  // increasing field, lines of one field by increasing m
};

// The species' lines weighted, moved to their centres and grouped by width: the species
// without an own sigma first, then one group per own sigma, each split by width variation, in
// the order the species first name them. Lines of equal field and m within a group are one
// line (m counts only where a variation is followed). As combineSpecies for weights and shifts.
std::vector<WidthGroup> groupByWidth(const std::vector<SpeciesLines>& species);

// What the range pass found for one species, and its shift.
struct SpeciesReach {
    std::int64_t halfWidth = 1;  // the range pass's gauss_max of this species alone, R + 1
    long double shift = 0;       // gauss
    long double exactReach = 0;  // exact positions: the largest |line field|; 0 otherwise
};

// The symmetric field range covering every species: the largest of each species' own
// half-width (widened to hold its exact lines with 1 G to spare) plus its shift, up to whole
// gauss. One species without shift or exact lines keeps its own range.
struct SpeciesFieldRange {
    std::int64_t halfWidth = 0;
    std::string gauss_min, gauss_max;
};
SpeciesFieldRange combinedFieldRange(const std::vector<SpeciesReach>& species);
// Its half-width alone, in whole gauss (held at 2^62 beyond).
std::int64_t combinedHalfWidth(const std::vector<SpeciesReach>& species);

}  // namespace velmora
