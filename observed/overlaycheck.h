#pragma once
// The check that the observed-and-calculated file and the batch calculator apply before using a
// set of overlay values.

#include "observed/observedspectrum.h"

#include <optional>
#include <string>

namespace velmora {

// A readable reason when a value lies outside its control's bounds (kFieldFineMin and the
// others in engine/request.h; Obs_Center: 1..nobs), so
// that nothing indexes outside the points or divides by a zero scale; empty when all fit.
std::optional<std::string> overlayError(const Overlay& overlay, int nobs);

}  // namespace velmora
