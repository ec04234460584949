#pragma once
// velmora-calc's --fit lives in a module of its own (velmora-calc-fit.so), loaded only when a
// fit is asked for: the solver and the libraries it needs are more than half of what the
// program would otherwise load at every start. The program hands one call over and prints what
// comes back.

#include "cli/settings.h"
#include "engine/request.h"
#include "observed/observedspectrum.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct CalcFitCall {
    // What the fit starts from: the request, its tables purged, and the names given to --free
    // and --fix (spelling checked).
    const CalcRequest* request = nullptr;
    const ObservedSpectrum* observed = nullptr;
    std::vector<std::string> free, fix;
    std::uint32_t seed = 1;
    const std::atomic<bool>* cancel = nullptr;
    std::size_t layout = sizeof(CalcFitCall);  // the module refuses a call of another build

    // What comes back: the refusal (names, a fit that fails) or the cancel; otherwise the lines
    // for standard error (each value, the shares, the residuals, the notes, the verdict), the
    // reasons to distrust the result and the request with the values as fitted.
    std::optional<std::string> refusal;
    bool cancelled = false;
    std::vector<std::string> report;
    std::vector<std::string> poorReasons;
    CalcRequest fitted;
};

// The module's one entry point, versioned with the call's layout.
inline constexpr const char* kCalcFitEntry = "velmora_calc_fit_2";

// Loads the module (once) from beside the program or from its installed place and makes the
// call; the reason when the module cannot be loaded.
std::optional<std::string> callFitModule(CalcFitCall& call);

}  // namespace velmora
