#include "fit/modelfit.h"

#include "engine/numtext.h"
#include "engine/pipeline.h"
#include "engine/resonance.h"
#include "fit/fitoutcome.h"
#include "fit/fitproblem.h"
#include "fit/observednoise.h"
#include "fit/observedsmoothing.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <numeric>
#include <thread>

namespace velmora {

namespace {

// The search: starts within +-kSearchSpread of each free coupling (and of each exchange of two
// rows' couplings), at most kMaxStarts in all; the kRefined best are refined.
constexpr double kSearchSpread = 0.4;
constexpr std::size_t kMaxExchanges = 24;
constexpr std::size_t kStartsPerValue = 32;
constexpr std::size_t kMaxStarts = 1024;
constexpr std::size_t kRefined = 6;
// A fit whose RMS residual is within this many times the noise cannot be bettered by searching.
constexpr double kWithinNoise = 1.25;
// Refined starts differ in some coupling by more than this share.
constexpr double kDistinctShare = 0.03;
constexpr std::size_t kSearchReportEvery = 16;
// For the estimate of the work: solver iterations of a stage at most, and the cost of a
// Jacobian column of a line's position and of a width (two more sums), in model evaluations.
constexpr double kStageIterations = 50, kFinalIterations = 200;
constexpr double kPositionColumnCost = 0.25, kWidthColumnCost = 2;

FitOutcome failure(std::string message, bool cancelled = false)
{
    FitOutcome out;
    out.error = std::move(message);
    out.cancelled = cancelled;
    return out;
}

FitOutcome cancelledOutcome()
{
    return failure("The fit was cancelled.", true);
}

// Everything fitModel builds before the search.
struct Prepared {
    std::vector<ModelParameter> parameters;
    FitChoice choice;
    std::vector<std::vector<ModelRow>> rows;
    double centreStart = 0;
    ObservedSpan span;
};

std::optional<std::string> centreOf(const FitRequest& request, double& centre)
{
    const CalcRequest& start = request.start;
    if (request.overlay) {
        centre = request.overlay->centreField;
        return std::nullopt;
    }
    if (start.frequency) {
        centre = static_cast<double>(centreField(start.species.front().g, *start.frequency));
        return std::nullopt;
    }
    const std::optional<ObservedPoint> point = request.observed.point(start.overlay.obsCenter);
    if (!point)
        return "The centre point " + std::to_string(start.overlay.obsCenter) + " is not one of the observed points.";
    centre = static_cast<double>(static_cast<long double>(start.overlay.fieldFine) + point->field);
    return std::nullopt;
}

std::string sentence(std::string clause)
{
    if (!clause.empty())
        clause[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(clause[0])));
    return clause + ".";
}

// The checks of the request, in the order a user would fix them.
std::optional<std::string> prepare(const FitRequest& request, Prepared& p)
{
    const CalcRequest& start = request.start;
    if (auto refusal = requestRefusal(start))
        return refusal;
    if (request.observed.nobs() < 2)
        return std::string("No observed spectrum is loaded.");
    if (auto refusal = centreOf(request, p.centreStart))
        return refusal;
    std::size_t usable = 0, lines = 0;
    for (const SpeciesRequest& s : start.species) {
        ModelRowsRead read = modelRows(s.table, start.positions);
        if (read.error)
            return read.error;
        usable += read.rows.size();
        lines += std::min(SpeciesPattern::countLines(read.rows), kMaxModelLines + 1);
        p.rows.push_back(std::move(read.rows));
    }
    if (usable == 0)
        return std::string(kNoCouplingMessage);
    p.parameters = modelParameters(start, request.free);
    p.choice = chooseFitParameters(p.parameters, request.free, request.fix);
    if (p.choice.refusal)
        return sentence(*p.choice.refusal);
    if (std::none_of(p.choice.free.begin(), p.choice.free.end(), [](bool b) { return b; }))
        return std::string("Nothing to fit: every parameter is fixed.");
    if (lines > kMaxModelLines)
        return "The tables give more than " + std::to_string(kMaxModelLines) + " lines, too many for the fit.";
    p.span = observedSpan(request.observed);
    return std::nullopt;
}

MixtureModel buildModel(const FitRequest& request, const Prepared& p, const std::vector<int>& sigmaGroups)
{
    const CalcRequest& start = request.start;
    MixtureSetup setup;
    for (std::size_t k = 0; k < start.species.size(); ++k) {
        const int followed = start.shape == LineShape::Gaussian ? 0 : start.species[k].widthVariation.row;
        setup.species.push_back(*SpeciesPattern::build(p.rows[k], followed, kMaxModelLines));
    }
    setup.positions = start.positions;
    setup.frequency = start.frequency;
    setup.broad = BroadComponent{start.broad.on, start.broad.sigma, start.broad.factor};
    return MixtureModel(std::move(setup), sigmaGroups);
}

std::vector<SearchCoupling> searchCouplings(const FitSpace& space, const std::vector<std::vector<ModelRow>>& rows)
{
    std::vector<SearchCoupling> couplings;
    for (std::size_t b = 0; b < space.blocks().size(); ++b) {
        const FitBlock& block = space.blocks()[b];
        if (block.quantity != FitQuantity::Coupling || !block.free)
            continue;
        const ModelRow& row = rows[static_cast<std::size_t>(block.species)][static_cast<std::size_t>(block.row)];
        couplings.push_back({b, block.species, row.spin2, row.count, row.abundance, row.splits});
    }
    return couplings;
}

// The work the search and refinement may need at most, in line-point terms.
double workEstimate(const FitProblem& problem, std::size_t starts, std::size_t stages)
{
    const Values x = problem.space().start();
    const MixtureState state = problem.stateAt(x, 0);
    const double evaluation = problem.model().evaluationCost(state, problem.gridFor(x, state));
    double columns = 1;
    for (const FitBlock& b : problem.space().blocks()) {
        if (!b.free)
            continue;
        const bool width = b.quantity == FitQuantity::Sigma || b.quantity == FitQuantity::OwnSigma ||
                           b.quantity == FitQuantity::Gamma || b.quantity == FitQuantity::WidthB ||
                           b.quantity == FitQuantity::WidthC;
        columns += width && (b.squared || state.shape != LineShape::Gaussian) ? kWidthColumnCost : kPositionColumnCost;
    }
    const double iterations = static_cast<double>(stages) * kStageIterations + kFinalIterations;
    return evaluation * (static_cast<double>(starts) + (kRefined + 1) * iterations * (1 + columns));
}

// Runs work(i, calling) for i in [0, n) on the calling thread and one helper thread,
// interleaved; the calling thread takes the even indices.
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

// The starts whose screened residual is least, no two alike in their couplings.
std::vector<std::size_t> bestStarts(const std::vector<Values>& starts, const std::vector<double>& scores,
                                    const std::vector<SearchCoupling>& couplings)
{
    std::vector<std::size_t> order(starts.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return scores[a] < scores[b]; });
    std::vector<std::size_t> chosen;
    for (std::size_t i : order) {
        if (!std::isfinite(scores[i]) && !chosen.empty())
            break;
        const bool alike = std::any_of(chosen.begin(), chosen.end(), [&](std::size_t c) {
            return std::all_of(couplings.begin(), couplings.end(), [&](const SearchCoupling& s) {
                const double a = starts[i][s.block], b = starts[c][s.block];
                return std::abs(a - b) <= kDistinctShare * std::max({std::abs(a), std::abs(b), 1e-9});
            });
        });
        if (!alike)
            chosen.push_back(i);
        if (chosen.size() == kRefined)
            break;
    }
    return chosen;
}

