#pragma once
// The bounds of the overlay controls, and the check that the observed-and-calculated file and
// the batch calculator apply before using a set of overlay values.

#include "observed/observedspectrum.h"

#include <optional>
#include <string>

namespace velmora {

inline constexpr int kFieldFineMin = -20, kFieldFineMax = 20;  // gauss
inline constexpr int kYScaleMin = 1, kYScaleMax = 10000;       // percent
inline constexpr int kYOffsetMin = -100, kYOffsetMax = 100;    // normalised intensity units

// A readable reason when a value lies outside its control's bounds (Obs_Center: 1..nobs), so
// that nothing indexes outside the points or divides by a zero scale; empty when all fit.
std::optional<std::string> overlayError(const Overlay& overlay, int nobs);

}  // namespace velmora
