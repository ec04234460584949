/*
 * Fits the model spectrum to the observed points by bounded least squares with Ceres. refine runs
 * solve on ever less smoothed data and ends in finalStage on the observed points themselves; each
 * solve fixes a field grid, lets MixtureCost compare model and points on it, then checks that the
 * grid still covers the result. screen and aligned rate and place a set of values by correlation,
 * without the solver. All of them index Values by the blocks of the FitSpace, one number per
 * block. A data set smoothed by some width must be passed with that same width, because the model
 * is broadened to match.
 */
#include "fit/fitproblem.h"

#include "engine/resonance.h"
#include "fit/overlayresidual.h"

#include <ceres/ceres.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora {

namespace {

// Smoothing of the first refining stage, and of the search, as a share of the pattern's
// half-extent: wide enough that lines 15 % out of place still overlap their observed
// counterparts; wider smoothing leaves too little of a derivative spectrum above the noise.
constexpr double kBroadFraction = 0.2;
// A smoothed stage only has to give the next stage a start, so its limit is lower than that of the
// final one.
constexpr int kStageIterations = 50;
constexpr int kFinalIterations = 200;
// The grid covers the observed points at the centre it was made for; a stage is solved again
// (at most this many times) when the fitted centre or lines leave that cover.
constexpr int kRangeRounds = 3;
// Grid points across the narrowest line; it also sets the finest step of the scan in aligned in
// terms of the smoothing.
constexpr double kPointsPerWidth = 10;
constexpr int kMinGridIntervals = 200;
// At this limit the pitch becomes coarser than asked: 100 G at 0.001 G would need 100000 intervals
// and gets 50000 of 0.002 G.
constexpr int kMaxGridIntervals = 50000;

// The solver's view of the model against the observed points, in observed units: each
// residual is divided by the share the scale draws the observed spectrum with, so that
// shrinking the observed spectrum towards a flat model costs as much as it gains.
class MixtureCost final : public ceres::CostFunction {
public:
    // Problem, data and cancel flag are held by reference and must outlive this object; the grid
    // is a copy.
    MixtureCost(const FitProblem& problem, const ObservedData& data, const FieldGrid& grid, double smoothing,
                const std::atomic<bool>& cancel)
        : problem_(problem), data_(data), grid_(grid), smoothing_(smoothing), cancel_(cancel)
    {
        // One residual per observed point, whether or not it falls on the grid, since Ceres needs
        // a fixed number. Each value is a block of size 1, so that single values can be held.
        set_num_residuals(static_cast<int>(data.intensity.size()));
        mutable_parameter_block_sizes()->assign(problem.space().blocks().size(), 1);
    }

    bool Evaluate(double const* const* parameters, double* residuals, double** jacobians) const override;

    // Left behind by the latest Evaluate, which is const, hence mutable: the points on the grid,
    // and the sums of squares in plot units and in observed units. The progress callback and solve
    // read them.
    mutable int inside = 0;
    mutable double sum = 0, observedSum = 0;

private:
    std::vector<ModelSlot> slotsFor(double** jacobians, std::vector<int>& slotOf, int& firstShare) const;

