#include "fit/spectrumfit.h"

#include "engine/numtext.h"
#include "fit/fitrounding.h"
#include "fit/observedsmoothing.h"
#include "fit/overlaycost.h"
#include "fit/overlayresidual.h"
#include "fit/spectrummodel.h"
#include "fit/standarderrors.h"

#include <ceres/ceres.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace velmora {

namespace {

// Smoothing of the first refining stage, and of the search, as a share of the pattern's
// half-extent (the field of the outermost line): wide enough that lines 15 % out of place still
// overlap their observed counterparts; wider smoothing leaves too little of a derivative
// spectrum above the noise.
constexpr double kBroadFraction = 0.2;
constexpr int kStageIterations = 50;
constexpr int kFinalIterations = 200;
// The model grid covers the observed points at the shift it was made for; the final stage is
// solved again (at most this many times) when the fitted shift leaves that cover.
constexpr int kRangeRounds = 3;
// Grid points per line width, and the most grid intervals.
constexpr double kPointsPerWidth = 10;
constexpr int kMinGridIntervals = 200;
constexpr int kMaxGridIntervals = 50000;

// The search: starts within +-kSearchSpread of each free coupling (and of every assignment of
// those couplings to rows of the same nucleus), this many per free coupling and assignment, at
// most kMaxStarts in all; the kRefined best are refined.
constexpr double kSearchSpread = 0.4;
constexpr int kStartsPerValue = 32;
constexpr int kMaxStarts = 1024;
constexpr std::size_t kMaxAssignments = 24;
constexpr std::size_t kRefined = 6;
// Refined starts differ in some coupling by more than this share.
constexpr double kDistinctShare = 0.03;
// How often the search reports progress, in starts of the calling thread.
constexpr int kSearchReportEvery = 16;

struct FitRow {
    int row = 0;
    NucleusGroup group;
    double coupling = 0;  // gauss, from the table
};

std::string rowLabel(const CouplingTable& table, int row)
{
    const std::string nucleus(trimmed(table.cell(ColNucleus, row)));
    return "Row " + std::to_string(row) + (nucleus.empty() ? "" : ": " + nucleus);
}

bool usableRow(const CouplingTable& table, int row)
{
    if (table.cellEmpty(ColCount, row))
        return false;
    const std::optional<std::int64_t> count = parseInteger(table.cell(ColCount, row));
    return count && *count > 0;
}

std::optional<std::string> readRows(const CouplingTable& table, std::vector<FitRow>& rows)
{
    for (int r = 1; r < table.rowCount(); ++r) {
        if (!usableRow(table, r))
            continue;
        const auto count = parseInteger(table.cell(ColCount, r));
        const auto spin2 = parseInteger(table.cell(ColSpin2, r));
        const auto coupling = parseReal(table.cell(ColCoupling, r));
        const auto abundance = parseReal(table.cell(ColAbundance, r));
        if (!spin2 || *spin2 < 0 || *spin2 > 100)
            return "Row " + std::to_string(r) + ": the nuclear spin x 2 is not a whole number from 0 to 100.";
        if (*count > 1000)
            return "Row " + std::to_string(r) + ": too many coupled nuclei for the fit.";
        if (!coupling)
            return "Row " + std::to_string(r) + ": the coupling constant is not a number.";
        if (!abundance)
            return "Row " + std::to_string(r) + ": the abundance is not a number.";
        FitRow row;
        row.row = r;
        row.group.spin2 = static_cast<int>(*spin2);
        row.group.count = static_cast<int>(*count);
        row.group.abundance = static_cast<double>(static_cast<long double>(*abundance) / 100);
        // Only the size of a coupling shapes the spectrum; the fit keeps couplings at or above 0.
        row.coupling = std::abs(*coupling);
        rows.push_back(row);
    }
    return std::nullopt;
}

// The solver's view of OverlayCost.
class CeresOverlayCost final : public ceres::CostFunction {
public:
    explicit CeresOverlayCost(const OverlayCost& cost) : cost_(cost)
    {
        set_num_residuals(cost.residualCount());
        mutable_parameter_block_sizes()->assign(static_cast<std::size_t>(cost.layout().size()), 1);
    }

    bool Evaluate(double const* const* parameters, double* residuals, double** jacobians) const override
    {
        return cost_.evaluate(parameters, residuals, jacobians);
    }

private:
    const OverlayCost& cost_;
};

// Counts iterations of every thread, stops at a cancel and reports progress when it runs on
// the calling thread.
class FitMonitor final : public ceres::IterationCallback {
public:
    FitMonitor(const std::atomic<bool>& cancel, const FitProgressCallback* progress, std::atomic<int>& iterations)
        : cancel_(cancel), progress_(progress), iterations_(iterations)
    {
    }

    ceres::CallbackReturnType operator()(const ceres::IterationSummary& summary) override
    {
        if (cancel_.load())
            return ceres::SOLVER_ABORT;
        const int total = summary.iteration > 0 ? ++iterations_ : iterations_.load();
        if (progress_ && *progress_ && cost) {
            // The solver's residuals are in observed units; the overlay draws them times the scale.
            const int inside = std::max(1, cost->lastInside());
            const double drawn = scale ? *scale / 100 : 1.0;
            (*progress_)(FitProgress{stage, 3, total, drawn * std::sqrt(2 * summary.cost / inside)});
        }
        return ceres::SOLVER_CONTINUE;
    }

    void report(int stageNow, double rms) const
    {
        if (progress_ && *progress_)
            (*progress_)(FitProgress{stageNow, 3, iterations_.load(), rms});
    }

