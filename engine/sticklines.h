#pragma once
// The stick spectrum with, for every line, the total nuclear spin projection m of one chosen
// row of the coupling table, on range texts (old interface over latticeSticks). Lines that land
// on the same lattice point but differ in that m are kept apart, so that each can get its own
// width; added up by field they give the stick spectrum of the lattice, with the same messages
// and refusals.

#include "engine/couplingtable.h"
#include "engine/spectrum.h"
#include "engine/tablecells.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct ProjectedStickResult {
    ProjectedSticks sticks;
    std::vector<std::string> messages;  // split failures, as the stick spectrum reports them
    std::int64_t peakNotFound = 0;      // all split failures, shown or not
    std::optional<std::string> error;   // conversion failure or refused lattice; sticks invalid
    bool rangeTooWide = false;
};

// Splits the centre line nucleus by nucleus over the lattice of the given field range texts,
// following the projection of row `row` (1 .. rowCount()-1; 0 or any other number follows
// none, and every m is then 0). With no row followed, the lines, their order and every bit of
// their intensities are those of stickSpectrum.
ProjectedStickResult projectedStickSpectrum(const CouplingTable& table, const std::string& gaussMinText,
                                            const std::string& gaussMaxText, int row);

// The lines of one field added together in increasing m: the stick spectrum of the lattice.
StickSpectrum mergedByField(const ProjectedSticks& sticks);

// projectionLimits (engine/tablecells.h) of the table's cells, read here.
std::vector<double> projectionLimits(const CouplingTable& table, int row);

}  // namespace velmora
