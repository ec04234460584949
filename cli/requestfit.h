#pragma once
// The fit of a request, for velmora-calc --fit and the Python module: the request as the fit's
// input, the parameter names to free and to fix, and the rounded result written back. The fit
// still takes a FitInput of texts (CalcSettings); this adapter goes when it takes the request.

#include "cli/settings.h"
#include "engine/request.h"
#include "fit/spectrumfit.h"
#include "observed/observedspectrum.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// The request (one species on first-order positions, tables purged) as the fit's input, starting
// from its first species' table, sigma, line shape and overlay. The refusal, naming the
// settings in the front end's words, when a name of `choice` stands for no parameter of this
// table and line shape.
std::optional<std::string> fitInputOf(const CalcRequest& request, const ObservedSpectrum& observed,
                                      const FitChoice& choice, const SettingNames& names, FitInput& input);

// fitSpectrum with the solver's own log silenced: its failures come back as the result's error,
// and nothing is printed.
FitResult fitQuietly(const FitInput& input, const std::atomic<bool>& cancel);

// The rounded values into the request: the first species' table, sigma (and its text), the line
// shape's widths and the overlay.
void putFitted(const FitResult& fitted, CalcRequest& request);

}  // namespace velmora