    const FitProblem& problem_;
    const ObservedData& data_;
    FieldGrid grid_;
    double smoothing_;
    const std::atomic<bool>& cancel_;
};

// Lists the slopes the model has to work out for this call, and notes in slotOf where each block
// finds its own, or -1. The centre, scale and offset get no slot because Evaluate derives them
// from the spectrum itself.
std::vector<ModelSlot> MixtureCost::slotsFor(double** jacobians, std::vector<int>& slotOf, int& firstShare) const
{
    const FitSpace& space = problem_.space();
    const std::vector<FitBlock>& blocks = space.blocks();
    std::vector<ModelSlot> slots;
    slotOf.assign(blocks.size(), -1);
    firstShare = -1;
    bool shares = false;
    // Without jacobians the loop does not run and the model is asked for its values only. A null
    // entry marks a block that Ceres needs no slope for, such as a held one.
    for (std::size_t b = 0; b < blocks.size() && jacobians; ++b) {
        if (!jacobians[b])
            continue;
        const FitBlock& block = blocks[b];
        ModelSlot slot{SlotKind::Coupling, block.species, block.row};
        switch (block.quantity) {
        case FitQuantity::Coupling:
            break;
        case FitQuantity::G:
        case FitQuantity::Shift:
            slot.kind = SlotKind::Position;
            break;
        case FitQuantity::Sigma:
        case FitQuantity::OwnSigma:
            slot.kind = block.squared ? SlotKind::SigmaSquared : SlotKind::Sigma;
            // The common width belongs to no single species, so its slot carries the group in
            // place of an index.
            slot.species = block.quantity == FitQuantity::Sigma ? space.commonSigmaGroup() : block.species;
            break;
        case FitQuantity::Gamma:
            slot.kind = SlotKind::Gamma;
            break;
        case FitQuantity::WidthB:
            slot.kind = SlotKind::WidthB;
            break;
        case FitQuantity::WidthC:
            slot.kind = SlotKind::WidthC;
            break;
        case FitQuantity::ModAmp:
            slot.kind = SlotKind::ModAmp;
            break;
        case FitQuantity::Phase:
            slot.kind = SlotKind::Phase;
            break;
        // A share block does not map to one slot: moving it can change several shares. Its slope
        // is put together in Evaluate from the Share slots added at the end.
        case FitQuantity::Weight:
            shares = true;
            continue;
        case FitQuantity::Centre:
        case FitQuantity::Scale:
        case FitQuantity::Offset:
            continue;
        }
        slotOf[b] = static_cast<int>(slots.size());
        slots.push_back(slot);
    }
    if (shares) {
        firstShare = static_cast<int>(slots.size());
        // The order has to be that of the rows of shareSlopes, as Evaluate pairs slot firstShare +
        // i with row i.
        for (int k : space.freeShareSpecies())
            slots.push_back({SlotKind::Share, k, 0});
    }
    return slots;
}

// Works out the spectrum once on the fixed grid and reads it at each observed point by linear
// interpolation. With scale 50, offset 0, intensity 40 and a model value of 18, the plot residual
// is 20 - 18 = 2; the weight is 100 / 50 = 2, so the solver sees 4.
bool MixtureCost::Evaluate(double const* const* parameters, double* residuals, double** jacobians) const
{
    const FitSpace& space = problem_.space();
    const std::size_t blocks = space.blocks().size();
    Values x(blocks);
    for (std::size_t b = 0; b < blocks; ++b)
        x[b] = parameters[b][0];
    std::vector<int> slotOf;
    int firstShare = -1;
    const std::vector<ModelSlot> slots = slotsFor(jacobians, slotOf, firstShare);
    ModelSpectrum m;
    // False stands for a cancelled run as well as for a state without a spectrum; solve tells them
    // apart by the cancel flag.
    if (!problem_.model().evaluate(problem_.stateAt(x, smoothing_), grid_, slots, m, &cancel_))
        return false;
    const std::vector<std::vector<double>> shareSlopes =
        firstShare >= 0 ? space.shareSlopes(x) : std::vector<std::vector<double>>{};
    const double shift = x[space.centreBlock()], scale = x[space.scaleBlock()], offset = x[space.offsetBlock()];
    // Divides by the scale, so the scale must stay above 0.
    const double weight = 100 / scale;
    const std::size_t points = m.value.size();
    inside = 0;
    sum = observedSum = 0;
    for (std::size_t k = 0; k < data_.intensity.size(); ++k) {
        const std::optional<GridBracket> at = bracketOf(m.field, data_.relativeField[k] - shift);
        if (!at) {
            // A point off the grid pulls on nothing, but its entries must still be written. Since
            // leaving the grid would lower the cost, solve checks the cover afterwards.
            residuals[k] = 0;
            for (std::size_t b = 0; b < blocks && jacobians; ++b)
                if (jacobians[b])
                    jacobians[b][k] = 0;
            continue;
        }
        const double y = data_.intensity[k];
        const double r = scale * y / 100 + offset - interpolated(m.value, *at);
        sum += r * r;
        residuals[k] = r * weight;
        observedSum += residuals[k] * residuals[k];
        ++inside;
        if (!jacobians)
            continue;
        const std::size_t j = at->index;
        const double t = at->fraction;
        // The slopes lie slot after slot, `points` values each, and are interpolated with the same
        // fraction as the value so that they match it.
        const auto slope = [&](std::size_t p) {
            return (1 - t) * m.derivative[p * points + j] + t * m.derivative[p * points + j + 1];
        };
        for (std::size_t b = 0; b < blocks; ++b) {
            double* d = jacobians[b];
            if (!d)
                continue;
            const int fraction = space.fractionIndex(b);
            // Raising the centre reads the model lower on its axis, and the model is subtracted,
            // so the sign comes out positive. The scale acts both in the residual and in its
            // weight, hence two terms: with scale 50, intensity 40 and r = 2 the slope is 2 * (0.4
            // - 0.04) = 0.72.
            if (b == space.centreBlock())
                d[k] = weight * (m.value[j + 1] - m.value[j]) / (m.field[j + 1] - m.field[j]);
            else if (b == space.scaleBlock())
                d[k] = weight * (y / 100 - r / scale);
            else if (b == space.offsetBlock())
                d[k] = weight;
            else if (fraction >= 0) {
                // Chain rule: the slope by each species' share times the slope of that share by
                // this fraction, summed over the species with a free share.
                double s = 0;
                for (std::size_t i = 0; i < shareSlopes.size(); ++i)
                    s += slope(static_cast<std::size_t>(firstShare) + i) *
                         shareSlopes[i][static_cast<std::size_t>(fraction)];
                d[k] = -weight * s;
            } else
                d[k] = slotOf[b] >= 0 ? -weight * slope(static_cast<std::size_t>(slotOf[b])) : 0.0;
        }
    }
    return true;
}

// Turns the solver's cost into the RMS shown to the user. Ceres reports half the sum of squares: a
// cost of 200 over 100 points is an RMS of 2 in observed units, and 1 in plot units at scale 50.
// The count is kept at 1 or more so that no point on the grid does not divide by 0.
class MonitorCallback final : public ceres::IterationCallback {
public:
    MonitorCallback(FitMonitor& monitor, const MixtureCost& cost, const double* scale)
        : monitor_(monitor), cost_(cost), scale_(scale)
    {
    }
    ceres::CallbackReturnType operator()(const ceres::IterationSummary& summary) override
    {
        // The solver's residuals are in observed units; the overlay draws them times the scale.
        const double rms = *scale_ / 100 * std::sqrt(2 * summary.cost / std::max(1, cost_.inside));
        // An abort makes Ceres end with USER_FAILURE, which solve reports as cancelled.
        return monitor_.iterated(summary.iteration, rms) ? ceres::SOLVER_CONTINUE : ceres::SOLVER_ABORT;
    }

private:
    FitMonitor& monitor_;
    const MixtureCost& cost_;
    const double* scale_;
};

}  // namespace