    int stage = 2;
    const OverlayCost* cost = nullptr;
    const double* scale = nullptr;  // the scale block, kept up to date by the solver

private:
    const std::atomic<bool>& cancel_;
    const FitProgressCallback* progress_;
    std::atomic<int>& iterations_;
};

FitResult failure(std::string message, bool cancelled = false)
{
    FitResult r;
    r.error = std::move(message);
    r.cancelled = cancelled;
    return r;
}

FitResult cancelledResult()
{
    return failure("The fit was cancelled.", true);
}

std::string joined(const std::vector<std::string>& messages)
{
    std::string text;
    for (const std::string& m : messages)
        text += (text.empty() ? "" : " ") + m;
    return text;
}

// What the input checks establish.
struct CheckedInput {
    std::vector<FitParameter> parameters;
    std::vector<bool> chosen;  // free or fixed, one per parameter
    ObservedPoint centrePoint;
    std::vector<FitRow> rows;
    double sigmaStart = 0;
    BroadComponent broad;
    LineShapeSettings shape;
    int variationGroup = -1;  // index into rows of the row the width varies over
};

// Input checks, in the order a user would fix them; the reason when the fit cannot start.
std::optional<std::string> checkInput(const FitInput& input, CheckedInput& checked)
{
    checked.shape = input.settings.lineShape;
    checked.parameters = fitParameters(input.table, checked.shape);
    checked.chosen = input.free;
    if (checked.chosen.empty())
        for (const FitParameter& p : checked.parameters)
            checked.chosen.push_back(p.freeByDefault);
    if (checked.chosen.size() != checked.parameters.size())
        return "The fit was given " + std::to_string(checked.chosen.size()) + " choices for " +
               std::to_string(checked.parameters.size()) + " parameters.";
    if (input.observed.nobs() < 2)
        return "No observed spectrum is loaded.";
    const std::optional<ObservedPoint> centrePoint = input.observed.point(input.overlay.obsCenter);
    if (!centrePoint)
        return "The centre point " + std::to_string(input.overlay.obsCenter) + " is not one of the observed points.";
    checked.centrePoint = *centrePoint;
    if (const auto error = readRows(input.table, checked.rows))
        return error;
    if (checked.rows.empty())
        return kNoCouplingMessage;
    if (std::none_of(checked.chosen.begin(), checked.chosen.end(), [](bool b) { return b; }))
        return "Nothing to fit: every parameter is fixed.";
    const std::optional<double> sigmaStart = parseReal(input.settings.sigma);
    if (!sigmaStart || !(*sigmaStart > 0))
        return "'" + input.settings.sigma + "' is not a valid line width.";
    checked.sigmaStart = *sigmaStart;
    if (input.settings.broad) {
        const auto sigma2 = parseReal(input.settings.sigma2);
        const auto weight = parseReal(input.settings.yFactor);
        if (!sigma2 || !(*sigma2 > 0) || !weight)
            return "The broad component's settings are not valid numbers.";
        checked.broad = BroadComponent{true, *sigma2, *weight};
    }
    if (checked.shape.varies())
        for (std::size_t r = 0; r < checked.rows.size(); ++r)
            if (checked.rows[r].row == checked.shape.widthVariation.row)
                checked.variationGroup = static_cast<int>(r);
    return std::nullopt;
}

// The RMS residual of the starting point as Calculate draws it, or why there is none.
std::optional<std::string> startingResidual(const FitInput& input, double& rms)
{
    CouplingTable table = input.table;
    Calculator calculator;
    const CalcOutcome outcome = calculator.calculate(table, input.settings);
    if (!calculator.hasSpectrum())
        return joined(outcome.messages);
    const auto before = overlayResidual(calculator.spectrum(), input.observed, input.overlay);
    if (!before)
        return "No observed point lies inside the calculated field range.";
    rms = before->rms;
    return std::nullopt;
}

// One fit's values of every block.
using Values = std::vector<double>;

// A solver run's outcome.
struct Solve {
    ceres::Solver::Summary summary;
    std::vector<std::optional<double>> standardErrors;  // per block, final stage only
    double sum = 0;          // plot units
    double observedSum = 0;  // the solver's own, in observed units
    int inside = 0;
    bool cancelled() const { return summary.termination_type == ceres::USER_FAILURE; }
    bool failed() const { return summary.termination_type == ceres::FAILURE; }
};

// A refined start: its values and the sum of squares of the final stage.
struct Refined {
    Values x;
    Solve solved;
    bool ok = false;
    bool cancelled = false;
    std::string error;
};

// What every thread of one fit reads; nothing here changes once the search begins.
class FitProblem {
public:
    FitProblem(const FitInput& input, CheckedInput checked, SpectrumModel model)
        : input_(input), checked_(std::move(checked)), model_(std::move(model)),
          centreStart_(static_cast<long double>(input.overlay.fieldFine) + checked_.centrePoint.field)
    {
        layout_.couplings = static_cast<int>(checked_.rows.size());
        layout_.widths = 4;
        readObserved();
        setStartAndBounds();
    }

    const FitInput& input() const { return input_; }
    const CheckedInput& checked() const { return checked_; }
    const FitLayout& layout() const { return layout_; }
    const Values& start() const { return start_; }
    const std::vector<bool>& userFree() const { return userFree_; }
    const std::vector<double>& lower() const { return lower_; }
    const std::vector<double>& upper() const { return upper_; }
    long double centreStart() const { return centreStart_; }
    const ObservedData& observed() const { return observed_; }
    std::size_t at(int block) const { return static_cast<std::size_t>(block); }

    // Smoothing widths of the refining stages, widest first; empty when nothing moves lines.
    std::vector<double> smoothings() const;
    // The line widths of the model at values x, as seen through a smoothing of `smoothing`.
    LineWidths widthsAt(const Values& x, double smoothing) const;
    // A grid covering every observed point at the shift of x, fine enough for the widths.
    FieldGrid gridFor(const Values& x, const LineWidths& widths) const;
    bool gridCovers(const FieldGrid& grid, const Values& x) const;
    // Field of the outermost line from the centre, gauss.
    double extentAt(const Values& x) const;

    Solve solve(Values& x, const ObservedData& data, const FieldGrid& grid, const LineWidths& shape,
                const std::vector<bool>& freeBlock, int maxIterations, bool withErrors, FitMonitor& monitor) const;
    // Smoothed stages, then the final stage: the local fit from x.
    Refined refine(Values x, const std::vector<ObservedData>& smoothed, const std::vector<double>& widths,
                   FitMonitor& monitor) const;
    // The final stage alone, with standard errors.
    Refined finalStage(Values x, FitMonitor& monitor) const;

    // How badly the model at x matches smoothed data with the best intensity scale and offset:
    // the unexplained share of the variance, 0 to 1; infinity when the model cannot be evaluated.
    double screen(const Values& x, const ObservedData& smoothed, double smoothing) const;

private:
    void readObserved();
    void setStartAndBounds();
    std::vector<std::optional<double>> errorsAt(const OverlayCost& cost, const std::vector<double*>& blocks,
                                                const std::vector<bool>& freeBlock, const Solve& solved) const;

