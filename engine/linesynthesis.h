#pragma once
// Line synthesis on the output grid: the Gaussian derivative lines summed as the one-table
// command always summed them (bit for bit, whatever the number of threads), many lines off the
// lattice through a fine grid, the broad component, and the normalisation to 100.

#include "engine/spectrum.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace velmora {

// The output grid: N intervals from gmin over x_range gauss.
struct OutputGrid {
    double gmin = 0;
    double x_range = 0;
    int N = 0;

    // Index window of the output points within `reach` of `centre`, widened by two points so
    // that rounding of the grid cannot drop a point.
    std::pair<std::size_t, std::size_t> window(double centre, double reach) const;
};

// The grid from gmin to gmax (gauss) in N intervals: x_real filled, every y_sum 0.
Spectrum gridSpectrum(double gmin, double gmax, int N, OutputGrid& grid);

// Distance from a line's centre beyond which its dif_gau term is exactly zero in double
// precision, so skipping those points leaves every sum unchanged. Gauss, for sigma above 0.
double zeroDistance(double sig);

// Adds every line (increasing field), broadened with dif_gau of width sigma, to the points of
// `sp`. Each point's sum takes the lines in increasing field, whatever the split of the points
// between threads, so the result does not depend on the number of threads.
void addLines(const StickSpectrum& sticks, double sigma, const OutputGrid& grid, Spectrum& sp);

// From this many Gaussian lines on, lines off the lattice may be summed through a fine grid.
inline constexpr std::size_t kBinnedLines = 2000;

// Adds many Gaussian lines (increasing field) fast through a fine grid, within 1e-12 of a
// line's peak of the direct sum (see the definition). False, with nothing added, when the fine
// grid would be too large.
bool addLinesOnFineGrid(const std::vector<StickLine>& lines, double sigma, const OutputGrid& grid, Spectrum& sp);

// The broad derivative component of width sigma2 and factor yFactor, centred at 0 G.
void addBroadComponent(double sigma2, double yFactor, const OutputGrid& grid, Spectrum& sp);

// Scales the largest value to 100 and rounds every value to 12 decimals; false when no value is
// above zero. `scale` is the factor applied.
bool normalise(Spectrum& sp, long double& scale);

}  // namespace velmora