// Whether a refined start's RMS residual (observed units) is within kWithinNoise of the noise.
bool withinNoise(const Refined& r, double noise)
{
    return r.result.ok && r.result.inside > 0 &&
           std::sqrt(r.result.observedSum / r.result.inside) <= kWithinNoise * noise;
}

// The starts of the search from `start`: the exchanges of couplings between rows, and points
// spread around each.
std::vector<Values> searchStarts(const FitProblem& problem, const Values& start, std::uint32_t seed)
{
    const std::vector<Values> bases = exchangedStarts(start, problem.couplings(), kMaxExchanges);
    std::vector<double> lower, upper;
    for (const FitBlock& b : problem.space().blocks()) {
        lower.push_back(b.lower);
        upper.push_back(b.upper);
    }
    const std::size_t most =
        std::min(kMaxStarts, kStartsPerValue * std::max<std::size_t>(1, problem.couplings().size()) * bases.size());
    return spreadStarts(bases, problem.couplings(), lower, upper, kSearchSpread, most, seed);
}

// The refusal when the search would take more work than kMaxFitWork.
std::optional<FitOutcome> workRefusal(const FitProblem& problem, std::size_t starts, std::size_t stages)
{
    const double work = workEstimate(problem, starts, stages);
    if (work <= kMaxFitWork)
        return std::nullopt;
    std::size_t freeValues = 0;
    for (const FitBlock& b : problem.space().blocks())
        freeValues += b.free ? 1 : 0;
    return failure("The fit is refused: its search would sum about " + formatGeneral(roundToDecimals(work / 1e9, 0)) +
                   " billion line points (" + std::to_string(problem.model().lineCount()) + " lines, " +
                   std::to_string(freeValues) +
                   " free values), more than it can finish in a few minutes. Hold some values fixed, or leave "
                   "out rows the spectrum does not resolve.");
}

