#pragma once
// How far the observed curve, as the overlay draws it, lies from the calculated spectrum: the
// calculated spectrum is interpolated linearly at each observed field, and only observed points
// inside the calculated field range count.

#include "observed/observedspectrum.h"
#include "engine/spectrum.h"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace velmora {

// Where a field lies on an increasing grid: between points index and index + 1, at fraction
// (0..1) of the way. Empty outside [grid.front(), grid.back()] or on a grid of fewer than 2 points.
struct GridBracket {
    std::size_t index = 0;
    double fraction = 0;
};
std::optional<GridBracket> bracketOf(std::span<const double> grid, double field);

// The value at a bracketed field, linear between the two grid points.
double interpolated(std::span<const double> values, const GridBracket& at);

// The observed points in plot units, point 1 first: field x_obs[k] - (Field_Fine +
// x_obs[Obs_Center]) and intensity Y_scale * y_obs[k] / 100 + Y_offset. Empty when
// Obs_Center names no observed point.
struct OverlayCurve {
    std::vector<double> field;      // gauss
    std::vector<double> intensity;  // normalised intensity units
};
std::optional<OverlayCurve> overlayCurve(const ObservedSpectrum& observed, const Overlay& overlay);

// Root mean square of (observed as drawn - calculated) in plot intensity units, over the
// observed points inside the calculated field range, and how many there were. Empty when no
// point lies inside or Obs_Center names no observed point.
struct OverlayResidual {
    double rms = 0;
    int points = 0;
};
std::optional<OverlayResidual> overlayResidual(const Spectrum& calculated, const ObservedSpectrum& observed,
                                               const Overlay& overlay);

}  // namespace velmora
