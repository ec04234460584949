#pragma once
// What the fit window's Apply may write into the document, decided without widgets.

#include "engine/couplingtable.h"
#include "engine/request.h"
#include "observed/observedspectrum.h"
#include "fit/spectrumfit.h"

#include <functional>
#include <optional>
#include <string>

namespace velmora {

// The values Apply writes: the grid species' table, and each setting to change (empty: leave it
// alone).
struct FitApplyPlan {
    std::optional<std::string> refusal;  // message when nothing may be written
    CouplingTable table;
    std::optional<std::string> sigma;
    // Gamma, and B and C of the grid species' width variation (only those the fit was free to
    // change differ from what the request holds).
    std::optional<LineShapeSettings> lineShape;
    std::optional<int> obsCenter, fieldFine, yScale, yOffset;
};

// True when a coupling text may go into the table as it is: the coupling constant dialog's own
// rule, which the window that applies the fit hands in.
using CouplingTextCheck = std::function<bool(const std::string& text)>;

// `tableAtStart` and `observedAtStart` are what the fit read; `tableNow` and `observedNow` what
// the document holds at Apply. Refuses when either changed meanwhile (a rounded coupling
// would land in the wrong row, or an overlay on another spectrum), when the result holds no
// fit, or when a coupling text is one `acceptedAsIs` refuses. Only the values the fit was free
// to change are written.
FitApplyPlan planFitApply(const CouplingTable& tableAtStart, const ObservedSpectrum& observedAtStart,
                          const CouplingTable& tableNow, const ObservedSpectrum& observedNow, const FitResult& result,
                          const CouplingTextCheck& acceptedAsIs);

// Writes the plan into the request: species `current`'s table (its selection kept), sigma with
// its text, gamma and the width variation's B and C, and the overlay values the plan holds.
void applyFitPlan(const FitApplyPlan& plan, CalcRequest& request, std::size_t current);

}  // namespace velmora