// Returns false to stop the solver. The count runs on over every solve that shares this monitor;
// iteration 0 is only the evaluation of the start and is not counted.
bool FitMonitor::iterated(int iteration, double rms)
{
    if (cancel_.load())
        return false;
    const int total = iteration > 0 ? ++iterations_ : iterations_.load();
    if (progress_ && *progress_)
        (*progress_)(FitProgress{stage, 3, total, rms});
    return true;
}

// Unlike iterated, it neither adds to the count nor looks at the cancel flag.
void FitMonitor::report(int stageNow, double rms) const
{
    if (progress_ && *progress_)
        (*progress_)(FitProgress{stageNow, 3, iterations_.load(), rms});
}

FitProblem::FitProblem(const MixtureModel& model, FitSpace space, const ObservedSpectrum& observed,
                       std::vector<SearchCoupling> couplings, double leastWidth)
    : model_(model), space_(std::move(space)), couplings_(std::move(couplings)), leastWidth_(leastWidth)
{
    // Relative axis: the observed fields from the starting centre; absolute: as they are.
    const double base = space_.absolute() ? 0.0 : space_.centreStart();
    relLow_ = std::numeric_limits<double>::infinity();
    relHigh_ = -relLow_;
    for (const ObservedPoint& p : observed.points()) {
        // Points are later read at this field less the centre block, so on a relative axis that
        // block counts from the starting centre.
        const double rel = p.field - base;
        observed_.relativeField.push_back(rel);
        observed_.intensity.push_back(p.intensity);
        relLow_ = std::min(relLow_, rel);
        relHigh_ = std::max(relHigh_, rel);
    }
}