    const FitInput& input_;
    CheckedInput checked_;
    SpectrumModel model_;
    const long double centreStart_;  // field of the starting centre in the observed scale
    FitLayout layout_;
    ObservedData observed_;
    double relLow_ = 0, relHigh_ = 0;  // observed fields relative to the starting centre
    double fieldLow_ = 0, fieldHigh_ = 0;
    Values start_;
    std::vector<double> lower_, upper_;
    std::vector<bool> userFree_;
};

void FitProblem::readObserved()
{
    fieldLow_ = std::numeric_limits<double>::infinity();
    fieldHigh_ = -fieldLow_;
    for (const ObservedPoint& p : input_.observed.points()) {
        observed_.relativeField.push_back(static_cast<double>(p.field - centreStart_));
        observed_.intensity.push_back(p.intensity);
        fieldLow_ = std::min(fieldLow_, p.field);
        fieldHigh_ = std::max(fieldHigh_, p.field);
    }
    relLow_ = static_cast<double>(fieldLow_ - centreStart_);
    relHigh_ = static_cast<double>(fieldHigh_ - centreStart_);
}

void FitProblem::setStartAndBounds()
{
    const std::size_t g = checked_.rows.size();
    start_.assign(at(layout_.size()), 0.0);
    lower_.assign(start_.size(), 0.0);
    upper_.assign(start_.size(), 0.0);
    userFree_.assign(start_.size(), false);
    for (std::size_t r = 0; r < g; ++r) {
        start_[r] = std::min(checked_.rows[r].coupling, kMaxHalfRange);
        upper_[r] = kMaxHalfRange;
    }
    const auto set = [&](int block, double value, double low, double high) {
        lower_[at(block)] = low;
        upper_[at(block)] = high;
        start_[at(block)] = std::clamp(value, low, high);
    };
    const LineShapeSettings& shape = checked_.shape;
    set(layout_.sigma(), checked_.sigmaStart, kSigmaMin, kMaxHalfRange);
    set(layout_.gamma(), shape.shape == LineShape::Gaussian ? kGammaMin : shape.gamma, kGammaMin, kGammaMax);
    set(layout_.widthB(), shape.varies() ? shape.widthVariation.B : 0, -kWidthVariationMax, kWidthVariationMax);
    set(layout_.widthC(), shape.varies() ? shape.widthVariation.C : 0, -kWidthVariationMax, kWidthVariationMax);
    // Any centre the overlay controls can reach, and the start even when typed beyond them.
    set(layout_.shift(), 0, std::min(0.0, static_cast<double>(fieldLow_ + kFieldFineMin - centreStart_)),
        std::max(0.0, static_cast<double>(fieldHigh_ + kFieldFineMax - centreStart_)));
    set(layout_.scale(), input_.overlay.yScale, kYScaleMin, kYScaleMax);
    set(layout_.offset(), input_.overlay.yOffset, kYOffsetMin, kYOffsetMax);

    const std::vector<FitParameter>& parameters = checked_.parameters;
    for (std::size_t p = 0; p < parameters.size(); ++p) {
        if (!checked_.chosen[p])
            continue;
        switch (parameters[p].kind) {
        case FitParameterKind::Coupling:
            userFree_[p] = true;  // couplings come first, in block order
            break;
        case FitParameterKind::Sigma:
            userFree_[at(layout_.sigma())] = shape.shape != LineShape::Lorentzian;
            break;
        case FitParameterKind::Gamma:
            userFree_[at(layout_.gamma())] = true;
            break;
        case FitParameterKind::WidthB:
            userFree_[at(layout_.widthB())] = checked_.variationGroup >= 0;
            break;
        case FitParameterKind::WidthC:
            userFree_[at(layout_.widthC())] = checked_.variationGroup >= 0;
            break;
        case FitParameterKind::FieldPosition:
            userFree_[at(layout_.shift())] = true;
            break;
        case FitParameterKind::IntensityScale:
            userFree_[at(layout_.scale())] = true;
            break;
        case FitParameterKind::IntensityOffset:
            userFree_[at(layout_.offset())] = true;
            break;
        }
    }
}

std::vector<double> FitProblem::smoothings() const
{
    std::vector<double> widths;
    bool anyPosition = userFree_[at(layout_.shift())];
    for (std::size_t r = 0; r < checked_.rows.size(); ++r)
        anyPosition = anyPosition || userFree_[r];
    if (!anyPosition)
        return widths;
    const double extent = extentAt(start_);
    const LineWidths w = widthsAt(start_, 0);
    const double width0 = peakToPeakWidth(w.shape, w.sigma, w.gamma) / 2;
    for (double s = kBroadFraction * extent; s > width0; s /= 2)
        widths.push_back(s);
    return widths;
}

LineWidths FitProblem::widthsAt(const Values& x, double smoothing) const
{
    LineWidths w;
    w.shape = checked_.shape.shape;
    w.sigma = x[at(layout_.sigma())];
    w.gamma = x[at(layout_.gamma())];
    w.variationGroup = w.shape == LineShape::Gaussian ? -1 : checked_.variationGroup;
    w.B = x[at(layout_.widthB())];
    w.C = x[at(layout_.widthC())];
    if (smoothing > 0) {
        // A Gaussian smoothing turns a Lorentzian line into a Voigt line and widens the
        // Gaussian part of the others.
        if (w.shape == LineShape::Lorentzian) {
            w.shape = LineShape::Voigt;
            w.sigma = smoothing;
        } else {
            w.sigma = std::hypot(w.sigma, smoothing);
        }
    }
    return w;
}

FieldGrid FitProblem::gridFor(const Values& x, const LineWidths& widths) const
{
    const double width = widths.shape == LineShape::Gaussian     ? widths.sigma
                         : widths.shape == LineShape::Lorentzian ? widths.gamma
                                                                 : std::max(widths.sigma, widths.gamma);
    const double span = relHigh_ - relLow_;
    const double pad = std::max(3 * width, 0.05 * span) + 1e-6;
    const double shift = x[at(layout_.shift())];
    // Every line too, so that the spectrum is normalised to its own largest value as
    // Calculate's is, wherever the lines lie.
    const double extent = extentAt(x);
    const double low = std::min(relLow_ - shift, -extent) - pad, high = std::max(relHigh_ - shift, extent) + pad;
    const double pitch = std::max(width, kSigmaMin / 2) / kPointsPerWidth;
    const int intervals = static_cast<int>(
        std::clamp(std::ceil((high - low) / pitch), static_cast<double>(kMinGridIntervals),
                   static_cast<double>(kMaxGridIntervals)));
    return FieldGrid{low, high - low, intervals};
}

bool FitProblem::gridCovers(const FieldGrid& grid, const Values& x) const
{
    const double shift = x[at(layout_.shift())];
    const double extent = extentAt(x);
    return grid.gaussMin <= std::min(relLow_ - shift, -extent) &&
           grid.gaussMin + grid.range >= std::max(relHigh_ - shift, extent);
}

double FitProblem::extentAt(const Values& x) const
{
    double extent = 0;
    for (std::size_t r = 0; r < checked_.rows.size(); ++r)
        extent += checked_.rows[r].group.spin2 / 2.0 * checked_.rows[r].group.count * x[r];
    return extent;
}

Solve FitProblem::solve(Values& x, const ObservedData& data, const FieldGrid& grid, const LineWidths& shape,
                        const std::vector<bool>& freeBlock, int maxIterations, bool withErrors,
                        FitMonitor& monitor) const
{
    const OverlayCost cost(model_, shape, grid, checked_.broad, data);
    CeresOverlayCost solverCost(cost);
    ceres::Problem::Options problemOptions;
    problemOptions.cost_function_ownership = ceres::DO_NOT_TAKE_OWNERSHIP;
    ceres::Problem problem(problemOptions);
    std::vector<double*> blocks;
    for (double& v : x)
        blocks.push_back(&v);
    problem.AddResidualBlock(&solverCost, nullptr, blocks);
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        if (!freeBlock[b]) {
            problem.SetParameterBlockConstant(blocks[b]);
            continue;
        }
        problem.SetParameterLowerBound(blocks[b], 0, lower_[b]);
        problem.SetParameterUpperBound(blocks[b], 0, upper_[b]);
    }

