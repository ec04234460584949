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
#include <optional>
#include <string>
#include <vector>

namespace velmora {

namespace {

// Smallest line width the continuous model may take, gauss: below the smallest rounded sigma,
// and far enough from zero that the line shape stays finite.
constexpr double kMinSigma = 0.02;
// Smoothing of the first stage as a share of the pattern's half-extent (the field of the
// outermost line). Wide enough that lines 15 % out of place still overlap their observed
// counterparts; wider smoothing leaves too little of a derivative spectrum above the noise.
constexpr double kBroadFraction = 0.2;
constexpr int kStageIterations = 50;
constexpr int kFinalIterations = 200;
// The field range follows the rounded couplings; the final stage is solved again (at most this
// many times) when the fitted couplings give a different range from the one it was solved on.
constexpr int kRangeRounds = 3;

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

class FitMonitor final : public ceres::IterationCallback {
public:
    FitMonitor(const std::atomic<bool>& cancel, const FitProgressCallback& progress)
        : cancel_(cancel), progress_(progress)
    {
    }

    ceres::CallbackReturnType operator()(const ceres::IterationSummary& summary) override
    {
        if (cancel_.load())
            return ceres::SOLVER_ABORT;
        if (summary.iteration > 0)
            ++iterations;
        if (progress_ && cost) {
            const int inside = std::max(1, cost->lastInside());
            progress_(FitProgress{stage, stages, iterations, std::sqrt(2 * summary.cost / inside)});
        }
        return ceres::SOLVER_CONTINUE;
    }

