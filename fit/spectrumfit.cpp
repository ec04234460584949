#include "fit/spectrumfit.h"

#include "fit/fitrounding.h"
#include "engine/numtext.h"
#include "fit/overlayresidual.h"
#include "fit/spectrummodel.h"

#include <Eigen/Dense>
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
// The smoothing of a stage reaches this many widths on either side.
constexpr double kSmoothingReach = 4.0;
constexpr int kStageIterations = 50;
constexpr int kFinalIterations = 200;
// The field range follows the rounded couplings; the final stage is solved again (at most this
// many times) when the fitted couplings give a different range from the one it was solved on.
constexpr int kRangeRounds = 3;
// Smallest ratio of the least to the largest singular value of the scaled Jacobian for which
// standard errors are given.
constexpr double kMinSeparability = 1e-8;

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

// The observed points relative to the starting centre, and their intensities as held.
struct ObservedData {
    std::vector<double> relativeField;  // x_obs[k] - (Field_Fine + x_obs[Obs_Center]), gauss
    std::vector<double> intensity;      // y_obs[k]
};

// Parameter blocks: the couplings (one per usable row), sigma, the shift of the centre from
// its start (gauss), Y_scale and Y_offset. Each is a block of one value so that any of them
// can be held constant.
struct Layout {
    int couplings = 0;
    int sigma() const { return couplings; }
    int shift() const { return couplings + 1; }
    int scale() const { return couplings + 2; }
    int offset() const { return couplings + 3; }
    int size() const { return couplings + 4; }
};

class OverlayCost final : public ceres::CostFunction {
public:
    OverlayCost(const SpectrumModel& model, const FieldGrid& grid, const BroadComponent& broad,
                const ObservedData& observed)
        : model_(model), grid_(grid), broad_(broad), observed_(observed)
    {
        layout_.couplings = model.groupCount();
        set_num_residuals(static_cast<int>(observed.intensity.size()));
        mutable_parameter_block_sizes()->assign(static_cast<std::size_t>(layout_.size()), 1);
    }

    bool Evaluate(double const* const* parameters, double* residuals,
                  double** jacobians) const override
    {
        const std::size_t g = static_cast<std::size_t>(layout_.couplings);
        std::vector<double> couplings(g);
        for (std::size_t r = 0; r < g; ++r)
            couplings[r] = parameters[r][0];
        const double sigma = parameters[layout_.sigma()][0];
        const double shift = parameters[layout_.shift()][0];
        const double scale = parameters[layout_.scale()][0];
        const double offset = parameters[layout_.offset()][0];

        bool modelDerivatives = false;
        if (jacobians)
            for (std::size_t p = 0; p <= g; ++p)
                modelDerivatives = modelDerivatives || jacobians[p] != nullptr;
        ModelSpectrum m;
        if (!model_.evaluate(couplings, sigma, grid_, broad_, modelDerivatives, m))
            return false;

        const std::size_t params = static_cast<std::size_t>(m.parameterCount);
        const std::size_t blocks = static_cast<std::size_t>(layout_.size());
        int inside = 0;
        double sum = 0;
        for (std::size_t k = 0; k < observed_.intensity.size(); ++k) {
            const std::optional<GridBracket> at = bracketOf(m.field, observed_.relativeField[k] - shift);
            if (!at) {
                residuals[k] = 0;
                if (jacobians)
                    for (std::size_t b = 0; b < blocks; ++b)
                        if (jacobians[b])
                            jacobians[b][k] = 0;
                continue;
            }
            const double y = observed_.intensity[k];
            residuals[k] = scale * y / 100 + offset - interpolated(m.value, *at);
            sum += residuals[k] * residuals[k];
            ++inside;
            if (!jacobians)
                continue;
            const std::size_t j = at->index;
            const double t = at->fraction;
            for (std::size_t p = 0; p < params; ++p)
                if (jacobians[p])
                    jacobians[p][k] = -((1 - t) * m.derivative[j * params + p] +
                                        t * m.derivative[(j + 1) * params + p]);
            if (double* d = jacobians[layout_.shift()])
                d[k] = (m.value[j + 1] - m.value[j]) / (m.field[j + 1] - m.field[j]);
            if (double* d = jacobians[layout_.scale()])
                d[k] = y / 100;
            if (double* d = jacobians[layout_.offset()])
                d[k] = 1;
        }
        lastInside_ = inside;
        lastSum_ = sum;
        return true;
    }