    ceres::Solver::Options options;
    options.linear_solver_type = ceres::DENSE_QR;
    options.max_num_iterations = maxIterations;
    options.num_threads = 1;
    options.logging_type = ceres::SILENT;
    options.minimizer_progress_to_stdout = false;
    options.callbacks.push_back(&monitor);
    options.update_state_every_iteration = true;
    monitor.cost = &cost;
    monitor.scale = &x[at(layout_.scale())];

    Solve result;
    ceres::Solve(options, &problem, &result.summary);
    monitor.cost = nullptr;
    monitor.scale = nullptr;
    if (result.cancelled() || result.failed())
        return result;

    std::vector<double> residuals(data.intensity.size());
    if (!cost.evaluate(blocks.data(), residuals.data(), nullptr)) {
        result.summary.termination_type = ceres::FAILURE;
        result.summary.message = "the spectrum has no value above zero at the optimum";
        return result;
    }
    result.sum = cost.lastSum();
    result.observedSum = cost.lastObservedSum();
    result.inside = cost.lastInside();
    if (withErrors)
        result.standardErrors = errorsAt(cost, blocks, freeBlock, result);
    return result;
}

// The standard errors of the free values at the optimum.
std::vector<std::optional<double>> FitProblem::errorsAt(const OverlayCost& cost, const std::vector<double*>& blocks,
                                                        const std::vector<bool>& freeBlock, const Solve& solved) const
{
    const auto n = static_cast<std::size_t>(cost.residualCount());
    std::vector<std::vector<double>> columns(blocks.size());
    std::vector<double*> jacobians(blocks.size(), nullptr);
    for (std::size_t b = 0; b < blocks.size(); ++b)
        if (freeBlock[b]) {
            columns[b].resize(n);
            jacobians[b] = columns[b].data();
        }
    std::vector<double> residuals(n);
    if (!cost.evaluate(blocks.data(), residuals.data(), jacobians.data()))
        return std::vector<std::optional<double>>(blocks.size());
    return standardErrors(columns, solved.observedSum, solved.inside);
}

// Smoothed stages: the observed spectrum is smoothed and the model lines broadened to match, so
// that the objective has one valley even when the couplings start 15 % off; each stage halves
// the smoothing until it is below the starting width. They move the line positions (free
// couplings and the centre) and let the intensity scale follow the smoothing. Then the final
// stage at the starting widths with every chosen value free.
Refined FitProblem::refine(Values x, const std::vector<ObservedData>& smoothed, const std::vector<double>& widths,
                           FitMonitor& monitor) const
{
    const std::size_t g = checked_.rows.size();
    const std::size_t shiftAt = at(layout_.shift());
    std::vector<bool> positionFree(x.size(), false);
    for (std::size_t b = 0; b < g; ++b)
        positionFree[b] = userFree_[b];
    positionFree[shiftAt] = userFree_[shiftAt];
    Refined out;
    for (std::size_t s = 0; s < widths.size(); ++s) {
        const LineWidths shape = widthsAt(x, widths[s]);
        // A coupling smaller than the line width only broadens the lines; fitted that early it
        // tends to fall to 0, where the symmetric splitting leaves it no slope to climb back.
        std::vector<bool> stageFree = positionFree;
        for (std::size_t r = 0; r < g; ++r)
            stageFree[r] = positionFree[r] && x[r] > shape.sigma;
        if (std::find(stageFree.begin(), stageFree.end(), true) == stageFree.end())
            continue;
        stageFree[at(layout_.scale())] = true;
        stageFree[at(layout_.offset())] = true;
        // The stage's widths are fixed values of the model, not of the blocks.
        Values stageX = x;
        stageX[at(layout_.sigma())] = shape.sigma;
        LineWidths stageShape = shape;
        for (int round = 0; round < kRangeRounds; ++round) {
            const FieldGrid grid = gridFor(stageX, stageShape);
            const Solve solved =
                solve(stageX, smoothed[s], grid, stageShape, stageFree, kStageIterations, false, monitor);
            if (solved.cancelled()) {
                out.cancelled = true;
                return out;
            }
            if (solved.failed()) {
                out.error = "The fit failed: " + solved.summary.message;
                return out;
            }
            if (gridCovers(grid, stageX))
                break;
        }
        for (std::size_t b = 0; b < x.size(); ++b)
            if (stageFree[b])
                x[b] = stageX[b];
    }
    // The scale and offset of the smoothed stages fit the smoothed spectrum only.
    x[at(layout_.scale())] = start_[at(layout_.scale())];
    x[at(layout_.offset())] = start_[at(layout_.offset())];
    return finalStage(std::move(x), monitor);
}

Refined FitProblem::finalStage(Values x, FitMonitor& monitor) const
{
    Refined out;
    const LineWidths shape = widthsAt(x, 0);
    FieldGrid grid = gridFor(x, shape);
    for (int round = 0; round < kRangeRounds; ++round) {
        out.solved = solve(x, observed_, grid, shape, userFree_, kFinalIterations, true, monitor);
        if (out.solved.cancelled()) {
            out.cancelled = true;
            return out;
        }
        if (out.solved.failed()) {
            out.error = "The fit failed: " + out.solved.summary.message;
            return out;
        }
        if (gridCovers(grid, x))
            break;
        grid = gridFor(x, widthsAt(x, 0));
    }
    if (out.solved.inside == 0) {
        out.error = "No observed point lies inside the calculated field range at the optimum.";
        return out;
    }
    out.x = std::move(x);
    out.ok = true;
    return out;
}