// The screened starts refined through the smoothed stages on two threads, with `direct` (the
// values given, refined straight) among the candidates; the best of them.
std::optional<FitOutcome> refineBest(const FitProblem& problem, const std::vector<Values>& starts,
                                     const std::vector<ObservedData>& smoothed, const std::vector<double>& widths,
                                     double noise, FitMonitor& monitor, std::atomic<int>& iterations, Refined direct,
                                     Refined& best)
{
    const std::atomic<bool>& cancel = monitor.cancel();
    std::vector<double> scores(starts.size(), std::numeric_limits<double>::infinity());
    onTwoThreads(starts.size(), [&](std::size_t i, bool calling) {
        if (cancel.load())
            return;
        scores[i] = problem.screen(starts[i], smoothed.front(), widths.front(), cancel);
        if (calling && (i / 2) % kSearchReportEvery == 0)
            monitor.report(1, std::sqrt(*std::min_element(scores.begin(), scores.end())));
    });
    if (cancel.load())
        return cancelledOutcome();
    const std::vector<std::size_t> chosen = bestStarts(starts, scores, problem.couplings());
    monitor.stage = 2;
    std::vector<Refined> refined(chosen.size());
    FitMonitor helperMonitor(cancel, nullptr, iterations);
    // Once one start ends within the noise, the starts not yet begun are left.
    std::atomic<bool> found{false};
    onTwoThreads(refined.size(), [&](std::size_t i, bool calling) {
        if (cancel.load() || found.load())
            return;
        refined[i] = problem.refine(starts[chosen[i]], smoothed, widths, calling ? monitor : helperMonitor);
        if (withinNoise(refined[i], noise))
            found = true;
    });
    if (cancel.load())
        return cancelledOutcome();
    refined.push_back(std::move(direct));
    const auto winner = std::min_element(refined.begin(), refined.end(), [](const Refined& a, const Refined& b) {
        return a.result.ok && (!b.result.ok || a.result.observedSum < b.result.observedSum);
    });
    if (!winner->result.ok)
        return failure(winner->result.error.empty() ? "The fit failed." : winner->result.error);
    best = *winner;
    return std::nullopt;
}