    // Observed points inside the field range and their sum of squares at the last evaluation.
    int lastInside() const { return lastInside_; }
    double lastSum() const { return lastSum_; }

private:
    const SpectrumModel& model_;
    FieldGrid grid_;
    BroadComponent broad_;
    const ObservedData& observed_;
    Layout layout_;
    mutable int lastInside_ = 0;
    mutable double lastSum_ = 0;
};

class FitMonitor final : public ceres::IterationCallback {
public:
    FitMonitor(const std::atomic<bool>& cancel, const FitProgressCallback& progress)
        : cancel_(cancel), progress_(progress) {}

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

// Everything one fit keeps between its stages.
class FitRun {
public:
    FitRun(const FitInput& input, std::vector<FitRow> rows, SpectrumModel model,
           ObservedData observed, BroadComponent broad, const std::atomic<bool>& cancel,
           const FitProgressCallback& progress)
        : input_(input), rows_(std::move(rows)), model_(std::move(model)),
          observed_(std::move(observed)), broad_(broad), monitor_(cancel, progress)
    {
        layout_.couplings = static_cast<int>(rows_.size());
    }

    const Layout& layout() const { return layout_; }
    FitMonitor& monitor() { return monitor_; }

    // The output grid Calculate would use for these couplings (rounded where free), or an
    // error when the range cannot be set.
    std::optional<FieldGrid> gridFor(const std::vector<double>& x, const std::vector<bool>& freeBlock,
                                     std::string& error) const
    {
        CouplingTable table = input_.table;
        for (std::size_t r = 0; r < rows_.size(); ++r)
            if (freeBlock[r])
                table.setCell(ColCoupling, rows_[r].row, couplingText(x[r]));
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

    struct Solve {
        ceres::Solver::Summary summary;
        std::vector<std::optional<double>> standardErrors;  // per block, final stage only
        double sum = 0;
        int inside = 0;
    };

    const ObservedData& observed() const { return observed_; }

    // The observed intensities about their mean (the baseline of a derivative spectrum),
    // smoothed with a Gaussian of the given width (gauss) as if the spectrum were zero beyond
    // the observed points, and scaled back to the observed height: the observed lines then have
    // the width of the broadened model lines of a stage.
    ObservedData smoothed(double width) const
    {
        const std::vector<double>& field = observed_.relativeField;
        const std::vector<double>& y = observed_.intensity;
        double mean = 0;
        for (double v : y)
            mean += v;
        mean /= static_cast<double>(y.size());
        std::vector<std::size_t> order(field.size());
        for (std::size_t k = 0; k < order.size(); ++k)
            order[k] = k;
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return field[a] < field[b]; });

        ObservedData out = observed_;
        const double reach = kSmoothingReach * width;
        double before = 0, after = 0;
        std::size_t first = 0;
        for (std::size_t i = 0; i < order.size(); ++i) {
            const double centre = field[order[i]];
            while (field[order[first]] < centre - reach)
                ++first;
            double sum = 0;
            for (std::size_t j = first; j < order.size() && field[order[j]] <= centre + reach; ++j) {
                const double u = (field[order[j]] - centre) / width;
                sum += std::exp(-0.5 * u * u) * (y[order[j]] - mean);
            }
            out.intensity[order[i]] = sum;
            before = std::max(before, std::abs(y[order[i]] - mean));
            after = std::max(after, std::abs(sum));
        }
        if (after > 0)
            for (double& v : out.intensity)
                v *= before / after;
        return out;
    }