double FitProblem::screen(const Values& x, const ObservedData& smoothed, double smoothing) const
{
    const LineWidths shape = widthsAt(x, smoothing);
    const FieldGrid grid = gridFor(x, shape);
    const std::size_t g = checked_.rows.size();
    ModelSpectrum m;
    if (!model_.evaluate(std::span<const double>(x.data(), g), shape, grid, checked_.broad, false, m))
        return std::numeric_limits<double>::infinity();
    // Least squares of a * y + b against the model: the best intensity scale and offset.
    const double shift = x[at(layout_.shift())];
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
    if (!(vy > 0) || !(vm > 0) || !(cym > 0))
        return 1;
    // The share of the observed variance that the model leaves unexplained, 1 - r^2: the same
    // whichever spectrum is scaled onto the other, so a model flat over the observed points
    // cannot win by shrinking the observed spectrum.
    return 1 - cym / vy * cym / vm;
}

// ---- The search ----

// Radical inverse of i in base b: the Halton sequence.
double radicalInverse(std::uint64_t i, std::uint64_t base)
{
    double inverse = 0, digit = 1.0 / static_cast<double>(base);
    for (; i > 0; i /= base, digit /= static_cast<double>(base))
        inverse += digit * static_cast<double>(i % base);
    return inverse;
}

constexpr std::uint64_t kPrimes[] = {2,  3,  5,  7,  11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47, 53, 59,
                                     61, 67, 71, 73, 79, 83, 89, 97, 101, 103, 107, 109, 113, 127, 131};

// Rows that give the same spectrum when their couplings are exchanged: same nucleus (2I and
// abundance) and the same count.
bool interchangeable(const FitRow& a, const FitRow& b)
{
    return a.group.spin2 == b.group.spin2 && a.group.abundance == b.group.abundance && a.group.count == b.group.count;
}

// What distinguishes an assignment of couplings to the rows `same`: per row, in order, the
// sorted couplings of the rows interchangeable with it.
std::vector<double> classKey(const std::vector<FitRow>& rows, const std::vector<std::size_t>& same,
                             const std::vector<double>& couplings)
{
    std::vector<double> key;
    for (std::size_t i : same) {
        std::vector<double> values;
        for (std::size_t j : same)
            if (interchangeable(rows[i], rows[j]))
                values.push_back(couplings[j]);
        std::sort(values.begin(), values.end());
        key.insert(key.end(), values.begin(), values.end());
    }
    return key;
}

// Among interchangeable free rows, the fitted couplings in the order of the starting ones, so
// that a fit that found the pattern with two such rows exchanged reports it as the user set it.
void keepTheUsersOrder(const FitProblem& problem, Values& x)
{
    const std::vector<FitRow>& rows = problem.checked().rows;
    std::vector<bool> done(rows.size(), false);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (done[r] || !problem.userFree()[r])
            continue;
        std::vector<std::size_t> members;
        for (std::size_t q = r; q < rows.size(); ++q)
            if (!done[q] && problem.userFree()[q] && interchangeable(rows[r], rows[q])) {
                members.push_back(q);
                done[q] = true;
            }
        std::vector<std::size_t> byStart = members;
        std::stable_sort(byStart.begin(), byStart.end(),
                         [&](std::size_t a, std::size_t b) { return problem.start()[a] < problem.start()[b]; });
        std::vector<double> fitted;
        for (std::size_t q : members)
            fitted.push_back(x[q]);
        std::sort(fitted.begin(), fitted.end());
        for (std::size_t i = 0; i < byStart.size(); ++i)
            x[byStart[i]] = fitted[i];
    }
}

// The assignments of the starting couplings to free rows of the same nucleus (same 2I and
// abundance): every permutation within each such set, at most kMaxAssignments in all.
std::vector<std::vector<double>> assignments(const FitProblem& problem)
{
    const std::vector<FitRow>& rows = problem.checked().rows;
    const std::size_t g = rows.size();
    std::vector<double> base(problem.start().begin(), problem.start().begin() + static_cast<std::ptrdiff_t>(g));
    std::vector<std::vector<double>> result{base};
    std::vector<bool> taken(g, false);
    for (std::size_t r = 0; r < g; ++r) {
        if (taken[r] || !problem.userFree()[r])
            continue;
        std::vector<std::size_t> same;
        for (std::size_t q = r; q < g; ++q)
            if (!taken[q] && problem.userFree()[q] && rows[q].group.spin2 == rows[r].group.spin2 &&
                rows[q].group.abundance == rows[r].group.abundance && rows[q].group.spin2 > 0) {
                same.push_back(q);
                taken[q] = true;
            }
        if (same.size() < 2)
            continue;
        std::vector<std::vector<double>> next;
        for (const std::vector<double>& a : result) {
            std::vector<double> values;
            for (std::size_t q : same)
                values.push_back(a[q]);
            std::sort(values.begin(), values.end());
            // The given order first, then the others.
            std::vector<std::size_t> order(same.size());
            std::iota(order.begin(), order.end(), std::size_t{0});
            next.push_back(a);
            std::vector<std::vector<double>> keys{classKey(rows, same, a)};
            do {
                std::vector<double> b = a;
                for (std::size_t i = 0; i < same.size(); ++i)
                    b[same[i]] = values[order[i]];
                // Rows of the same count are interchangeable: one assignment per distinct spectrum.
                std::vector<double> key = classKey(rows, same, b);
                if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
                    keys.push_back(std::move(key));
                    next.push_back(std::move(b));
                }
            } while (std::next_permutation(order.begin(), order.end()) && next.size() < kMaxAssignments);
        }
        result = std::move(next);
        if (result.size() >= kMaxAssignments) {
            result.resize(kMaxAssignments);
            break;
        }
    }
    return result;
}

