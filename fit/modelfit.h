#pragma once
// The fit of a request's whole model to an observed spectrum: every species' couplings, share,
// g-value or shift and own widths, the line widths of the shape and the overlay, on first-order
// or exact line positions. The result keeps the values as fitted: its request is what the
// document, a project, a saved file and Python hold, and the overlay controls show what they can.
//
// With a microwave frequency the calculated axis is absolute and the observed spectrum keeps its
// own fields (the centre is then a correction of them, held by default), so that the g-values
// are what the fit finds; without one, the observed spectrum is placed by its centre as the
// overlay places it.
//
// The fit searches first: starts spread over +-40 % of every free coupling, and over the
// assignments of couplings to rows of one nucleus by single exchanges (their number grows as
// the square of the rows), compared on a smoothed spectrum; the best few are refined on two
// threads through smoothed stages, and the best of those is polished. A fit whose estimated
// work is beyond kMaxFitWork is refused before it starts. Qt-free; fitModel touches nothing but
// its arguments, so several fits may run at once.

#include "engine/request.h"
#include "fit/fitparameters.h"
#include "fit/fitprogress.h"
#include "observed/observedspectrum.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// The overlay as continuous values: the observed field placed at the origin of the calculated
// axis (gauss, in the observed spectrum's own scale; with a frequency the origin is the first
// species' centre field B0(g_1)), and the intensity scale (percent) and offset (plot units).
struct FitOverlay {
    double centreField = 0;
    double scale = 100;
    double offset = 0;
    bool operator==(const FitOverlay&) const = default;
};

struct FitRequest {
    CalcRequest start;          // the model and its starting values
    ObservedSpectrum observed;  // at least 2 points
    // Names (fit/fitparameters.h) to free and to hold, applied in that order after the defaults.
    std::vector<std::string> free, fix;
    // Where the overlay starts, as a previous fit left it; none: the overlay controls of
    // `start` (with a frequency: the observed spectrum at its own fields).
    std::optional<FitOverlay> overlay;
    std::uint32_t seed = 1;  // spreads the starts of the search; the same seed, the same result
};

struct FitParameterResult {
    ModelParameter parameter;
    bool free = false;
    double start = 0;
    double value = 0;                     // as fitted (the start when held)
    std::optional<double> standardError;  // free values the residuals determine
    double lower = 0, upper = 0;          // the search's bounds
};

struct FitShare {
    double share = 0;  // of the sample, 0 to 1
    std::optional<double> standardError;
};

struct FitOutcome {
    // Why nothing was fitted (a refusal, a failure or a cancel); the rest holds only without.
    std::optional<std::string> error;
    bool cancelled = false;

    CalcRequest fitted;  // the start with every free value as fitted; overlay controls as near as they come
    FitOverlay overlay;  // the overlay as fitted
    std::vector<FitParameterResult> parameters;  // one per modelParameters(start, free), in that order
    // Correlations of the free values with a standard error: correlation[i][j] between
    // parameters[correlated[i]] and parameters[correlated[j]].
    std::vector<std::size_t> correlated;
    std::vector<std::vector<double>> correlation;
    // Observed as drawn less the model, plot units, one per observed point in order.
    std::vector<double> residuals;
    std::vector<FitShare> shares;  // with several species, one per species

    double rmsBefore = 0;  // the model at the start, plot units
    double rmsAfter = 0;   // the model as fitted
    // The calculation of `fitted` itself (engine/pipeline.h), interpolated at the observed
    // points: what the overlay will show once the result is taken.
    std::optional<double> rmsCalculated;
    double noise = 0;  // of the observed spectrum as drawn with the fitted scale, plot units
    int pointsUsed = 0, pointsObserved = 0;
    int iterations = 0;
    int starts = 0;                        // starting points the search compared
    std::vector<std::string> notes;        // values on a limit, values held, advice
    std::vector<std::string> poorReasons;  // why the result should not be trusted; empty when good
    bool poor() const { return !poorReasons.empty(); }
};

// The most lines the model takes on, over all species.
inline constexpr std::size_t kMaxModelLines = 20000;
// The most work a fit may need, in line-point terms of the model summed over every evaluation
// its search and refinement may make at most: a few minutes on a desktop machine.
inline constexpr double kMaxFitWork = 1e11;

// Fits `request`. `cancel` is polled throughout (between and inside model evaluations, during the
// smoothing, between starts); once set, the fit stops and returns a cancelled outcome.
// `progress`, when given, is called on the calling thread after each of its iterations.
FitOutcome fitModel(const FitRequest& request, const std::atomic<bool>& cancel,
                    const FitProgressCallback& progress = {});

}  // namespace velmora
