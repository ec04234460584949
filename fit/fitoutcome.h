#pragma once
// What a finished fit reports: each value with its error and correlations, the request as
// fitted, the residuals, the shares of a mixture, the notes and the verdict. Used by fitModel.

#include "fit/fitproblem.h"
#include "fit/modelfit.h"

#include <atomic>
#include <optional>
#include <vector>

namespace velmora {

struct OutcomeInput {
    const FitRequest& request;
    const FitProblem& problem;
    const std::vector<ModelParameter>& parameters;
    const FitChoice& choice;
    const Refined& best;                              // the polished optimum
    const std::vector<std::vector<double>>& columns;  // its Jacobian per block (observed units)
    const std::vector<double>& before;                // residuals at the start, plot units
    int beforeInside = 0;                             // observed points they count
};

FitOutcome fitOutcome(const OutcomeInput& in, const std::atomic<bool>* cancel);

// The request with the values of x written in as the model holds them: couplings with every
// digit (the sign typed kept), widths, shares as weights of the same sum, g-values and shifts;
// the overlay controls that come nearest to `overlay` where they moved.
CalcRequest fittedRequest(const OutcomeInput& in, const std::vector<double>& x, const FitOverlay& overlay);

// Calculate's spectrum of `request` over every observed point placed by `overlay`, against the
// observed spectrum as drawn: RMS in plot units, or nothing when it cannot be calculated.
std::optional<double> calculatedRms(const CalcRequest& request, const ObservedSpectrum& observed,
                                    const FitOverlay& overlay, const std::atomic<bool>* cancel);

}  // namespace velmora