// The starts: every assignment as given, then low-discrepancy points around each within
// +-kSearchSpread of every free coupling, rotated by the seed.
std::vector<Values> searchStarts(const FitProblem& problem, std::uint32_t seed)
{
    const std::size_t g = problem.checked().rows.size();
    std::vector<std::size_t> dims;
    for (std::size_t r = 0; r < g; ++r)
        if (problem.userFree()[r] && problem.start()[r] > 0 && problem.checked().rows[r].group.spin2 > 0 &&
            problem.checked().rows[r].group.abundance > 0)
            dims.push_back(r);
    const std::vector<std::vector<double>> bases = assignments(problem);
    std::vector<Values> starts;
    for (const std::vector<double>& b : bases) {
        Values x = problem.start();
        std::copy(b.begin(), b.end(), x.begin());
        starts.push_back(std::move(x));
    }
    if (dims.empty())
        return starts;
    const std::size_t perBase = std::max<std::size_t>(
        4, std::min<std::size_t>(kStartsPerValue * dims.size(), kMaxStarts / bases.size()));
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> rotation(dims.size());
    for (double& r : rotation)
        r = unit(random);
    for (std::size_t i = 1; i <= perBase; ++i)
        for (const std::vector<double>& b : bases) {
            Values x = problem.start();
            std::copy(b.begin(), b.end(), x.begin());
            for (std::size_t d = 0; d < dims.size(); ++d) {
                double u = radicalInverse(i, kPrimes[d % std::size(kPrimes)]) + rotation[d];
                u -= std::floor(u);
                const std::size_t r = dims[d];
                x[r] = std::clamp(b[r] * (1 - kSearchSpread + 2 * kSearchSpread * u), problem.lower()[r],
                                  problem.upper()[r]);
            }
            starts.push_back(std::move(x));
        }
    return starts;
}

// Runs work(i) for i in [0, n) on the calling thread and one helper thread, interleaved; the
// calling thread takes the even indices.
template <class Work>
void onTwoThreads(std::size_t n, Work work)
{
    if (n < 2) {
        for (std::size_t i = 0; i < n; ++i)
            work(i, true);
        return;
    }
    std::thread helper([&] {
        for (std::size_t i = 1; i < n; i += 2)
            work(i, false);
    });
    for (std::size_t i = 0; i < n; i += 2)
        work(i, true);
    helper.join();
}

// The starts whose screened residual is least, no two alike.
std::vector<std::size_t> bestStarts(const std::vector<Values>& starts, const std::vector<double>& scores,
                                    std::size_t couplings)
{
    std::vector<std::size_t> order(starts.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return scores[a] < scores[b]; });
    std::vector<std::size_t> chosen;
    for (std::size_t i : order) {
        if (!std::isfinite(scores[i]) && !chosen.empty())
            break;
        const bool alike = std::any_of(chosen.begin(), chosen.end(), [&](std::size_t c) {
            for (std::size_t r = 0; r < couplings; ++r) {
                const double a = starts[i][r], b = starts[c][r];
                if (std::abs(a - b) > kDistinctShare * std::max({std::abs(a), std::abs(b), 1e-9}))
                    return false;
            }
            return true;
        });
        if (!alike)
            chosen.push_back(i);
        if (chosen.size() == kRefined)
            break;
    }
    return chosen;
}

// ---- Rounding and the checks of the rounded result ----

// The spectrum of the rounded values as Calculate computes it, over a symmetric field range
// that holds every observed point as the overlay places it.
std::optional<Spectrum> sweepSpectrum(const CouplingTable& table, const CalcSettings& settings, double low,
                                      double high, double width)
{
    CouplingTable t = table;
    const RangePassResult range = rangePass(t, settings.xScaleDisp);
    if (range.error || range.ncheck == 0)
        return std::nullopt;
    const double half = std::ceil(std::max({std::abs(low), std::abs(high), 1.0}));
    if (half > kMaxHalfRange)
        return std::nullopt;
    const std::string minText = formatGeneral(-half), maxText = formatGeneral(half);
    CalcSettings s = settings;
    s.no_points = static_cast<int>(std::clamp(std::ceil(2 * half * kPointsPerWidth / std::max(width, kSigmaMin / 2)),
                                              static_cast<double>(settings.no_points),
                                              static_cast<double>(kMaxGridIntervals)));
    LineShapeResult shaped;
    if (s.lineShape.shape == LineShape::Gaussian) {
        const StickResult sticks = stickSpectrum(t, minText, maxText);
        if (sticks.error)
            return std::nullopt;
        shaped = lineShape(sticks.sticks, minText, maxText, s);
    } else {
        const ProjectedStickResult sticks =
            projectedStickSpectrum(t, minText, maxText, s.lineShape.varies() ? s.lineShape.widthVariation.row : 0);
        if (sticks.error)
            return std::nullopt;
        shaped = lineShape(sticks.sticks, minText, maxText, s);
    }
    return shaped.spectrum;
}

bool onBound(double value, double low, double high)
{
    const double tolerance = 1e-6 * std::max({1.0, std::abs(low), std::abs(high)});
    return value <= low + tolerance || value >= high - tolerance;
}

std::string boundText(double value, double low, double high)
{
    return formatGeneral(std::abs(value - low) <= std::abs(value - high) ? low : high);
}