    Solve solve(const ObservedData& data, const FieldGrid& grid, std::vector<double>& x,
                const std::vector<bool>& freeBlock, const std::vector<double>& lower,
                const std::vector<double>& upper, int maxIterations, bool withErrors)
    {
        OverlayCost cost(model_, grid, broad_, data);
        ceres::Problem::Options problemOptions;
        problemOptions.cost_function_ownership = ceres::DO_NOT_TAKE_OWNERSHIP;
        ceres::Problem problem(problemOptions);
        std::vector<double*> blocks;
        for (double& v : x)
            blocks.push_back(&v);
        problem.AddResidualBlock(&cost, nullptr, blocks);
        for (std::size_t b = 0; b < x.size(); ++b) {
            problem.SetParameterLowerBound(blocks[b], 0, lower[b]);
            problem.SetParameterUpperBound(blocks[b], 0, upper[b]);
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
        if (result.summary.termination_type == ceres::USER_FAILURE ||
            result.summary.termination_type == ceres::FAILURE)
            return result;

        std::vector<double> residuals(data.intensity.size());
        const double* const* parameters = blocks.data();
        if (!cost.Evaluate(parameters, residuals.data(), nullptr)) {
            result.summary.termination_type = ceres::FAILURE;
            result.summary.message = "the spectrum has no value above zero at the optimum";
            return result;
        }
        result.sum = cost.lastSum();
        result.inside = cost.lastInside();

        if (withErrors)
            result.standardErrors = standardErrors(cost, blocks, freeBlock, result);
        return result;
    }

private:
    // Standard errors from the Jacobian J of the free values at the optimum: the diagonal of
    // s^2 (J^T J)^-1, s^2 the residual variance. A value the spectrum does not depend on gets
    // none; when the others are not separable from each other, none of them gets one.
    std::vector<std::optional<double>> standardErrors(const OverlayCost& cost,
                                                      const std::vector<double*>& blocks,
                                                      const std::vector<bool>& freeBlock,
                                                      const Solve& solved) const
    {
        std::vector<std::optional<double>> errors(blocks.size());
        const auto n = static_cast<Eigen::Index>(cost.num_residuals());
        std::vector<Eigen::VectorXd> columns(blocks.size());
        std::vector<double*> jacobians(blocks.size(), nullptr);
        for (std::size_t b = 0; b < blocks.size(); ++b)
            if (freeBlock[b]) {
                columns[b].resize(n);
                jacobians[b] = columns[b].data();
            }
        std::vector<double> residuals(static_cast<std::size_t>(n));
        if (!cost.Evaluate(blocks.data(), residuals.data(), jacobians.data()))
            return errors;

        std::vector<std::size_t> used;  // free values the spectrum depends on
        for (std::size_t b = 0; b < blocks.size(); ++b)
            if (freeBlock[b] && columns[b].squaredNorm() > 0)
                used.push_back(b);
        const auto p = static_cast<Eigen::Index>(used.size());
        const int degrees = solved.inside - static_cast<int>(p);
        if (p == 0 || degrees <= 0)
            return errors;
        Eigen::MatrixXd j(n, p);
        for (Eigen::Index c = 0; c < p; ++c)
            j.col(c) = columns[used[static_cast<std::size_t>(c)]];
        // Columns scaled to unit length, so that the condition number speaks of the values'
        // separability and not of their units.
        const Eigen::VectorXd norms = j.colwise().norm().transpose();
        const Eigen::MatrixXd scaled = j * norms.cwiseInverse().asDiagonal();
        const Eigen::JacobiSVD<Eigen::MatrixXd> svd(scaled, Eigen::ComputeThinV);
        const Eigen::VectorXd& singular = svd.singularValues();
        if (!(singular(p - 1) > kMinSeparability * singular(0)))
            return errors;
        const Eigen::MatrixXd v = svd.matrixV() * singular.cwiseInverse().asDiagonal();
        const double variance = solved.sum / degrees;
        for (Eigen::Index c = 0; c < p; ++c)
            errors[used[static_cast<std::size_t>(c)]] = std::sqrt(v.row(c).squaredNorm() * variance) / norms(c);
        return errors;
    }

    const FitInput& input_;
    std::vector<FitRow> rows_;
    SpectrumModel model_;
    ObservedData observed_;
    BroadComponent broad_;
    FitMonitor monitor_;
    Layout layout_;
};

FitResult failure(std::string message, bool cancelled = false)
{
    FitResult r;
    r.error = std::move(message);
    r.cancelled = cancelled;
    return r;
}

FitResult cancelledResult() { return failure("The fit was cancelled.", true); }

std::string joined(const std::vector<std::string>& messages)
{
    std::string text;
    for (const std::string& m : messages)
        text += (text.empty() ? "" : " ") + m;
    return text;
}

} // namespace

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