std::vector<bool> FitProblem::freeBlocks() const
{
    std::vector<bool> free;
    for (const FitBlock& b : space_.blocks())
        free.push_back(b.free);
    return free;
}

// Broadens the model by the smoothing that the data have had; 0 or less leaves the state as it is.
MixtureState FitProblem::stateAt(const Values& x, double smoothing) const
{
    MixtureState state = space_.stateAt(x);
    if (smoothing <= 0)
        return state;
    // A Gaussian smoothing turns a Lorentzian line into a Voigt line and widens the Gaussian
    // part of the others.
    if (state.shape == LineShape::Lorentzian) {
        state.shape = LineShape::Voigt;
        for (SpeciesState& s : state.species)
            s.sigma = smoothing;
    } else {
        // Gaussian widths add in squares: a line of 0.3 G smoothed by 0.4 G becomes 0.5 G.
        for (SpeciesState& s : state.species)
            s.sigma = std::hypot(s.sigma, smoothing);
    }
    return state;
}

namespace {

// The narrowest and the widest line of a state, gauss.
std::pair<double, double> widthRange(const MixtureModel& model, const MixtureState& state)
{
    double narrowest = std::numeric_limits<double>::infinity(), widest = 0;
    for (std::size_t k = 0; k < state.species.size(); ++k) {
        const SpeciesState& s = state.species[k];
        double low = s.sigma, high = s.sigma;
        if (state.shape != LineShape::Gaussian) {
            const SpeciesPattern& lines = model.setup().species[k];
            double least = std::numeric_limits<double>::infinity(), most = 0;
            for (std::size_t l = 0; l < lines.lineCount(); ++l) {
                const double m = lines.followedM(l);
                // The width may differ from line to line. With gamma 0.2, B -0.05 and C 0.01, a
                // line at m = 1 has 0.16 and one at m = -1 has 0.26; a negative result counts as
                // 0.
                const double gamma = std::max(0.0, state.gamma + s.B * m + s.C * m * m);
                least = std::min(least, gamma);
                most = std::max(most, gamma);
            }
            // For a Voigt line these are bounds, not its exact width: the larger of the two parts,
            // and their sum.
            low = state.shape == LineShape::Lorentzian ? least : std::max(s.sigma, least);
            high = state.shape == LineShape::Lorentzian ? most : s.sigma + most;
        }
        narrowest = std::min(narrowest, low);
        widest = std::max(widest, high);
    }
    return {narrowest, widest};
}

}  // namespace

// The largest extent among the species, without any smoothing; smoothings takes its widest step
// from it.
double FitProblem::extentAt(const Values& x) const
{
    const MixtureState state = space_.stateAt(x);
    double extent = 0;
    for (std::size_t k = 0; k < state.species.size(); ++k)
        extent = std::max(extent, model_.extentOf(k, state.species[k]));
    return extent;
}

// Spans the observed points at the present centre and every line, plus a margin. Points from -50
// to 50 G, lines inside them, widest 0.5 G and modulation 1 G give a margin of max(1.5 + 0.5, 5) =
// 5 G, so 110 G in all. A narrowest line of 0.1 G then asks for about 11000 intervals.
FieldGrid FitProblem::gridFor(const Values& x, const MixtureState& state) const
{
    const auto [narrowest, widest] = widthRange(model_, state);
    const double shift = x[space_.centreBlock()];
    double low = relLow_ - shift, high = relHigh_ - shift;
    // Every line too, so that the spectrum is normalised to its own largest value as
    // Calculate's is, wherever the lines lie.
    for (std::size_t k = 0; k < state.species.size(); ++k) {
        const double centre = model_.centreOf(state.species[k]), extent = model_.extentOf(k, state.species[k]);
        low = std::min(low, centre - extent);
        high = std::max(high, centre + extent);
    }
    // A modulated line reaches half the modulation amplitude further.
    const double pad = std::max(3 * widest + state.detection.modAmp / 2, 0.05 * (relHigh_ - relLow_)) + 1e-6;
    low -= pad;
    high += pad;
    // The least width keeps a line that has shrunk to almost nothing from driving the pitch
    // towards 0.
    const double pitch = std::max(narrowest, leastWidth_) / kPointsPerWidth;
    // Clamped while still a double, so that a huge quotient cannot overflow the int.
    const int intervals =
        static_cast<int>(std::clamp(std::ceil((high - low) / pitch), static_cast<double>(kMinGridIntervals),
                                    static_cast<double>(kMaxGridIntervals)));
    return FieldGrid{low, high - low, intervals};
}

