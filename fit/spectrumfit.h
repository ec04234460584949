#pragma once
// The automatic fit: couplings, line width and overlay controls that bring the calculated
// spectrum onto the observed one as the overlay draws it. Qt-free and self-contained.
//
// From a window: copy the main window's parameters into a FitInput on the user-interface
// thread, run fitSpectrum on a worker thread with a std::atomic<bool> that Cancel sets, and
// forward the progress calls (made on the worker thread) to the user-interface thread, for
// instance with a queued invocation. Bring the FitResult back there; Apply writes its table
// cells, sigma text and overlay values and runs Calculate. fitSpectrum touches nothing but its
// arguments, so several fits may run at once.

#include "engine/calculation.h"
#include "engine/couplingtable.h"
#include "observed/observedspectrum.h"
#include "engine/spectrum.h"

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

enum class FitParameterKind { Coupling, Sigma, FieldPosition, IntensityScale, IntensityOffset };

// One value the fit can vary.
struct FitParameter {
    FitParameterKind kind = FitParameterKind::Coupling;
    int row = 0;                 // table row of a coupling; 0 for the others
    std::string label;           // "Row 2: 1H (I=1/2)", "Sigma (G)", ...
    bool freeByDefault = false;  // couplings and sigma
};

// The values the fit can vary for this table, in the order the fit window lists them: the
// coupling of every usable row (count a whole number above 0) in table order, then sigma, the
// field position, the intensity scale and the intensity offset of the overlay.
std::vector<FitParameter> fitParameters(const CouplingTable& table);

// Everything the fit reads, copied from the main window before it starts.
struct FitInput {
    CouplingTable table;        // couplings as typed; their values are the starting point
    CalcSettings settings;      // sigma (starting point), scale, points, broad component
    ObservedSpectrum observed;  // at least 2 points
    Overlay overlay;            // starting point of the overlay controls
    // Which of fitParameters(table) may vary, one flag each in that order; empty means
    // couplings and sigma.
    std::vector<bool> free;
};

// Reported after every solver iteration, from the thread that runs the fit.
struct FitProgress {
    int stage = 1;  // earlier stages compare smoothed spectra; the last one the spectra as drawn
    int stages = 1;
    int iteration = 0;  // solver iterations so far, all stages together
    double rms = 0;     // RMS residual of the stage's comparison, plot units
};
using FitProgressCallback = std::function<void(const FitProgress&)>;

struct FittedValue {
    FitParameter parameter;
    bool free = false;
    double start = 0;                     // value at the start (field position: the observed field at the centre)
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
    int pointsUsed = 0;               // observed points inside the field range, rounded result
    int iterations = 0;

    // What Apply writes: the input table with the rounded couplings of the free rows, the sigma
    // text and the overlay controls.
    CouplingTable table;
    std::string sigma;
    Overlay overlay;
    // Calculate's spectrum of the rounded values and the messages Calculate gave for it.
    Spectrum spectrum;
    std::vector<std::string> messages;
};

// Most lines the continuous model takes on (all combinations of nuclear spin projections).
inline constexpr std::size_t kMaxFitLines = 20000;

// Fits, then rounds and checks the rounded values with Calculate. `cancel` is read between
// solver iterations; once set, the fit stops and returns a cancelled result. `progress`, when
// given, is called on the calling thread after each iteration.
FitResult fitSpectrum(const FitInput& input, const std::atomic<bool>& cancel, const FitProgressCallback& progress = {});

}  // namespace velmora