    int stage = 1;
    int stages = 1;
    int iterations = 0;
    const OverlayCost* cost = nullptr;

private:
    const std::atomic<bool>& cancel_;
    const FitProgressCallback& progress_;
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
};

// Input checks, in the order a user would fix them; the reason when the fit cannot start.
std::optional<std::string> checkInput(const FitInput& input, CheckedInput& checked)
{
    checked.parameters = fitParameters(input.table);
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

// The value of every block with its bounds and the user's choice.
struct Blocks {
    std::vector<double> x, lower, upper;
    std::vector<bool> userFree;
    std::vector<double> start;  // x before the first stage
};

// Everything one fit keeps between its stages.
class FitRun {
public:
    FitRun(const FitInput& input, CheckedInput checked, SpectrumModel model, const std::atomic<bool>& cancel,
           const FitProgressCallback& progress)
        : input_(input), checked_(std::move(checked)), model_(std::move(model)),
          centreStart_(static_cast<long double>(input.overlay.fieldFine) + checked_.centrePoint.field), cancel_(cancel),
          monitor_(cancel, progress)
    {
        layout_.couplings = static_cast<int>(checked_.rows.size());
        readObserved();
        setStartAndBounds();
    }

    std::optional<FitResult> smoothedStages();
    std::optional<FitResult> lastStage();
    std::optional<FitResult> roundAndCheck(FitResult& result) const;
    void listValues(FitResult& result) const;

private:
    struct Solve {
        ceres::Solver::Summary summary;
        std::vector<std::optional<double>> standardErrors;  // per block, final stage only
        double sum = 0;
        int inside = 0;
    };

    void readObserved();
    void setStartAndBounds();
    std::optional<FieldGrid> gridFor(std::string& error) const;
    Solve solve(const ObservedData& data, const FieldGrid& grid, const std::vector<bool>& freeBlock, int maxIterations,
                bool withErrors);
    std::optional<FitResult> solverFailure(const Solve& solved) const;
    std::vector<std::optional<double>> errorsAt(const OverlayCost& cost, const std::vector<double*>& blocks,
                                                const std::vector<bool>& freeBlock, const Solve& solved) const;

    std::size_t at(int block) const { return static_cast<std::size_t>(block); }

    const FitInput& input_;
    CheckedInput checked_;
    SpectrumModel model_;
    const long double centreStart_;  // field of the starting centre in the observed scale
    const std::atomic<bool>& cancel_;
    FitMonitor monitor_;
    FitLayout layout_;
    ObservedData observed_;
    double fieldLow_ = 0, fieldHigh_ = 0;  // observed field range
    double sigma0_ = 0;                    // the starting sigma, at least kMinSigma
    Blocks blocks_;
    Solve solved_;  // the last stage's solution
};

void FitRun::readObserved()
{
    fieldLow_ = std::numeric_limits<double>::infinity();
    fieldHigh_ = -fieldLow_;
    for (const ObservedPoint& p : input_.observed.points()) {
        observed_.relativeField.push_back(static_cast<double>(p.field - centreStart_));
        observed_.intensity.push_back(p.intensity);
        fieldLow_ = std::min(fieldLow_, p.field);
        fieldHigh_ = std::max(fieldHigh_, p.field);
    }
}

void FitRun::setStartAndBounds()
{
    const std::size_t g = checked_.rows.size();
    std::vector<double>& x = blocks_.x;
    std::vector<double>& lower = blocks_.lower;
    std::vector<double>& upper = blocks_.upper;
    x.resize(at(layout_.size()));
    lower.resize(x.size());
    upper.resize(x.size());
    blocks_.userFree.resize(x.size());
    for (std::size_t r = 0; r < g; ++r) {
        x[r] = checked_.rows[r].coupling;
        lower[r] = 0;
        upper[r] = kMaxHalfRange;
    }
    const std::size_t sigmaAt = at(layout_.sigma()), shiftAt = at(layout_.shift());
    const std::size_t scaleAt = at(layout_.scale()), offsetAt = at(layout_.offset());
    sigma0_ = std::max(checked_.sigmaStart, kMinSigma);
    x[sigmaAt] = sigma0_;
    lower[sigmaAt] = kMinSigma;
    upper[sigmaAt] = kMaxHalfRange;
    x[shiftAt] = 0;
    // Any centre the overlay controls can reach, and the start even when typed beyond them.
    lower[shiftAt] = std::min(0.0, static_cast<double>(fieldLow_ + kFieldFineMin - centreStart_));
    upper[shiftAt] = std::max(0.0, static_cast<double>(fieldHigh_ + kFieldFineMax - centreStart_));
    x[scaleAt] = std::clamp<double>(input_.overlay.yScale, kYScaleMin, kYScaleMax);
    lower[scaleAt] = kYScaleMin;
    upper[scaleAt] = kYScaleMax;
    x[offsetAt] = std::clamp<double>(input_.overlay.yOffset, kYOffsetMin, kYOffsetMax);
    lower[offsetAt] = kYOffsetMin;
    upper[offsetAt] = kYOffsetMax;
    for (std::size_t b = 0; b < x.size(); ++b)
        blocks_.userFree[b] = checked_.chosen[b];
    blocks_.start = x;
}

// The output grid Calculate would use for the current couplings (rounded where free), or an
// error when the range cannot be set.
std::optional<FieldGrid> FitRun::gridFor(std::string& error) const
{
    CouplingTable table = input_.table;
    for (std::size_t r = 0; r < checked_.rows.size(); ++r)
        if (blocks_.userFree[r])
            table.setCell(ColCoupling, checked_.rows[r].row, couplingText(blocks_.x[r]));
    const RangePassResult range = rangePass(table, input_.settings.xScaleDisp);
    if (range.error || !range.gauss_min || !range.gauss_max) {
        error = range.error.value_or(kNoCouplingMessage);
        return std::nullopt;
    }
    const double low = parseReal(*range.gauss_min).value_or(0);
    const double high = parseReal(*range.gauss_max).value_or(0);
    const double width = static_cast<double>(static_cast<long double>(high) - low);
    if (!(width > 0) || width / 2 > kMaxHalfRange) {
        error = "The couplings need a field range wider than " + formatGeneral(kMaxHalfRange) +
                " G on either side of the centre.";
        return std::nullopt;
    }
    return FieldGrid{low, width, input_.settings.no_points};
}

FitRun::Solve FitRun::solve(const ObservedData& data, const FieldGrid& grid, const std::vector<bool>& freeBlock,
                            int maxIterations, bool withErrors)
{
    const OverlayCost cost(model_, grid, checked_.broad, data);
    CeresOverlayCost solverCost(cost);
    ceres::Problem::Options problemOptions;
    problemOptions.cost_function_ownership = ceres::DO_NOT_TAKE_OWNERSHIP;
    ceres::Problem problem(problemOptions);
    std::vector<double*> blocks;
    for (double& v : blocks_.x)
        blocks.push_back(&v);
    problem.AddResidualBlock(&solverCost, nullptr, blocks);
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        problem.SetParameterLowerBound(blocks[b], 0, blocks_.lower[b]);
        problem.SetParameterUpperBound(blocks[b], 0, blocks_.upper[b]);
        if (!freeBlock[b])
            problem.SetParameterBlockConstant(blocks[b]);
    }

    ceres::Solver::Options options;
    options.linear_solver_type = ceres::DENSE_QR;
    options.max_num_iterations = maxIterations;
    options.num_threads = 1;
    options.logging_type = ceres::SILENT;
    options.minimizer_progress_to_stdout = false;
    options.callbacks.push_back(&monitor_);
    monitor_.cost = &cost;

    Solve result;
    ceres::Solve(options, &problem, &result.summary);
    monitor_.cost = nullptr;
    if (result.summary.termination_type == ceres::USER_FAILURE || result.summary.termination_type == ceres::FAILURE)
        return result;

    std::vector<double> residuals(data.intensity.size());
    if (!cost.evaluate(blocks.data(), residuals.data(), nullptr)) {
        result.summary.termination_type = ceres::FAILURE;
        result.summary.message = "the spectrum has no value above zero at the optimum";
        return result;
    }
    result.sum = cost.lastSum();
    result.inside = cost.lastInside();
    if (withErrors)
        result.standardErrors = errorsAt(cost, blocks, freeBlock, result);
    return result;
}

// The standard errors of the free values at the optimum.
std::vector<std::optional<double>> FitRun::errorsAt(const OverlayCost& cost, const std::vector<double*>& blocks,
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
    return standardErrors(columns, solved.sum, solved.inside);
}

// The result to return when the solver stopped on a cancel or a failure.
std::optional<FitResult> FitRun::solverFailure(const Solve& solved) const
{
    if (solved.summary.termination_type == ceres::USER_FAILURE)
        return cancelledResult();
    if (solved.summary.termination_type == ceres::FAILURE)
        return failure("The fit failed: " + solved.summary.message);
    return std::nullopt;
}

// Broad stages: the observed spectrum is smoothed and the model lines broadened to match, so
// that the objective has one valley even when the couplings start 15 % off; each stage halves
// the smoothing until it is below the starting sigma. They move the line positions (free
// couplings and the centre) and let the intensity scale follow the smoothing.
std::optional<FitResult> FitRun::smoothedStages()
{
    const std::size_t g = checked_.rows.size();
    const std::size_t sigmaAt = at(layout_.sigma()), shiftAt = at(layout_.shift());
    std::vector<double>& x = blocks_.x;
    std::vector<bool> positionFree(x.size(), false);
    for (std::size_t b = 0; b < g; ++b)
        positionFree[b] = blocks_.userFree[b];
    positionFree[shiftAt] = blocks_.userFree[shiftAt];
    const bool anyPosition = std::find(positionFree.begin(), positionFree.end(), true) != positionFree.end();
    std::vector<double> smoothings;
    if (anyPosition) {
        double extent = 0;
        for (const FitRow& r : checked_.rows)
            extent += r.group.spin2 / 2.0 * r.group.count * r.coupling;
        for (double w = kBroadFraction * extent; w > sigma0_; w /= 2)
            smoothings.push_back(w);
    }
    monitor_.stages = static_cast<int>(smoothings.size()) + 1;

    std::string rangeError;
    for (std::size_t s = 0; s < smoothings.size(); ++s) {
        if (cancel_.load())
            return cancelledResult();
        monitor_.stage = static_cast<int>(s) + 1;
        const std::optional<FieldGrid> grid = gridFor(rangeError);
        if (!grid)
            return failure(rangeError);
        x[sigmaAt] = std::hypot(sigma0_, smoothings[s]);
        // A coupling smaller than the line width only broadens the lines; fitted that early it
        // tends to fall to 0, where the symmetric splitting leaves it no slope to climb back.
        std::vector<bool> stageFree = positionFree;
        for (std::size_t r = 0; r < g; ++r)
            stageFree[r] = positionFree[r] && x[r] > x[sigmaAt];
        if (std::find(stageFree.begin(), stageFree.end(), true) == stageFree.end())
            continue;
        stageFree[at(layout_.scale())] = true;
        stageFree[at(layout_.offset())] = true;
        ObservedData smoothed;
        if (!smoothObserved(observed_, smoothings[s], cancel_, smoothed))
            return cancelledResult();
        const Solve solved = solve(smoothed, *grid, stageFree, kStageIterations, false);
        if (auto stop = solverFailure(solved))
            return stop;
    }
    return std::nullopt;
}

// Final stage at the starting sigma with every chosen value free, solved again whenever the
// fitted couplings move the field range.
std::optional<FitResult> FitRun::lastStage()
{
    std::vector<double>& x = blocks_.x;
    x[at(layout_.sigma())] = sigma0_;
    x[at(layout_.scale())] = blocks_.start[at(layout_.scale())];
    x[at(layout_.offset())] = blocks_.start[at(layout_.offset())];
    monitor_.stage = monitor_.stages;
    std::string rangeError;
    std::optional<FieldGrid> grid = gridFor(rangeError);
    if (!grid)
        return failure(rangeError);
    for (int round = 0; round < kRangeRounds; ++round) {
        if (cancel_.load())
            return cancelledResult();
        solved_ = solve(observed_, *grid, blocks_.userFree, kFinalIterations, true);
        if (auto stop = solverFailure(solved_))
            return stop;
        const std::optional<FieldGrid> next = gridFor(rangeError);
        if (!next)
            return failure(rangeError);
        if (next->gaussMin == grid->gaussMin && next->range == grid->range)
            break;
        grid = next;
    }
    if (solved_.inside == 0)
        return failure("No observed point lies inside the calculated field range at the optimum.");
    return std::nullopt;
}

// Rounds the free values to what the controls can hold, writes them into the result and
// checks them with Calculate itself.
std::optional<FitResult> FitRun::roundAndCheck(FitResult& result) const
{
    const std::vector<double>& x = blocks_.x;
    const std::vector<bool>& userFree = blocks_.userFree;
    result.rmsFitted = std::sqrt(solved_.sum / solved_.inside);
    result.iterations = monitor_.iterations;
    result.table = input_.table;
    for (std::size_t r = 0; r < checked_.rows.size(); ++r)
        if (userFree[r])
            result.table.setCell(ColCoupling, checked_.rows[r].row, couplingText(x[r]));
    const std::size_t sigmaAt = at(layout_.sigma()), shiftAt = at(layout_.shift());
    const std::size_t scaleAt = at(layout_.scale()), offsetAt = at(layout_.offset());
    result.sigma = userFree[sigmaAt] ? sigmaText(x[sigmaAt]) : input_.settings.sigma;
    const double centreFitted = static_cast<double>(centreStart_ + x[shiftAt]);
    const Overlay nearest = roundedOverlay(input_.observed, centreFitted, x[scaleAt], x[offsetAt]);
    result.overlay = input_.overlay;
    if (userFree[shiftAt]) {
        result.overlay.obsCenter = nearest.obsCenter;
        result.overlay.fieldFine = nearest.fieldFine;
    }
    if (userFree[scaleAt])
        result.overlay.yScale = nearest.yScale;
    if (userFree[offsetAt])
        result.overlay.yOffset = nearest.yOffset;

    CouplingTable table = result.table;
    CalcSettings settings = input_.settings;
    settings.sigma = result.sigma;
    Calculator calculator;
    const CalcOutcome outcome = calculator.calculate(table, settings);
    result.messages = outcome.messages;
    if (!calculator.hasSpectrum())
        return failure("Calculate refused the fitted values: " + joined(outcome.messages));
    const auto after = overlayResidual(calculator.spectrum(), input_.observed, result.overlay);
    if (!after)
        return failure("No observed point lies inside the field range of the fitted values.");
    result.rmsRounded = after->rms;
    result.pointsUsed = after->points;
    result.spectrum = calculator.spectrum();
    return std::nullopt;
}

// One FittedValue per parameter: start, continuous optimum, standard error and rounded value.
void FitRun::listValues(FitResult& result) const
{
    const std::vector<double>& x = blocks_.x;
    const std::vector<double>& start = blocks_.start;
    const double sigmaStart = checked_.sigmaStart;
    for (std::size_t b = 0; b < checked_.parameters.size(); ++b) {
        const FitParameter& parameter = checked_.parameters[b];
        FittedValue v;
        v.parameter = parameter;
        v.free = blocks_.userFree[b];
        v.start = start[b];
        v.fitted = v.free ? x[b] : start[b];
        if (v.free && !solved_.standardErrors.empty())
            v.standardError = solved_.standardErrors[b];
        switch (parameter.kind) {
        case FitParameterKind::Coupling:
            v.text = v.free ? couplingText(x[b]) : input_.table.cell(ColCoupling, parameter.row);
            v.rounded = v.free ? roundedCoupling(x[b]) : start[b];
            break;
        case FitParameterKind::Sigma:
            v.start = sigmaStart;
            v.fitted = v.free ? x[b] : sigmaStart;
            v.text = result.sigma;
            v.rounded = parseReal(result.sigma).value_or(v.fitted);
            break;
        case FitParameterKind::FieldPosition: {
            v.start = static_cast<double>(centreStart_);
            v.fitted = v.free ? static_cast<double>(centreStart_ + x[b]) : v.start;
            const ObservedPoint p = *input_.observed.point(result.overlay.obsCenter);
            v.rounded = static_cast<double>(static_cast<long double>(result.overlay.fieldFine) + p.field);
            v.text = formatGeneral(v.rounded);
            break;
        }
        case FitParameterKind::IntensityScale:
            v.start = input_.overlay.yScale;
            v.rounded = result.overlay.yScale;
            v.text = std::to_string(result.overlay.yScale);
            break;
        case FitParameterKind::IntensityOffset:
            v.start = input_.overlay.yOffset;
            v.rounded = result.overlay.yOffset;
            v.text = std::to_string(result.overlay.yOffset);
            break;
        }
        result.values.push_back(std::move(v));
    }
}

}  // namespace

std::vector<FitParameter> fitParameters(const CouplingTable& table)
{
    std::vector<FitParameter> list;
    for (int r = 1; r < table.rowCount(); ++r)
        if (usableRow(table, r))
            list.push_back({FitParameterKind::Coupling, r, rowLabel(table, r), true});
    list.push_back({FitParameterKind::Sigma, 0, "Sigma (G)", true});
    list.push_back({FitParameterKind::FieldPosition, 0, "Field position (G)", false});
    list.push_back({FitParameterKind::IntensityScale, 0, "Y(obs) scale (%)", false});
    list.push_back({FitParameterKind::IntensityOffset, 0, "Y(obs) offset", false});
    return list;
}

FitResult fitSpectrum(const FitInput& input, const std::atomic<bool>& cancel, const FitProgressCallback& progress)
{
    CheckedInput checked;
    if (const auto error = checkInput(input, checked))
        return failure(*error);
    FitResult result;
    if (const auto error = startingResidual(input, result.rmsBefore))
        return failure(*error);

    std::vector<NucleusGroup> groups;
    for (const FitRow& r : checked.rows)
        groups.push_back(r.group);
    std::optional<SpectrumModel> model = SpectrumModel::build(groups, kMaxFitLines);
    if (!model)
        return failure("The table gives more than " + std::to_string(kMaxFitLines) + " lines, too many for the fit.");

    FitRun run(input, std::move(checked), std::move(*model), cancel, progress);
    if (auto stop = run.smoothedStages())
        return std::move(*stop);
    if (auto stop = run.lastStage())
        return std::move(*stop);
    if (auto stop = run.roundAndCheck(result))
        return std::move(*stop);
    run.listValues(result);
    return result;
}

}  // namespace velmora