// Rounds the free values to what the controls can hold, writes them into the result and
// checks them with Calculate itself; then judges the result.
std::optional<FitResult> roundAndCheck(const FitProblem& problem, const Refined& best, FitResult& result)
{
    const FitInput& input = problem.input();
    const CheckedInput& checked = problem.checked();
    const FitLayout& layout = problem.layout();
    const Values& x = best.x;
    const std::vector<bool>& userFree = problem.userFree();
    const auto at = [&](int b) { return problem.at(b); };

    result.rmsFitted = std::sqrt(best.solved.sum / best.solved.inside);
    result.table = input.table;
    for (std::size_t r = 0; r < checked.rows.size(); ++r)
        if (userFree[r])
            result.table.setCell(ColCoupling, checked.rows[r].row, couplingText(x[r]));
    result.sigma = userFree[at(layout.sigma())] ? sigmaText(x[at(layout.sigma())]) : input.settings.sigma;
    result.lineShape = input.settings.lineShape;
    if (userFree[at(layout.gamma())])
        result.lineShape.gamma = roundedGamma(x[at(layout.gamma())]);
    if (userFree[at(layout.widthB())])
        result.lineShape.widthVariation.B = roundedWidthVariation(x[at(layout.widthB())]);
    if (userFree[at(layout.widthC())])
        result.lineShape.widthVariation.C = roundedWidthVariation(x[at(layout.widthC())]);
    const double centreFitted = static_cast<double>(problem.centreStart() + x[at(layout.shift())]);
    const Overlay nearest =
        roundedOverlay(input.observed, centreFitted, x[at(layout.scale())], x[at(layout.offset())]);
    result.overlay = input.overlay;
    if (userFree[at(layout.shift())]) {
        result.overlay.obsCenter = nearest.obsCenter;
        result.overlay.fieldFine = nearest.fieldFine;
    }
    if (userFree[at(layout.scale())])
        result.overlay.yScale = nearest.yScale;
    if (userFree[at(layout.offset())])
        result.overlay.yOffset = nearest.yOffset;

    CouplingTable table = result.table;
    CalcSettings settings = input.settings;
    settings.sigma = result.sigma;
    settings.lineShape = result.lineShape;
    Calculator calculator;
    const CalcOutcome outcome = calculator.calculate(table, settings);
    result.messages = outcome.messages;
    if (!calculator.hasSpectrum())
        return failure("Calculate refused the fitted values: " + joined(outcome.messages));
    result.spectrum = calculator.spectrum();

    // The residual over every observed point, from Calculate's lines over the observed sweep.
    const std::optional<OverlayCurve> curve = overlayCurve(input.observed, result.overlay);
    if (!curve)
        return failure("No observed point lies inside the field range of the fitted values.");
    const auto [lowIt, highIt] = std::minmax_element(curve->field.begin(), curve->field.end());
    const LineWidths w = problem.widthsAt(x, 0);
    const double width = w.shape == LineShape::Gaussian ? parseReal(result.sigma).value_or(w.sigma)
                                                        : peakToPeakWidth(w.shape, w.sigma, w.gamma) / 2;
    const std::optional<Spectrum> sweep = sweepSpectrum(result.table, settings, *lowIt, *highIt, width);
    const auto after = overlayResidual(sweep ? *sweep : result.spectrum, input.observed, result.overlay);
    if (!after)
        return failure("No observed point lies inside the field range of the fitted values.");
    result.rmsRounded = after->rms;
    result.pointsUsed = after->points;
    result.pointsObserved = input.observed.nobs();

    // Is it to be trusted?
    result.noise = observedNoise(input.observed) * result.overlay.yScale / 100.0;
    if (result.rmsRounded > kPoorNoiseRatio * result.noise)
        result.poorReasons.push_back("The RMS residual " + formatFixed(result.rmsRounded, 0, 3) + " is more than " +
                                     formatGeneral(kPoorNoiseRatio) + " times the noise of the observed spectrum (" +
                                     formatFixed(result.noise, 0, 3) + ").");
    // The noise test alone passes a model that explains nothing: with the scale raised, the
    // observed noise dwarfs the model, and the residual is the noise itself.
    double mean = 0, spread = 0;
    for (const ObservedPoint& p : input.observed.points())
        mean += p.intensity;
    mean /= input.observed.nobs();
    for (const ObservedPoint& p : input.observed.points())
        spread += (p.intensity - mean) * (p.intensity - mean);
    const double variation = std::sqrt(spread / input.observed.nobs()) * result.overlay.yScale / 100.0;
    if (result.rmsRounded > kPoorExplainedShare * variation)
        result.poorReasons.push_back("The RMS residual " + formatFixed(result.rmsRounded, 0, 3) +
                                     " is more than half the RMS variation of the observed spectrum (" +
                                     formatFixed(variation, 0, 3) + "): the model explains little of it.");
    int freeCount = 0;
    for (std::size_t p = 0; p < checked.parameters.size(); ++p)
        freeCount += checked.chosen[p] ? 1 : 0;
    if (result.pointsUsed < kMinFitPoints)
        result.poorReasons.push_back("Only " + std::to_string(result.pointsUsed) +
                                     " observed points take part; a fit needs at least " +
                                     std::to_string(kMinFitPoints) + ".");
    else if (result.pointsUsed < kMinPointsPerValue * freeCount)
        result.poorReasons.push_back("Only " + std::to_string(result.pointsUsed) + " observed points take part for " +
                                     std::to_string(freeCount) + " free values; a fit needs at least " +
                                     std::to_string(kMinPointsPerValue) + " per value.");
    return std::nullopt;
}

// One FittedValue per parameter: start, continuous optimum, standard error and rounded value;
// and a reason to distrust the result for every free value that ended on its limit.
void listValues(const FitProblem& problem, const Refined& best, FitResult& result)
{
    const FitInput& input = problem.input();
    const CheckedInput& checked = problem.checked();
    const FitLayout& layout = problem.layout();
    const Values& x = best.x;
    const Values& start = problem.start();
    const std::vector<bool>& userFree = problem.userFree();
    std::size_t couplingIndex = 0;
    for (std::size_t p = 0; p < checked.parameters.size(); ++p) {
        const FitParameter& parameter = checked.parameters[p];
        std::size_t b = 0;
        switch (parameter.kind) {
        case FitParameterKind::Coupling:
            b = couplingIndex++;
            break;
        case FitParameterKind::Sigma:
            b = problem.at(layout.sigma());
            break;
        case FitParameterKind::Gamma:
            b = problem.at(layout.gamma());
            break;
        case FitParameterKind::WidthB:
            b = problem.at(layout.widthB());
            break;
        case FitParameterKind::WidthC:
            b = problem.at(layout.widthC());
            break;
        case FitParameterKind::FieldPosition:
            b = problem.at(layout.shift());
            break;
        case FitParameterKind::IntensityScale:
            b = problem.at(layout.scale());
            break;
        case FitParameterKind::IntensityOffset:
            b = problem.at(layout.offset());
            break;
        }
        FittedValue v;
        v.parameter = parameter;
        v.free = checked.chosen[p];
        const bool moved = userFree[b];
        v.start = start[b];
        v.fitted = moved ? x[b] : start[b];
        v.lower = problem.lower()[b];
        v.upper = problem.upper()[b];
        if (moved && !best.solved.standardErrors.empty())
            v.standardError = best.solved.standardErrors[b];
        switch (parameter.kind) {
        case FitParameterKind::Coupling:
            v.text = moved ? couplingText(x[b]) : input.table.cell(ColCoupling, parameter.row);
            v.rounded = moved ? roundedCoupling(x[b]) : start[b];
            break;
        case FitParameterKind::Sigma:
            v.start = checked.sigmaStart;
            v.fitted = moved ? x[b] : checked.sigmaStart;
            v.text = result.sigma;
            v.rounded = parseReal(result.sigma).value_or(v.fitted);
            break;
        case FitParameterKind::Gamma:
            v.rounded = result.lineShape.gamma;
            v.text = formatGeneral(v.rounded);
            break;
        case FitParameterKind::WidthB:
            v.rounded = result.lineShape.widthVariation.B;
            v.text = formatGeneral(v.rounded);
            break;
        case FitParameterKind::WidthC:
            v.rounded = result.lineShape.widthVariation.C;
            v.text = formatGeneral(v.rounded);
            break;
        case FitParameterKind::FieldPosition: {
            v.start = static_cast<double>(problem.centreStart());
            v.fitted = moved ? static_cast<double>(problem.centreStart() + x[b]) : v.start;
            v.lower = static_cast<double>(problem.centreStart() + v.lower);
            v.upper = static_cast<double>(problem.centreStart() + v.upper);
            const ObservedPoint point = *input.observed.point(result.overlay.obsCenter);
            v.rounded = static_cast<double>(static_cast<long double>(result.overlay.fieldFine) + point.field);
            v.text = formatGeneral(v.rounded);
            break;
        }
        case FitParameterKind::IntensityScale:
            v.start = input.overlay.yScale;
            v.rounded = result.overlay.yScale;
            v.text = std::to_string(result.overlay.yScale);
            break;
        case FitParameterKind::IntensityOffset:
            v.start = input.overlay.yOffset;
            v.rounded = result.overlay.yOffset;
            v.text = std::to_string(result.overlay.yOffset);
            break;
        }
        if (moved && onBound(x[b], problem.lower()[b], problem.upper()[b]))
            result.poorReasons.push_back(parameter.label + " ended on the limit " +
                                         boundText(v.fitted, v.lower, v.upper) + " of its control.");
        result.values.push_back(std::move(v));
    }
}

