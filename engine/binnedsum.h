#pragma once
// The sum of many lines of one shape at the output fields, fast wherever the lines lie and however
// many there are. Each line is spread over the eight nearest points of a fine uniform grid
// (Lagrange weights: the shifts are exact for a kernel that is a polynomial of degree seven over
// them) and the grid convolved with the tabulated line by FFT, then read at the output fields by
// the same interpolation. A line with a long tail is cut in two by a smooth step: the part near
// the centre on a grid of 40 points per width, the tail, smooth over sixteen times the near
// reach, on a coarse grid spanning every line and point. Where the lines are narrow for the
// output grid the near part is summed at the output fields directly instead. Within 1e-8 of
// each line's largest value.

#include "engine/linekernel.h"
#include "engine/spectrum.h"

#include <cstddef>
#include <vector>

namespace velmora {

// The lines and points of one sum, for its cost.
struct BinnedExtent {
    std::size_t lines = 0;
    double lineLow = 0, lineHigh = 0;  // lowest and highest line field, gauss
    std::size_t points = 0;
    double x0 = 0, x1 = 0;  // first and last output field, gauss
};

// The work of addBinnedSum, in evaluations of a tabulated line, for a kernel of this scale,
// sweep and reach (LineKernel's); infinite when its grids would exceed what memory should hold.
double binnedSumCost(const BinnedExtent& extent, double scale, double sweep, double reach);

// Adds the sum over `lines` of intensity * kernel(x - field) to y at every field of x (gauss,
// increasing; y as long as x). The kernel must reach (LineKernel's reach argument) at least as
// far as the farthest line from the farthest point.
void addBinnedSum(const std::vector<StickLine>& lines, const std::vector<double>& x, const LineKernel& kernel,
                  std::vector<double>& y);

}  // namespace velmora
