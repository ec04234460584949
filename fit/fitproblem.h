#pragma once
// One fit's fixed parts, shared by the threads that refine its starts: the model, the values'
// blocks, the observed points on the model's axis, and the stages of a local fit from a start.
// Used by fitModel (fit/modelfit.h); nothing here changes once the search begins.

#include "fit/fitprogress.h"
#include "fit/fitsearch.h"
#include "fit/fitspace.h"
#include "fit/mixturemodel.h"
#include "fit/overlaycost.h"

#include <atomic>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

using Values = std::vector<double>;

// What one solver run left.
struct StageResult {
    bool ok = false;
    bool cancelled = false;
    std::string error;
    int iterations = 0;
    double sum = 0;          // sum of squared residuals, plot units
    double observedSum = 0;  // the solver's own, in observed units
    int inside = 0;          // observed points on the model's grid
};

// A start refined to its optimum.
struct Refined {
    Values x;
    StageResult result;
};

// Counts iterations, stops at a cancel and reports progress on the calling thread.
class FitMonitor {
public:
    FitMonitor(const std::atomic<bool>& cancel, const FitProgressCallback* progress, std::atomic<int>& iterations)
        : cancel_(cancel), progress_(progress), iterations_(iterations)
    {
    }
    const std::atomic<bool>& cancel() const { return cancel_; }
    // After an iteration (iteration 0 is the start): false once cancelled.
    bool iterated(int iteration, double rms);
    void report(int stage, double rms) const;
    int stage = 2;

private:
    const std::atomic<bool>& cancel_;
    const FitProgressCallback* progress_;
    std::atomic<int>& iterations_;
};

class FitProblem {
public:
    FitProblem(const MixtureModel& model, FitSpace space, const ObservedSpectrum& observed,
               std::vector<SearchCoupling> couplings, double leastWidth);

    const MixtureModel& model() const { return model_; }
    const FitSpace& space() const { return space_; }
    const ObservedData& observed() const { return observed_; }
    const std::vector<SearchCoupling>& couplings() const { return couplings_; }
    std::vector<bool> freeBlocks() const;

    // The model state at x, its widths seen through a Gaussian smoothing of `smoothing` gauss.
    MixtureState stateAt(const Values& x, double smoothing) const;
    // A grid covering every observed point at the centre of x and every line, fine enough for
    // the state's narrowest line.
    FieldGrid gridFor(const Values& x, const MixtureState& state) const;
    bool gridCovers(const FieldGrid& grid, const Values& x, const MixtureState& state) const;
    // The half-extent of the widest species' pattern, gauss.
    double extentAt(const Values& x) const;

    // Smoothing widths of the refining stages, widest first; empty when nothing moves lines.
    std::vector<double> smoothings() const;
    // One least-squares run over `data` with the blocks `free`; with `columns`, the Jacobian
    // of the free blocks at the optimum (observed units) is left there.
    StageResult solve(Values& x, const ObservedData& data, double smoothing, const std::vector<bool>& free,
                      int maxIterations, FitMonitor& monitor, std::vector<std::vector<double>>* columns) const;
    // Smoothed stages, then the final stage: the local fit from x.
    Refined refine(Values x, const std::vector<ObservedData>& smoothed, const std::vector<double>& widths,
                   FitMonitor& monitor) const;
    Refined finalStage(Values x, FitMonitor& monitor, std::vector<std::vector<double>>* columns) const;
    // How badly the model at x matches smoothed data with the best scale and offset: the
    // unexplained share of the variance, 0 to 1; infinity when the model cannot be evaluated.
    double screen(const Values& x, const ObservedData& smoothed, double smoothing,
                  const std::atomic<bool>& cancel) const;
    // x with the whole pattern moved to where it matches smoothed data best (the correlation of
    // the model, broadened by `smoothing`, with the data over every displacement up to half the
    // sweep), through the free g-values (with a frequency) or the centre or the free shifts.
    Values aligned(Values x, const ObservedData& smoothed, double smoothing, const std::atomic<bool>& cancel) const;

    // The model at x on the points of `data` as the overlay draws them: observed as drawn less
    // the model, plot units (0 outside the grid), and how many lay inside.
    std::optional<std::vector<double>> residuals(const Values& x, int& inside) const;

private:
    const MixtureModel& model_;
    FitSpace space_;
    ObservedData observed_;
    double relLow_ = 0, relHigh_ = 0;
    std::vector<SearchCoupling> couplings_;
    double leastWidth_ = 0;
};

}  // namespace velmora