FitResult fitSpectrum(const FitInput& input, const std::atomic<bool>& cancel,
                      const FitProgressCallback& progress)
{
    // Input checks, in the order a user would fix them.
    const std::vector<FitParameter> parameters = fitParameters(input.table);
    std::vector<bool> chosen = input.free;
    if (chosen.empty())
        for (const FitParameter& p : parameters)
            chosen.push_back(p.freeByDefault);
    if (chosen.size() != parameters.size())
        return failure("The fit was given " + std::to_string(chosen.size()) + " choices for " +
                       std::to_string(parameters.size()) + " parameters.");
    if (input.observed.nobs() < 2)
        return failure("No observed spectrum is loaded.");
    const std::optional<ObservedPoint> centrePoint = input.observed.point(input.overlay.obsCenter);
    if (!centrePoint)
        return failure("The centre point " + std::to_string(input.overlay.obsCenter) +
                       " is not one of the observed points.");
    std::vector<FitRow> rows;
    if (const auto error = readRows(input.table, rows))
        return failure(*error);
    if (rows.empty())
        return failure(kNoCouplingMessage);
    if (std::none_of(chosen.begin(), chosen.end(), [](bool b) { return b; }))
        return failure("Nothing to fit: every parameter is fixed.");
    const std::optional<double> sigmaStart = parseReal(input.settings.sigma);
    if (!sigmaStart || !(*sigmaStart > 0))
        return failure("'" + input.settings.sigma + "' is not a valid line width.");
    BroadComponent broad;
    if (input.settings.broad) {
        const auto sigma2 = parseReal(input.settings.sigma2);
        const auto weight = parseReal(input.settings.yFactor);
        if (!sigma2 || !(*sigma2 > 0) || !weight)
            return failure("The broad component's settings are not valid numbers.");
        broad = BroadComponent{true, *sigma2, *weight};
    }

    FitResult result;
    {
        // The starting point as Calculate draws it.
        CouplingTable table = input.table;
        Calculator calculator;
        const CalcOutcome outcome = calculator.calculate(table, input.settings);
        if (!calculator.hasSpectrum())
            return failure(joined(outcome.messages));
        const auto before = overlayResidual(calculator.spectrum(), input.observed, input.overlay);
        if (!before)
            return failure("No observed point lies inside the calculated field range.");
        result.rmsBefore = before->rms;
    }

    std::vector<NucleusGroup> groups;
    for (const FitRow& r : rows)
        groups.push_back(r.group);
    std::optional<SpectrumModel> model = SpectrumModel::build(groups, kMaxFitLines);
    if (!model)
        return failure("The table gives more than " + std::to_string(kMaxFitLines) +
                       " lines, too many for the fit.");

    const long double centreStart = static_cast<long double>(input.overlay.fieldFine) + centrePoint->field;
    ObservedData observed;
    double fieldLow = std::numeric_limits<double>::infinity();
    double fieldHigh = -fieldLow;
    for (const ObservedPoint& p : input.observed.points()) {
        observed.relativeField.push_back(static_cast<double>(p.field - centreStart));
        observed.intensity.push_back(p.intensity);
        fieldLow = std::min(fieldLow, p.field);
        fieldHigh = std::max(fieldHigh, p.field);
    }

    FitRun run(input, rows, std::move(*model), std::move(observed), broad, cancel, progress);
    const Layout& layout = run.layout();
    const std::size_t g = rows.size();

    // Start, bounds and user's choice per block.
    std::vector<double> x(static_cast<std::size_t>(layout.size()));
    std::vector<double> lower(x.size()), upper(x.size());
    std::vector<bool> userFree(x.size());
    for (std::size_t r = 0; r < g; ++r) {
        x[r] = rows[r].coupling;
        lower[r] = 0;
        upper[r] = kMaxHalfRange;
        userFree[r] = chosen[r];
    }
    const auto sigmaAt = static_cast<std::size_t>(layout.sigma());
    const auto shiftAt = static_cast<std::size_t>(layout.shift());
    const auto scaleAt = static_cast<std::size_t>(layout.scale());
    const auto offsetAt = static_cast<std::size_t>(layout.offset());
    const double sigma0 = std::max(*sigmaStart, kMinSigma);
    x[sigmaAt] = sigma0;
    lower[sigmaAt] = kMinSigma;
    upper[sigmaAt] = kMaxHalfRange;
    x[shiftAt] = 0;
    // Any centre the overlay controls can reach, and the start even when typed beyond them.
    lower[shiftAt] = std::min(0.0, static_cast<double>(fieldLow + kFieldFineMin - centreStart));
    upper[shiftAt] = std::max(0.0, static_cast<double>(fieldHigh + kFieldFineMax - centreStart));
    x[scaleAt] = std::clamp<double>(input.overlay.yScale, kYScaleMin, kYScaleMax);
    lower[scaleAt] = kYScaleMin;
    upper[scaleAt] = kYScaleMax;
    x[offsetAt] = std::clamp<double>(input.overlay.yOffset, kYOffsetMin, kYOffsetMax);
    lower[offsetAt] = kYOffsetMin;
    upper[offsetAt] = kYOffsetMax;
    for (std::size_t b = g; b < x.size(); ++b)
        userFree[b] = chosen[b];
    const std::vector<double> start = x;

    // Broad stages: the observed spectrum is smoothed and the model lines broadened to match,
    // so that the objective has one valley even when the couplings start 15 % off; each stage
    // halves the smoothing until it is below the starting sigma. They move the line positions
    // (free couplings and the centre) and let the intensity scale follow the smoothing.
    std::vector<bool> positionFree(x.size(), false);
    for (std::size_t b = 0; b < g; ++b)
        positionFree[b] = userFree[b];
    positionFree[shiftAt] = userFree[shiftAt];
    const bool anyPosition = std::find(positionFree.begin(), positionFree.end(), true) != positionFree.end();
    std::vector<double> smoothings;
    if (anyPosition) {
        double extent = 0;
        for (const FitRow& r : rows)
            extent += r.group.spin2 / 2.0 * r.group.count * r.coupling;
        for (double w = kBroadFraction * extent; w > sigma0; w /= 2)
            smoothings.push_back(w);
    }
    FitMonitor& monitor = run.monitor();
    monitor.stages = static_cast<int>(smoothings.size()) + 1;

    std::string rangeError;
    for (std::size_t s = 0; s < smoothings.size(); ++s) {
        if (cancel.load())
            return cancelledResult();
        monitor.stage = static_cast<int>(s) + 1;
        const std::optional<FieldGrid> grid = run.gridFor(x, userFree, rangeError);
        if (!grid)
            return failure(rangeError);
        x[sigmaAt] = std::hypot(sigma0, smoothings[s]);
        // A coupling smaller than the line width only broadens the lines; fitted that early it
        // tends to fall to 0, where the symmetric splitting leaves it no slope to climb back.
        std::vector<bool> stageFree = positionFree;
        for (std::size_t r = 0; r < g; ++r)
            stageFree[r] = positionFree[r] && x[r] > x[sigmaAt];
        if (std::find(stageFree.begin(), stageFree.end(), true) == stageFree.end())
            continue;
        stageFree[scaleAt] = true;
        stageFree[offsetAt] = true;
        const FitRun::Solve solved = run.solve(run.smoothed(smoothings[s]), *grid, x, stageFree,
                                               lower, upper, kStageIterations, false);
        if (solved.summary.termination_type == ceres::USER_FAILURE)
            return cancelledResult();
        if (solved.summary.termination_type == ceres::FAILURE)
            return failure("The fit failed: " + solved.summary.message);
    }

    // Final stage at the starting sigma with every chosen value free, solved again whenever
    // the fitted couplings move the field range.
    x[sigmaAt] = sigma0;
    x[scaleAt] = start[scaleAt];
    x[offsetAt] = start[offsetAt];
    monitor.stage = monitor.stages;
    std::optional<FieldGrid> grid = run.gridFor(x, userFree, rangeError);
    if (!grid)
        return failure(rangeError);
    FitRun::Solve solved;
    for (int round = 0; round < kRangeRounds; ++round) {
        if (cancel.load())
            return cancelledResult();
        solved = run.solve(run.observed(), *grid, x, userFree, lower, upper, kFinalIterations, true);
        if (solved.summary.termination_type == ceres::USER_FAILURE)
            return cancelledResult();
        if (solved.summary.termination_type == ceres::FAILURE)
            return failure("The fit failed: " + solved.summary.message);
        const std::optional<FieldGrid> next = run.gridFor(x, userFree, rangeError);
        if (!next)
            return failure(rangeError);
        if (next->gaussMin == grid->gaussMin && next->range == grid->range)
            break;
        grid = next;
    }
    if (solved.inside == 0)
        return failure("No observed point lies inside the calculated field range at the optimum.");
    result.rmsFitted = std::sqrt(solved.sum / solved.inside);
    result.iterations = monitor.iterations;

    // Round and write back.
    result.table = input.table;
    for (std::size_t r = 0; r < g; ++r)
        if (userFree[r])
            result.table.setCell(ColCoupling, rows[r].row, couplingText(x[r]));
    result.sigma = userFree[sigmaAt] ? sigmaText(x[sigmaAt]) : input.settings.sigma;
    const double centreFitted = static_cast<double>(centreStart + x[shiftAt]);
    const Overlay nearest = roundedOverlay(input.observed, centreFitted, x[scaleAt], x[offsetAt]);
    result.overlay = input.overlay;
    if (userFree[shiftAt]) {
        result.overlay.obsCenter = nearest.obsCenter;
        result.overlay.fieldFine = nearest.fieldFine;
    }
    if (userFree[scaleAt])
        result.overlay.yScale = nearest.yScale;
    if (userFree[offsetAt])
        result.overlay.yOffset = nearest.yOffset;

    // Check the rounded values with Calculate itself.
    {
        CouplingTable table = result.table;
        CalcSettings settings = input.settings;
        settings.sigma = result.sigma;
        Calculator calculator;
        const CalcOutcome outcome = calculator.calculate(table, settings);
        result.messages = outcome.messages;
        if (!calculator.hasSpectrum())
            return failure("Calculate refused the fitted values: " + joined(outcome.messages));
        const auto after = overlayResidual(calculator.spectrum(), input.observed, result.overlay);
        if (!after)
            return failure("No observed point lies inside the field range of the fitted values.");
        result.rmsRounded = after->rms;
        result.pointsUsed = after->points;
        result.spectrum = calculator.spectrum();
    }

    for (std::size_t b = 0; b < parameters.size(); ++b) {
        FittedValue v;
        v.parameter = parameters[b];
        v.free = userFree[b];
        v.start = start[b];
        v.fitted = v.free ? x[b] : start[b];
        if (v.free && !solved.standardErrors.empty())
            v.standardError = solved.standardErrors[b];
        switch (parameters[b].kind) {
        case FitParameterKind::Coupling:
            v.text = v.free ? couplingText(x[b]) : input.table.cell(ColCoupling, parameters[b].row);
            v.rounded = v.free ? roundedCoupling(x[b]) : start[b];
            break;
        case FitParameterKind::Sigma:
            v.start = *sigmaStart;
            v.fitted = v.free ? x[b] : *sigmaStart;
            v.text = result.sigma;
            v.rounded = parseReal(result.sigma).value_or(v.fitted);
            break;
        case FitParameterKind::FieldPosition: {
            v.start = static_cast<double>(centreStart);
            v.fitted = v.free ? centreFitted : v.start;
            const ObservedPoint p = *input.observed.point(result.overlay.obsCenter);
            v.rounded = static_cast<double>(static_cast<long double>(result.overlay.fieldFine) + p.field);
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
        result.values.push_back(std::move(v));
    }
    return result;
}

} // namespace velmora
