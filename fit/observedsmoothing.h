#pragma once
// The observed spectrum as the early fit stages see it: smoothed so that its lines are as wide
// as the broadened model lines of the stage.

#include "fit/overlaycost.h"

#include <atomic>

namespace velmora {

// The smoothing reaches this many widths on either side of a point.
inline constexpr double kSmoothingReach = 4.0;

// The observed intensities about their mean (the baseline of a derivative spectrum), smoothed
// with a Gaussian of standard deviation `width` (gauss) as if the spectrum were zero beyond the
// observed points, and scaled back to the observed height (the largest distance from the mean).
// The points keep their fields and their order, which need not be ascending.
//
// Time grows as n log n in the number of points whatever the width: when many points fall
// within a width, they are spread onto a uniform lattice of width / 10 and the lattice is
// smoothed instead (the lattice adds a blur of about width / 17, far below the width itself).
ObservedData smoothedObserved(const ObservedData& observed, double width);

// The same, stopping early (false, `out` unspecified) once `cancel` is set.
bool smoothObserved(const ObservedData& observed, double width, const std::atomic<bool>& cancel, ObservedData& out);

}  // namespace velmora