FitParameter parameter(FitParameterKind kind, std::string label, bool free, std::string name)
{
    FitParameter p;
    p.kind = kind;
    p.label = std::move(label);
    p.freeByDefault = free;
    p.name = std::move(name);
    return p;
}

}  // namespace

std::vector<FitParameter> fitParameters(const CouplingTable& table, const LineShapeSettings& shape)
{
    std::vector<FitParameter> list;
    int couplings = 0;
    for (int r = 1; r < table.rowCount(); ++r)
        if (usableRow(table, r)) {
            FitParameter p = parameter(FitParameterKind::Coupling, rowLabel(table, r), true,
                                       "a" + std::to_string(++couplings));
            p.row = r;
            list.push_back(std::move(p));
        }
    const bool lorentzian = shape.shape != LineShape::Gaussian;
    list.push_back(parameter(FitParameterKind::Sigma, "Sigma (G)", shape.shape != LineShape::Lorentzian, "sigma"));
    if (lorentzian)
        list.push_back(parameter(FitParameterKind::Gamma, "Gamma (G)", true, "gamma"));
    if (shape.varies()) {
        list.push_back(parameter(FitParameterKind::WidthB, "Width variation B (G)", true, "width-b"));
        list.push_back(parameter(FitParameterKind::WidthC, "Width variation C (G)", true, "width-c"));
    }
    list.push_back(parameter(FitParameterKind::FieldPosition, "Field position (G)", true, "center"));
    list.push_back(parameter(FitParameterKind::IntensityScale, "Y(obs) scale (%)", true, "scale"));
    list.push_back(parameter(FitParameterKind::IntensityOffset, "Y(obs) offset", false, "offset"));
    return list;
}

std::vector<FitParameter> fitParameters(const CouplingTable& table)
{
    return fitParameters(table, LineShapeSettings{});
}

FitResult fitSpectrum(const FitInput& input, const std::atomic<bool>& cancel, const FitProgressCallback& progress)
{
    CheckedInput checked;
    if (const auto error = checkInput(input, checked))
        return failure(*error);
    if (cancel.load())
        return cancelledResult();
    FitResult result;
    if (const auto error = startingResidual(input, result.rmsBefore))
        return failure(*error);

    std::vector<NucleusGroup> groups;
    for (const FitRow& r : checked.rows)
        groups.push_back(r.group);
    std::optional<SpectrumModel> model = SpectrumModel::build(groups, kMaxFitLines);
    if (!model)
        return failure("The table gives more than " + std::to_string(kMaxFitLines) + " lines, too many for the fit.");
    const FitProblem problem(input, std::move(checked), std::move(*model));
    std::atomic<int> iterations{0};
    FitMonitor monitor(cancel, &progress, iterations);

    // Smoothed spectra of the refining stages, shared by every start.
    const std::vector<double> widths = problem.smoothings();
    std::vector<ObservedData> smoothed(widths.size());
    for (std::size_t s = 0; s < widths.size(); ++s)
        if (!smoothObserved(problem.observed(), widths[s], cancel, smoothed[s]))
            return cancelledResult();

    // The search: every start compared on the most smoothed spectrum.
    std::vector<Values> starts{problem.start()};
    if (!widths.empty())
        starts = searchStarts(problem, input.seed);
    result.starts = static_cast<int>(starts.size());
    std::vector<double> scores(starts.size(), std::numeric_limits<double>::infinity());
    if (starts.size() > 1) {
        std::atomic<bool> stopped{false};
        onTwoThreads(starts.size(), [&](std::size_t i, bool calling) {
            if (stopped.load() || cancel.load()) {
                stopped = true;
                return;
            }
            scores[i] = problem.screen(starts[i], smoothed.front(), widths.front());
            if (calling && (i / 2) % kSearchReportEvery == 0)
                monitor.report(1, std::sqrt(*std::min_element(scores.begin(), scores.end())));
        });
        if (stopped.load() || cancel.load())
            return cancelledResult();
    }
    const std::vector<std::size_t> chosen =
        starts.size() > 1 ? bestStarts(starts, scores, problem.checked().rows.size()) : std::vector<std::size_t>{0};

    // Refining the best starts, half on each thread.
    std::vector<Refined> refined(chosen.size());
    FitMonitor helperMonitor(cancel, nullptr, iterations);
    onTwoThreads(chosen.size(), [&](std::size_t i, bool calling) {
        if (cancel.load()) {
            refined[i].cancelled = true;
            return;
        }
        refined[i] = problem.refine(starts[chosen[i]], smoothed, widths, calling ? monitor : helperMonitor);
    });
    if (cancel.load() ||
        std::any_of(refined.begin(), refined.end(), [](const Refined& r) { return r.cancelled; }))
        return cancelledResult();
    std::size_t best = refined.size();
    for (std::size_t i = 0; i < refined.size(); ++i)
        if (refined[i].ok &&
            (best == refined.size() || refined[i].solved.observedSum < refined[best].solved.observedSum))
            best = i;
    if (best == refined.size())
        return failure(refined.front().error);

    // The final polish of the best, on this thread: its standard errors and last progress.
    monitor.stage = 3;
    Values winner = refined[best].x;
    keepTheUsersOrder(problem, winner);
    Refined polished = problem.finalStage(std::move(winner), monitor);
    if (polished.cancelled)
        return cancelledResult();
    if (!polished.ok)
        return failure(polished.error);
    result.iterations = iterations.load();
    if (auto stop = roundAndCheck(problem, polished, result))
        return std::move(*stop);
    listValues(problem, polished, result);
    return result;
}

}  // namespace velmora