// The search and the refinement of its best starts; the best refined start, or why there is
// none. The values given, with the pattern first moved to where it fits best (a g-value 1 % off
// moves it by more than the smoothing can bridge), are refined straight away; a result within
// the noise cannot be bettered, and then nothing more is searched.
std::optional<FitOutcome> searchAndRefine(const FitProblem& problem, const FitRequest& request,
                                          const std::vector<double>& widths, std::vector<Values> starts,
                                          FitMonitor& monitor, std::atomic<int>& iterations, Refined& best,
                                          int& startCount)
{
    const std::atomic<bool>& cancel = monitor.cancel();
    std::vector<ObservedData> smoothed(widths.size());
    for (std::size_t s = 0; s < widths.size(); ++s)
        if (!smoothObserved(problem.observed(), widths[s], cancel, smoothed[s]))
            return cancelledOutcome();
    Values start = starts.front();
    if (!widths.empty()) {
        // The alignment moves only g-values, shifts or the centre; the starts vary couplings.
        const Values moved = problem.aligned(start, smoothed.front(), widths.front(), cancel);
        for (Values& x : starts)
            for (std::size_t b = 0; b < x.size(); ++b)
                if (moved[b] != start[b])
                    x[b] = moved[b];
        start = moved;
    }
    monitor.stage = 1;
    Refined direct = problem.finalStage(start, monitor, nullptr);
    if (cancel.load() || direct.result.cancelled)
        return cancelledOutcome();
    const double noise = observedNoise(request.observed);
    const bool good = withinNoise(direct, noise);
    startCount = good ? 1 : static_cast<int>(starts.size());
    if (good || widths.empty()) {
        if (!direct.result.ok)
            return failure(direct.result.error.empty() ? "The fit failed." : direct.result.error);
        best = std::move(direct);
        return std::nullopt;
    }
    return refineBest(problem, starts, smoothed, widths, noise, monitor, iterations, std::move(direct), best);
}

}  // namespace

FitOutcome fitModel(const FitRequest& request, const std::atomic<bool>& cancel, const FitProgressCallback& progress)
{
    Prepared p;
    if (auto error = prepare(request, p))
        return failure(std::move(*error));
    if (cancel.load())
        return cancelledOutcome();
    FitSpace space = FitSpace::build(request, p.parameters, p.choice.free, p.rows, p.span, p.centreStart);
    if (std::none_of(space.blocks().begin(), space.blocks().end(), [](const FitBlock& b) { return b.free; }))
        return failure("Nothing to fit: every parameter is fixed.");
    const MixtureModel model = buildModel(request, p, space.sigmaGroups());
    const std::vector<SearchCoupling> couplings = searchCouplings(space, p.rows);
    const double least = std::max(kMinWidth, 0.25 * p.span.spacing);
    const FitProblem problem(model, std::move(space), request.observed, couplings, least);
    // What the search would take is known before any line is summed.
    const std::vector<double> widths = problem.smoothings();
    std::vector<Values> starts{problem.space().start()};
    if (!widths.empty())
        starts = searchStarts(problem, starts.front(), request.seed);
    if (auto refused = workRefusal(problem, starts.size(), widths.size()))
        return std::move(*refused);
    int inside = 0;
    const std::optional<std::vector<double>> before = problem.residuals(problem.space().start(), inside);
    if (!before || inside == 0)
        return failure(!before ? "The model gives no spectrum at the starting values: no value above zero, a line "
                                 "width the lines cannot take, or an exact line without a resonance."
                               : "No observed point lies inside the calculated field range.");

    std::atomic<int> iterations{0};
    FitMonitor monitor(cancel, &progress, iterations);
    Refined best;
    int startCount = 0;
    if (auto stopped =
            searchAndRefine(problem, request, widths, std::move(starts), monitor, iterations, best, startCount))
        return std::move(*stopped);
    // The final polish of the best, on this thread: its Jacobian for the errors, its last progress.
    monitor.stage = 3;
    keepTheUsersOrder(problem.space().start(), couplings, best.x);
    std::vector<std::vector<double>> columns;
    Refined polished = problem.finalStage(std::move(best.x), monitor, &columns);
    if (polished.result.cancelled || cancel.load())
        return cancelledOutcome();
    if (!polished.result.ok)
        return failure(polished.result.error);
    OutcomeInput in{request, problem, p.parameters, p.choice, polished, columns, *before, inside};
    FitOutcome out = fitOutcome(in, &cancel);
    out.iterations = iterations.load();
    out.starts = startCount;
    return out;
}

}  // namespace velmora