// Repeats the span of gridFor without its margin. The margin is thus how far the centre or the
// lines may move before solve asks for another round.
bool FitProblem::gridCovers(const FieldGrid& grid, const Values& x, const MixtureState& state) const
{
    const double shift = x[space_.centreBlock()];
    double low = relLow_ - shift, high = relHigh_ - shift;
    for (std::size_t k = 0; k < state.species.size(); ++k) {
        const double centre = model_.centreOf(state.species[k]), extent = model_.extentOf(k, state.species[k]);
        low = std::min(low, centre - extent);
        high = std::max(high, centre + extent);
    }
    return grid.gaussMin <= low && grid.gaussMin + grid.range >= high;
}

// Gives the widths for the smoothed stages, widest first, each half the one before. An extent of
// 40 G starts at 8 G; with a limit of 0.5 G the list is 8, 4, 2, 1. It is empty when nothing that
// moves lines is free, as smoothing then has nothing to help with.
std::vector<double> FitProblem::smoothings() const
{
    std::vector<double> widths;
    bool moving = false;
    for (const FitBlock& b : space_.blocks())
        moving = moving || (b.free && (b.quantity == FitQuantity::Coupling || b.quantity == FitQuantity::G ||
                                       b.quantity == FitQuantity::Shift || b.quantity == FitQuantity::Centre));
    if (!moving)
        return widths;
    const Values start = space_.start();
    const MixtureState state = space_.stateAt(start);
    double width0 = std::numeric_limits<double>::infinity();
    for (const SpeciesState& s : state.species) {
        // A Voigt line without a Gaussian part is measured as the Lorentzian it is.
        const bool lorentzian =
            state.shape == LineShape::Lorentzian || (state.shape == LineShape::Voigt && s.sigma <= 0);
        const LineShape shape = lorentzian ? LineShape::Lorentzian : state.shape;
        width0 = std::min(width0, peakToPeakWidth(shape, s.sigma, state.gamma) / 2);
    }
    for (double s = kBroadFraction * extentAt(start); s > width0; s /= 2)
        widths.push_back(s);
    return widths;
}

