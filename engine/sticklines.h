#pragma once
// The stick spectrum with, for every line, the total nuclear spin projection m of one chosen
// row of the coupling table. Lines that land on the same lattice point but differ in that m are
// kept apart, so that each can get its own width; added up by field they give the stick
// spectrum of the lattice, with the same messages and refusals.

#include "engine/couplingtable.h"
#include "engine/spectrum.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// One line of the stick spectrum and its projection over the chosen row.
struct ProjectedLine {
    double field;      // gauss, on the 0.005 G lattice
    double intensity;  // the lines of a fully placed spectrum add up to 100
    double m;          // sum of m_I over the chosen row's nuclei; 0 when no row is chosen
};

struct ProjectedSticks {
    double gaussMin = 0;               // lower end of the lattice, gauss
    std::int64_t n = 0;                // index of the last lattice point
    std::vector<ProjectedLine> lines;  // increasing field, lines of one field by increasing m
};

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

// The projections m that a line can have over row `row` of the table, as a list of limits L:
// each stands for -L, -L+1, ..., +L. All nuclei magnetic give one limit, count*I; a share of
// non-magnetic isotope adds the lines of one magnetic nucleus fewer, which for half-integer
// spins are of the other kind (integer or half-integer). A row that splits nothing gives {0};
// a row that does not exist or whose count or spin cannot be read gives no limit at all.
std::vector<double> projectionLimits(const CouplingTable& table, int row);

}  // namespace velmora
