#pragma once
// The automatic fit: couplings, line width and overlay controls that bring the calculated
// spectrum onto the observed one as the overlay draws it. Qt-free and self-contained.
//
// The fit searches first: many starts spread over +-40 % of every free coupling, and over the
// assignments of the couplings to rows of the same nucleus, are compared on a smoothed spectrum;
// the best few are refined on two threads, and the best of those is polished once more. The
// result says when it should not be trusted (see FitResult::poorReasons).
//
// From a window: copy the main window's parameters into a FitInput on the user-interface
// thread, run fitSpectrum on a worker thread with a std::atomic<bool> that Cancel sets, and
// forward the progress calls (made on the worker thread) to the user-interface thread, for
// instance with a queued invocation. Bring the FitResult back there; Apply writes its table
// cells, sigma text and overlay values and runs Calculate. fitSpectrum touches nothing but its
// arguments, so several fits may run at once.

#include "engine/calculation.h"
#include "engine/couplingtable.h"
#include "fit/fitprogress.h"
#include "fit/observednoise.h"
#include "observed/observedspectrum.h"
#include "engine/spectrum.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// The kinds in the order the list holds them. Values of further model parts (species weights,
// shifts, g-values) belong after the widths and before the overlay's values.
enum class FitParameterKind { Coupling, Sigma, Gamma, WidthB, WidthC, FieldPosition, IntensityScale, IntensityOffset };

// One value the fit can vary.
struct FitParameter {
    FitParameterKind kind = FitParameterKind::Coupling;
    int row = 0;                 // table row of a coupling; 0 for the others
    std::string label;           // "Row 2: 1H (I=1/2)", "Sigma (G)", ...
    bool freeByDefault = false;
    // Names on the command line: "a1", "a2", ... (by position among the couplings), "sigma",
    // "gamma", "width-b", "width-c", "center", "scale", "offset".
    std::string name;
};

// The values the fit can vary for this table and line shape, in the order the fit window lists
// them: the coupling of every usable row (count a whole number above 0) in table order, sigma,
// gamma for Lorentzian and Voigt lines, B and C when the width varies over a row, then the field
// position, the intensity scale and the intensity offset of the overlay. Free by default: the
// couplings, the widths of the shape (sigma unless Lorentzian, gamma unless Gaussian, B and C),
// the field position and the intensity scale.
std::vector<FitParameter> fitParameters(const CouplingTable& table, const LineShapeSettings& shape);
// The same for Gaussian lines.
std::vector<FitParameter> fitParameters(const CouplingTable& table);

// Everything the fit reads, copied from the main window before it starts.
struct FitInput {
    CouplingTable table;        // couplings as typed; their values are the starting point
    CalcSettings settings;      // sigma (starting point), scale, points, broad component
    ObservedSpectrum observed;  // at least 2 points
    Overlay overlay;            // starting point of the overlay controls
    // Which of fitParameters(table, settings.lineShape) may vary, one flag each in that order;
    // empty means the defaults.
    std::vector<bool> free;
    // Spreads the starts of the search; the same seed gives the same result.
    std::uint32_t seed = 1;
};

struct FittedValue {
    FitParameter parameter;
    bool free = false;
    double start = 0;                     // value at the start (field position: the observed field at the centre)
    double lower = 0, upper = 0;          // what the control can hold
    double fitted = 0;                    // continuous optimum (equal to start when fixed)
    std::optional<double> standardError;  // of `fitted`; free values only, when estimable
    double rounded = 0;                   // the value written back
    std::string text;                     // as the program shows it: "12.35", "1.3", "3345.5", "120", "-4"
};

struct FitResult {
    // Why nothing was fitted (refused input, solver failure, cancel); everything else is
    // meaningful only when this is empty.
    std::optional<std::string> error;
    bool cancelled = false;

    std::vector<FittedValue> values;  // one per fitParameters(input.table), same order
    double rmsBefore = 0;             // Calculate's spectrum of the input, plot units
    double rmsFitted = 0;             // continuous model at the optimum
    double rmsRounded = 0;            // Calculate's spectrum of the rounded values
    int pointsUsed = 0;               // observed points compared, rounded result
    int pointsObserved = 0;           // observed points in all
    int iterations = 0;
    int starts = 0;                   // starting points the search compared
    // Noise of the observed spectrum as drawn with the rounded overlay (plot units): the
    // median absolute deviation of the differences between neighbouring points (by field),
    // times 1.4826 / sqrt(2), the standard deviation of white noise; never below the floor of
    // observedNoiseFloor, so that a spectrum without noise can be fitted well.
    double noise = 0;
    // Why the result should not be trusted: an RMS residual above 3 times the noise or above
    // half the observed spectrum's RMS variation, a value on the limit of its control, too few
    // points. Empty for a good fit.
    std::vector<std::string> poorReasons;
    bool poor() const { return !poorReasons.empty(); }

    // What Apply writes: the input table with the rounded couplings of the free rows, the sigma
    // text, the line shape with the rounded widths and the overlay controls.
    CouplingTable table;
    std::string sigma;
    LineShapeSettings lineShape;
    Overlay overlay;
    // Calculate's spectrum of the rounded values and the messages Calculate gave for it.
    Spectrum spectrum;
    std::vector<std::string> messages;
};

// Most lines the continuous model takes on (all combinations of nuclear spin projections).
inline constexpr std::size_t kMaxFitLines = 20000;

// Fits, then rounds and checks the rounded values with Calculate. `cancel` is read between
// solver iterations, between starts of the search and during the smoothing; once set, the fit
// stops and returns a cancelled result. `progress`, when given, is called on the calling thread
// (never from the helper thread) after each of its iterations.
FitResult fitSpectrum(const FitInput& input, const std::atomic<bool>& cancel, const FitProgressCallback& progress = {});

}  // namespace velmora