// One Ceres run that changes x in place, also when it is cancelled or fails. A result without
// error but with ok false means that the fit has left its grid: calling again from the new x
// builds a fitting one.
StageResult FitProblem::solve(Values& x, const ObservedData& data, double smoothing, const std::vector<bool>& free,
                              int maxIterations, FitMonitor& monitor, std::vector<std::vector<double>>* columns) const
{
    StageResult out;
    // The grid stays the same for the whole run, so that the cost does not jump between
    // iterations.
    const FieldGrid grid = gridFor(x, stateAt(x, smoothing));
    MixtureCost cost(*this, data, grid, smoothing, monitor.cancel());
    ceres::Problem::Options problemOptions;
    // The cost is a local variable, so Ceres must not delete it.
    problemOptions.cost_function_ownership = ceres::DO_NOT_TAKE_OWNERSHIP;
    ceres::Problem problem(problemOptions);
    std::vector<double*> blocks;
    // Ceres keeps these pointers and writes through them; x must not be resized while the problem
    // exists.
    for (double& v : x)
        blocks.push_back(&v);
    problem.AddResidualBlock(&cost, nullptr, blocks);
    const std::vector<FitBlock>& described = space_.blocks();
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        if (!free[b]) {
            problem.SetParameterBlockConstant(blocks[b]);
            continue;
        }
        problem.SetParameterLowerBound(blocks[b], 0, described[b].lower);
        problem.SetParameterUpperBound(blocks[b], 0, described[b].upper);
    }
    ceres::Solver::Options options;
    options.linear_solver_type = ceres::DENSE_QR;
    options.max_num_iterations = maxIterations;
    // Evaluate writes its counters without a lock.
    options.num_threads = 1;
    options.logging_type = ceres::SILENT;
    options.minimizer_progress_to_stdout = false;
    MonitorCallback callback(monitor, cost, &x[space_.scaleBlock()]);
    options.callbacks.push_back(&callback);
    // Otherwise x would change only at the end, and the callback would read an old scale.
    options.update_state_every_iteration = true;
    ceres::Solver::Summary summary;
    ceres::Solve(options, &problem, &summary);
    out.iterations = static_cast<int>(summary.iterations.size());
    // The flag is tested too, because a cancel noticed inside Evaluate can end the run as an
    // ordinary failure.
    if (summary.termination_type == ceres::USER_FAILURE || monitor.cancel().load()) {
        out.cancelled = true;
        return out;
    }
    if (summary.termination_type == ceres::FAILURE) {
        out.error = "The fit failed: " + summary.message;
        return out;
    }
    // Evaluated once more at the final x: the last call made by Ceres may have been a rejected
    // step, and the counters would belong to that.
    std::vector<double> residuals(data.intensity.size());
    std::vector<double*> jacobians(blocks.size(), nullptr);
    // Held blocks keep an empty column, so a caller can tell them from free ones.
    if (columns) {
        columns->assign(blocks.size(), {});
        for (std::size_t b = 0; b < blocks.size(); ++b)
            if (free[b]) {
                (*columns)[b].resize(data.intensity.size());
                jacobians[b] = (*columns)[b].data();
            }
    }
    if (!cost.Evaluate(blocks.data(), residuals.data(), columns ? jacobians.data() : nullptr)) {
        out.cancelled = monitor.cancel().load();
        out.error = "The fit failed: the model gives no spectrum at the optimum.";
        return out;
    }
    // Stopping at the iteration limit is no error. With a limit of 0 nothing has moved, and the
    // cover does not matter.
    out.ok = gridCovers(grid, x, stateAt(x, smoothing)) || maxIterations == 0;
    out.sum = cost.sum;
    out.observedSum = cost.observedSum;
    out.inside = cost.inside;
    return out;
}

// smoothed[s] and widths[s] belong together, widest first. The smoothed stages move only positions
// and couplings; widths, shares and detection wait for the final stage.
Refined FitProblem::refine(Values x, const std::vector<ObservedData>& smoothed, const std::vector<double>& widths,
                           FitMonitor& monitor) const
{
    const std::vector<bool> free = freeBlocks();
    std::vector<bool> moving(x.size(), false);
    for (std::size_t b = 0; b < x.size(); ++b) {
        const FitQuantity q = space_.blocks()[b].quantity;
        moving[b] = free[b] && (q == FitQuantity::Coupling || q == FitQuantity::G || q == FitQuantity::Shift ||
                                q == FitQuantity::Centre);
    }
    for (std::size_t s = 0; s < widths.size(); ++s) {
        // A coupling smaller than the smoothing only broadens the lines; fitted that early it
        // tends to fall to 0, where the symmetric splitting leaves it no slope to climb back.
        std::vector<bool> stage = moving;
        bool any = false;
        for (std::size_t b = 0; b < x.size(); ++b) {
            // A coupling of 1.5 G is held at a smoothing of 2 G and joins at 1 G.
            if (space_.blocks()[b].quantity == FitQuantity::Coupling)
                stage[b] = stage[b] && x[b] > widths[s];
            any = any || stage[b];
        }
        if (!any)
            continue;
        // Freed here even if the user holds them, since smoothing changes the height of a
        // spectrum; the reset after the loop brings their own values back.
        stage[space_.scaleBlock()] = true;
        stage[space_.offsetBlock()] = true;
        // Each round starts where the last one ended. If the cover still fails after the last
        // round, the next stage goes on from there.
        for (int round = 0; round < kRangeRounds; ++round) {
            const StageResult r = solve(x, smoothed[s], widths[s], stage, kStageIterations, monitor, nullptr);
            if (r.cancelled || !r.error.empty())
                return {std::move(x), r};
            if (r.ok)
                break;
        }
    }
    // The scale and offset of the smoothed stages fit the smoothed spectrum only.
    const Values start = space_.start();
    x[space_.scaleBlock()] = start[space_.scaleBlock()];
    x[space_.offsetBlock()] = start[space_.offsetBlock()];
    return finalStage(std::move(x), monitor, nullptr);
}

// Fits every free block to the unsmoothed points. The columns are filled anew in each round, so
// they belong to the x returned.
Refined FitProblem::finalStage(Values x, FitMonitor& monitor, std::vector<std::vector<double>>* columns) const
{
    const std::vector<bool> free = freeBlocks();
    StageResult r;
    for (int round = 0; round < kRangeRounds; ++round) {
        r = solve(x, observed_, 0, free, kFinalIterations, monitor, columns);
        if (r.cancelled || !r.error.empty() || r.ok)
            break;
    }
    // Without a point on the grid the sum of squares is 0 and would pass for a perfect fit.
    if (!r.cancelled && r.error.empty() && r.inside == 0)
        r.error = "No observed point lies inside the calculated field range at the optimum.";
    // From here on ok means neither cancelled nor failed; the grid's cover no longer enters.
    r.ok = !r.cancelled && r.error.empty();
    return {std::move(x), r};
}

// Rates values without fitting: 0 is a perfect match and 1 none, lower being better. Infinity
// means no rating: cancelled, no spectrum, or fewer than two points on the grid.
double FitProblem::screen(const Values& x, const ObservedData& smoothed, double smoothing,
                          const std::atomic<bool>& cancel) const
{
    const MixtureState state = stateAt(x, smoothing);
    const FieldGrid grid = gridFor(x, state);
    ModelSpectrum m;
    if (!model_.evaluate(state, grid, {}, m, &cancel))
        return std::numeric_limits<double>::infinity();
    // Least squares of a * y + b against the model: the best intensity scale and offset.
    const double shift = x[space_.centreBlock()];
    double sy = 0, sm = 0, syy = 0, sym = 0, smm = 0;
    std::size_t n = 0;
    for (std::size_t k = 0; k < smoothed.intensity.size(); ++k) {
        const auto bracket = bracketOf(m.field, smoothed.relativeField[k] - shift);
        if (!bracket)
            continue;
        const double y = smoothed.intensity[k], v = interpolated(m.value, *bracket);
        sy += y;
        sm += v;
        syy += y * y;
        sym += y * v;
        smm += v * v;
        ++n;
    }
    if (n < 2)
        return std::numeric_limits<double>::infinity();
    const double count = static_cast<double>(n);
    const double vy = syy - sy * sy / count, cym = sym - sy * sm / count, vm = smm - sm * sm / count;
    // A flat spectrum has nothing to correlate, and a negative correlation would need a negative
    // scale; both count as no match. Written with `!` so that a NaN ends here too. For vy = 4, vm
    // = 9 and cym = 3 the result below is 1 - 0.75 / 3 = 0.75.
    if (!(vy > 0) || !(vm > 0) || !(cym > 0))
        return 1;
    // The share of the observed variance the model leaves unexplained, 1 - r^2: the same
    // whichever spectrum is scaled onto the other.
    return 1 - cym / vy * cym / vm;
}

namespace {

// The correlation coefficient of the data with the model moved by d, over the points it covers.
double correlationAt(const ModelSpectrum& m, const ObservedData& data, double shift, double d)
{
    // Keeps the sign, unlike screen, so that an inverted match loses to a poor upright one. Too
    // few points or a flat spectrum give 0.
    double sy = 0, sm = 0, syy = 0, sym = 0, smm = 0;
    std::size_t n = 0;
    for (std::size_t k = 0; k < data.intensity.size(); ++k) {
        const auto at = bracketOf(m.field, data.relativeField[k] - shift - d);
        if (!at)
            continue;
        const double y = data.intensity[k], v = interpolated(m.value, *at);
        sy += y;
        sm += v;
        syy += y * y;
        sym += y * v;
        smm += v * v;
        ++n;
    }
    if (n < 2)
        return 0;
    const double count = static_cast<double>(n);
    const double vy = syy - sy * sy / count, cym = sym - sy * sm / count, vm = smm - sm * sm / count;
    return vy > 0 && vm > 0 ? cym / std::sqrt(vy * vm) : 0.0;
}

}  // namespace

// Shifts the whole pattern to where it correlates best with the data, and changes nothing else.
// The spectrum is calculated once and only read at displaced fields. Without anything free to
// move, or without a spectrum, x comes back as it was.
Values FitProblem::aligned(Values x, const ObservedData& smoothed, double smoothing,
                           const std::atomic<bool>& cancel) const
{
    const std::vector<FitBlock>& blocks = space_.blocks();
    std::vector<std::size_t> movers;
    for (std::size_t b = 0; b < blocks.size(); ++b)
        if (blocks[b].free && (blocks[b].quantity == FitQuantity::G || blocks[b].quantity == FitQuantity::Shift))
            movers.push_back(b);
    // On a relative axis a free centre moves everything at once and is preferred. On an absolute
    // axis free g-values go first, and the centre is used only if there are none.
    const bool byCentre = blocks[space_.centreBlock()].free && (movers.empty() || !space_.absolute());
    if (byCentre)
        movers = {space_.centreBlock()};
    if (movers.empty())
        return x;
    const MixtureState state = stateAt(x, smoothing);
    FieldGrid grid = gridFor(x, state);
    const double reach = (relHigh_ - relLow_) / 2;
    // The model over the data moved either way by up to `reach`.
    grid.gaussMin -= reach;
    grid.range += 2 * reach;
    // Scales the intervals with the range to keep the pitch: 10000 over 100 G become 19000 over
    // 190 G, up to the limit.
    grid.intervals = std::min(kMaxGridIntervals,
                              static_cast<int>(std::ceil(grid.intervals * grid.range / (grid.range - 2 * reach))));
    ModelSpectrum m;
    if (!model_.evaluate(state, grid, {}, m, &cancel))
        return x;
    const double step = std::max(grid.range / grid.intervals, smoothing / kPointsPerWidth);
    const double shift = x[space_.centreBlock()];
    // The scan starts from no move and goes outwards, and only a better value replaces the best,
    // so a tie keeps the smaller move.
    double best = correlationAt(m, smoothed, shift, 0), moveBy = 0;
    for (double d = step; d <= reach && !cancel.load(); d += step)
        for (const double signed_ : {d, -d})
            if (const double c = correlationAt(m, smoothed, shift, signed_); c > best) {
                best = c;
                moveBy = signed_;
            }
    // All movers get the same move in gauss. A g-value is turned into its field, moved and turned
    // back, and the bounds are applied last.
    for (std::size_t b : movers) {
        double& v = x[b];
        if (blocks[b].quantity == FitQuantity::G)
            v = static_cast<double>(
                gFromField(centreField(v, *model_.setup().frequency) + moveBy, *model_.setup().frequency));
        else
            v += moveBy;
        v = std::clamp(v, blocks[b].lower, blocks[b].upper);
    }
    return x;
}

// The residuals in plot units, without the solver's weight. Points off the grid stay 0 and are not
// counted, so a mean must be taken over inside and not over the size of the vector.
std::optional<std::vector<double>> FitProblem::residuals(const Values& x, int& inside) const
{
    const MixtureState state = stateAt(x, 0);
    const FieldGrid grid = gridFor(x, state);
    ModelSpectrum m;
    if (!model_.evaluate(state, grid, {}, m))
        return std::nullopt;
    const double shift = x[space_.centreBlock()], scale = x[space_.scaleBlock()], offset = x[space_.offsetBlock()];
    std::vector<double> out(observed_.intensity.size(), 0.0);
    inside = 0;
    for (std::size_t k = 0; k < out.size(); ++k) {
        const auto at = bracketOf(m.field, observed_.relativeField[k] - shift);
        if (!at)
            continue;
        out[k] = scale * observed_.intensity[k] / 100 + offset - interpolated(m.value, *at);
        ++inside;
    }
    return out;
}

}  // namespace velmora
