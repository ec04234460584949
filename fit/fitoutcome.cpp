/*
 * Turns the best point of a fit into its report: values with bounds and errors, a request holding
 * the fitted values, residuals, notes and reasons for doubt. The steps extend one FitOutcome, so
 * their order in fitOutcome matters: addErrors needs the values and free flags of listParameters,
 * addNotes reads the fitted request, and judge needs the overlay, the RMS and the point count. Two
 * indexings meet here, the reported parameters and the blocks of the search vector x; blockOf,
 * indexOf and the space's reported() lead from one to the other.
 */
#include "fit/fitoutcome.h"

#include "engine/numtext.h"
#include "engine/pipeline.h"
#include "engine/resonance.h"
#include "fit/covariance.h"
#include "fit/fitrounding.h"
#include "fit/observednoise.h"
#include "fit/overlayresidual.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// Share below which a species counts as absent.
constexpr double kAbsentShare = 1e-6;
// A Voigt width below this share of the other makes the line nearly of the other's shape.
constexpr double kNearlyShare = 0.1;
// Calculate's check: points per line width at least.
constexpr double kCheckPointsPerWidth = 5;

// Null when no block belongs to the parameter. listParameters then falls back to the bounds 0 and
// 1, while addErrors relies on a block for every free parameter that is not a share.
const FitBlock* blockOf(const FitSpace& space, std::size_t p)
{
    for (const FitBlock& b : space.blocks())
        if (b.parameter == static_cast<int>(p))
            return &b;
    return nullptr;
}

// Pointer arithmetic, so `block` must point into space.blocks() itself and must not be null.
std::size_t indexOf(const FitSpace& space, const FitBlock* block)
{
    return static_cast<std::size_t>(block - space.blocks().data());
}

// The tolerance grows with the larger bound but is at least 1e-6: with bounds 0 and 50 it is
// 0.00005, so 0.00004 counts as lying on the lower one.
bool onBound(double value, double low, double high)
{
    const double tolerance = 1e-6 * std::max({1.0, std::abs(low), std::abs(high)});
    return value <= low + tolerance || value >= high - tolerance;
}

// Whether parameter p moved in the fit: free, and for a share one of two or more free shares.
bool moved(const OutcomeInput& in, std::size_t p)
{
    if (!in.choice.free[p])
        return false;
    const ModelParameter& mp = in.parameters[p];
    if (mp.quantity != FitQuantity::Weight)
        return true;
    const std::vector<int>& shares = in.problem.space().freeShareSpecies();
    return std::find(shares.begin(), shares.end(), mp.species) != shares.end();
}

FitOverlay overlayAt(const FitProblem& problem, const std::vector<double>& x)
{
    const FitSpace& space = problem.space();
    FitOverlay o;
    const double shift = x[space.centreBlock()];
    // The centre block holds a shift, not a field. In an absolute space it is added to the centre
    // the model gives for the first species at x, otherwise to the starting centre.
    o.centreField = space.absolute() ? problem.model().centreOf(space.stateAt(x).species.front()) + shift
                                     : space.centreStart() + shift;
    o.scale = x[space.scaleBlock()];
    o.offset = x[space.offsetBlock()];
    return o;
}

// Each value with its bounds as reported.
void listParameters(const OutcomeInput& in, FitOutcome& out)
{
    const FitSpace& space = in.problem.space();
    const std::vector<double> start = space.start();
    for (std::size_t p = 0; p < in.parameters.size(); ++p) {
        FitParameterResult r;
        r.parameter = in.parameters[p];
        r.free = moved(in, p);
        r.start = space.reported(p, start);
        // A held value is reported from the start vector, so that it reads the same before and
        // after the fit.
        r.value = r.free ? space.reported(p, in.best.x) : r.start;
        if (const FitBlock* b = blockOf(space, p)) {
            // Bounds are stored in the units of the block. Putting each into a copy of the best
            // point and asking for the reported value converts it just as the value itself was
            // converted; the other blocks stay at their best.
            std::vector<double> at = in.best.x;
            at[indexOf(space, b)] = b->lower;
            r.lower = space.reported(p, at);
            at[indexOf(space, b)] = b->upper;
            r.upper = space.reported(p, at);
        } else {
            r.lower = 0;
            r.upper = 1;
        }
        out.parameters.push_back(std::move(r));
    }
}

// Standard errors and correlations of the reported values through the covariance of the blocks.
void addErrors(const OutcomeInput& in, FitOutcome& out)
{
    const FitSpace& space = in.problem.space();
    // The columns must stand in block order, because the slope rows below are indexed by block.
    // Without a covariance the parameters simply carry no standard errors, and the rest of the
    // report is still made.
    const std::optional<Covariance> cov = covariance(in.columns, in.best.result.observedSum, in.best.result.inside);
    if (!cov)
        return;
    const std::vector<std::vector<double>> shareSlopes = space.shareSlopes(in.best.x);
    const std::vector<int>& freeShares = space.freeShareSpecies();
    std::vector<std::size_t> reported;
    std::vector<std::vector<double>> slopes;
    for (std::size_t p = 0; p < out.parameters.size(); ++p) {
        if (!out.parameters[p].free)
            continue;
        std::vector<double> row(space.blocks().size(), 0.0);
        bool determined = true;
        if (in.parameters[p].quantity == FitQuantity::Weight) {
            // A free share is in freeShares by the test in moved(), so the search finds it and i
            // is a valid row of shareSlopes.
            const auto i = static_cast<std::size_t>(
                std::find(freeShares.begin(), freeShares.end(), in.parameters[p].species) - freeShares.begin());
            // A share can depend on several fraction blocks, so its row takes one slope from each.
            // A single undetermined fraction leaves the whole share without an error.
            for (std::size_t b = 0; b < row.size(); ++b)
                if (const int j = space.fractionIndex(b); j >= 0) {
                    row[b] = shareSlopes[i][static_cast<std::size_t>(j)];
                    determined = determined && cov->determined[b];
                }
        } else {
            const FitBlock* block = blockOf(space, p);
            const std::size_t b = indexOf(space, block);
            const double value = out.parameters[p].value;
            // A squared block holds the square of the reported value, and v = sqrt(x) has the
            // slope 1 / (2v): a value of 0.5 gives 1. At 0 that slope is not finite, so 0 marks
            // the value as undetermined.
            row[b] = block->squared ? (value > 0 ? 1 / (2 * value) : 0.0) : 1.0;
            determined = cov->determined[b] && row[b] != 0;
        }
        if (!determined)
            continue;
        reported.push_back(p);
        slopes.push_back(std::move(row));
    }
    const std::vector<std::vector<double>> c = transformed(slopes, cov->matrix);
    for (std::size_t i = 0; i < reported.size(); ++i)
        if (c[i][i] > 0)
            out.parameters[reported[i]].standardError = std::sqrt(c[i][i]);
    // For now these are positions in `reported`, which is how c is indexed; they become parameter
    // numbers only after the correlations are built. With reported = {0, 3, 5} and no error for
    // the middle one, {0, 2} ends as {0, 5}. The filter also keeps zero variances out of the
    // division below.
    for (std::size_t i = 0; i < reported.size(); ++i)
        if (out.parameters[reported[i]].standardError)
            out.correlated.push_back(i);
    std::vector<std::vector<double>> correlation;
    for (std::size_t i : out.correlated) {
        std::vector<double> row;
        // Covariance over the product of the two standard errors: variances 4 and 9 with
        // covariance 3 give 3 / 6 = 0.5.
        for (std::size_t j : out.correlated)
            row.push_back(c[i][j] / std::sqrt(c[i][i] * c[j][j]));
        correlation.push_back(std::move(row));
    }
    for (std::size_t& i : out.correlated)
        i = reported[i];
    out.correlation = std::move(correlation);
}

// Meant for a value already found to lie on a bound; the nearer bound is taken as the one reached,
// the lower one on a tie. The order of the cases matters: a Voigt width at its lower bound means a
// change of line shape and must be caught before the general message about widths and point
// spacing.
std::string limitNote(const ModelParameter& mp, const FitParameterResult& r, LineShape shape)
{
    const bool low = std::abs(r.value - r.lower) <= std::abs(r.value - r.upper);
    const bool sigma = mp.quantity == FitQuantity::Sigma || mp.quantity == FitQuantity::OwnSigma;
    const std::string whose = mp.species > 0 && mp.quantity == FitQuantity::OwnSigma
                                  ? "the lines of species " + std::to_string(mp.species + 1) + " are"
                                  : "the lines are";
    if (sigma && shape == LineShape::Voigt && low)
        return mp.name + " went to 0: " + whose + " Lorentzian.";
    if (mp.quantity == FitQuantity::Gamma && shape == LineShape::Voigt && low)
        return "gamma went to 0: the lines are Gaussian.";
    if ((sigma || mp.quantity == FitQuantity::Gamma) && low)
        return mp.name + " reached " + formatGeneral(r.lower) +
               " G, a quarter of the spacing of the observed points: the lines are narrower than the points can show.";
    if (mp.quantity == FitQuantity::Coupling && low)
        return mp.name + " went to 0: its row splits no line the spectrum shows.";
    if (mp.quantity == FitQuantity::ModAmp && low)
        return mp.name + " went to 0: the spectrum shows no broadening by the modulation.";
    if (mp.quantity == FitQuantity::Scale || mp.quantity == FitQuantity::Offset)
        return mp.name + " reached " + formatGeneral(low ? r.lower : r.upper) + ", the limit of its control.";
    return mp.name + " reached the limit " + formatGeneral(low ? r.lower : r.upper) + " of its search.";
}

// A Voigt width far below the other: the lines are nearly of the other's shape.
void addVoigtAdvice(const ModelParameter& mp, const FitParameterResult& r, const CalcRequest& fitted, FitOutcome& out)
{
    // Compared with the fitted request, not with the parameter list, so a width that was held
    // counts as well. With gamma 0.5 a sigma of 0.04 gets the note, one of 0.06 does not.
    const double gamma = fitted.gamma;
    const bool sigma = mp.quantity == FitQuantity::Sigma || mp.quantity == FitQuantity::OwnSigma;
    if (sigma && r.value < kNearlyShare * gamma)
        out.notes.push_back(mp.name + " is " + formatGeneral(roundToDecimals(r.value, 4)) +
                            " G, less than a tenth of gamma (" + formatGeneral(roundToDecimals(gamma, 4)) +
                            " G): the lines are nearly Lorentzian.");
    if (mp.quantity == FitQuantity::Gamma) {
        const double widest = std::max(fitted.sigma, fitted.species.front().sigma.value_or(fitted.sigma));
        if (r.value < kNearlyShare * widest)
            out.notes.push_back("gamma is " + formatGeneral(roundToDecimals(r.value, 4)) +
                                " G, less than a tenth of sigma: the lines are nearly Gaussian.");
    }
}

// Values on a limit, held values and shares, as notes.
void addNotes(const OutcomeInput& in, FitOutcome& out)
{
    // An assignment, so it has to come before anything is appended.
    out.notes = in.choice.notes;
    const LineShape shape = in.request.start.shape;
    for (std::size_t p = 0; p < out.parameters.size(); ++p) {
        const FitParameterResult& r = out.parameters[p];
        const ModelParameter& mp = in.parameters[p];
        // Shares leave the loop here and never reach the bound test, so a share of 1 gets no note
        // about a limit.
        if (mp.quantity == FitQuantity::Weight) {
            if (r.free && r.value < kAbsentShare)
                out.notes.push_back(mp.name + " went to 0: the spectrum shows no sign of species " +
                                    std::to_string(mp.species + 1) + ".");
            else if (in.choice.free[p] && !r.free)
                out.notes.push_back(mp.name + " is held: it is the only free share, and the shares add up to 1.");
            continue;
        }
        // A width on its limit gets the limit note alone; the advice about a nearly pure shape is
        // for widths that stopped short of it.
        if (r.free && onBound(r.value, r.lower, r.upper))
            out.notes.push_back(limitNote(mp, r, shape));
        else if (r.free && shape == LineShape::Voigt)
            addVoigtAdvice(mp, r, out.fitted, out);
    }
}

// Why the result should not be trusted.
void judge(const OutcomeInput& in, FitOutcome& out)
{
    const ObservedSpectrum& observed = in.request.observed;
    // Observed intensities enter the comparison as scale * intensity / 100, so noise and variation
    // need the same factor before they are set against the RMS: noise 2 at scale 50 counts as 1.
    const double scale = out.overlay.scale / 100;
    out.noise = observedNoise(observed) * scale;
    if (out.rmsAfter > kPoorNoiseRatio * out.noise)
        out.poorReasons.push_back("The RMS residual " + formatFixed(out.rmsAfter, 0, 3) + " is more than " +
                                  formatGeneral(kPoorNoiseRatio) + " times the noise of the observed spectrum (" +
                                  formatFixed(out.noise, 0, 3) + ").");
    // The noise test alone passes a model that explains nothing: with the scale raised, the
    // observed noise dwarfs the model, and the residual is the noise itself.
    const double variation = observedVariation(observed) * scale;
    if (out.rmsAfter > kPoorExplainedShare * variation)
        out.poorReasons.push_back("The RMS residual " + formatFixed(out.rmsAfter, 0, 3) +
                                  " is more than half the RMS variation of the observed spectrum (" +
                                  formatFixed(variation, 0, 3) + "): the model explains little of it.");
    const auto freeCount = static_cast<int>(std::count_if(out.parameters.begin(), out.parameters.end(),
                                                          [](const FitParameterResult& r) { return r.free; }));
    // At most one of the two messages about points is given, the absolute minimum first.
    if (out.pointsUsed < kMinFitPoints)
        out.poorReasons.push_back("Only " + std::to_string(out.pointsUsed) +
                                  " observed points take part; a fit needs at least " + std::to_string(kMinFitPoints) +
                                  ".");
    else if (out.pointsUsed < kMinPointsPerValue * freeCount)
        out.poorReasons.push_back("Only " + std::to_string(out.pointsUsed) + " observed points take part for " +
                                  std::to_string(freeCount) + " free values; a fit needs at least " +
                                  std::to_string(kMinPointsPerValue) + " per value.");
}

// The divisor is the count passed in, not the length of the vector. Residuals 3 and 4 with inside
// = 2 give sqrt(12.5), about 3.54; a count of 0 gives 0 instead of a division by zero.
double rmsOf(const std::vector<double>& residuals, int inside)
{
    double sum = 0;
    for (double r : residuals)
        sum += r * r;
    return inside > 0 ? std::sqrt(sum / inside) : 0.0;
}

}  // namespace

// Starts from a copy of the starting request and overwrites only what moved, so held values keep
// the exact form in which they were entered. The vertical scale and offset are the exception: they
// are always taken from the rounded overlay.
CalcRequest fittedRequest(const OutcomeInput& in, const std::vector<double>& x, const FitOverlay& overlay)
{
    CalcRequest f = in.request.start;
    const FitSpace& space = in.problem.space();
    // Shares are fractions of 1, weights are not. Multiplying by the starting total keeps the
    // weights on the scale the request used: with weights 2 and 3 a share of 0.5 becomes 2.5.
    double weights = 0;
    for (const SpeciesRequest& s : f.species)
        weights += s.weight;
    // The centre is written back only when the space is absolute or the centre itself moved;
    // otherwise the request keeps its own centre settings.
    bool placed = space.absolute();
    for (std::size_t p = 0; p < in.parameters.size(); ++p) {
        if (!moved(in, p))
            continue;
        const ModelParameter& mp = in.parameters[p];
        // Bound before the switch, so mp.species must be a valid index even for quantities of the
        // whole spectrum, such as the phase.
        SpeciesRequest& s = f.species[static_cast<std::size_t>(mp.species)];
        const double v = space.reported(p, x);
        switch (mp.quantity) {
        case FitQuantity::Coupling: {
            // A positive fitted coupling takes the sign of the cell it started from: -3.2 fitted
            // as 3.4 is written as -3.4. An empty or unreadable cell counts as not negative, and a
            // result of 0 gets no minus sign.
            const bool negative = parseReal(s.table.cell(ColCoupling, mp.row)).value_or(0) < 0;
            s.table.setCell(ColCoupling, mp.row, formatGeneral(negative && v > 0 ? -v : v));
            break;
        }
        case FitQuantity::Sigma:
            // The search may take a width down to 0, so the request gets at least kMinWidth. The
            // number and its text are set together to stay in step.
            f.sigma = std::max(v, kMinWidth);
            f.sigmaText = formatGeneral(f.sigma);
            break;
        case FitQuantity::OwnSigma:
            s.sigma = std::max(v, kMinWidth);
            break;
        case FitQuantity::Gamma:
            f.gamma = std::max(v, kMinWidth);
            break;
        case FitQuantity::WidthB:
            s.widthVariation.B = v;
            break;
        case FitQuantity::WidthC:
            s.widthVariation.C = v;
            break;
        case FitQuantity::Weight:
            s.weight = v * weights;
            break;
        case FitQuantity::G:
            s.g = v;
            break;
        case FitQuantity::Shift:
            s.shift = v;
            break;
        case FitQuantity::ModAmp:
            f.modAmp = std::max(v, 0.0);
            break;
        case FitQuantity::Phase:
            f.phase = v;
            break;
        case FitQuantity::Centre:
            placed = true;
            break;
        case FitQuantity::Scale:
        case FitQuantity::Offset:
            break;
        }
    }
    const Overlay nearest = roundedOverlay(in.request.observed, overlay.centreField, overlay.scale, overlay.offset);
    if (placed) {
        f.overlay.obsCenter = nearest.obsCenter;
        f.overlay.fieldFine = nearest.fieldFine;
    }
    f.overlay.yScale = nearest.yScale;
    f.overlay.yOffset = nearest.yOffset;
    return f;
}

// Repeats the comparison with the ordinary calculation on the written-back request, so rounding in
// that request shows up in the result. The overlay is the unrounded one of the fit. Empty when a
// calculation does not finish, a peak is not found, the range is too wide or no point can be
// compared.
std::optional<double> calculatedRms(const CalcRequest& request, const ObservedSpectrum& observed,
                                    const FitOverlay& overlay, const std::atomic<bool>* cancel)
{
    const CalcResult sticks = calculateSticks(request, cancel);
    if (!sticks.finished() || sticks.peakNotFound > 0 || !sticks.range || observed.empty())
        return std::nullopt;
    // Fields here are relative to the centre. The range starts from that of the sticks and is
    // widened until it holds every observed point.
    double low = sticks.range->from, high = sticks.range->to;
    for (const ObservedPoint& p : observed.points()) {
        low = std::min(low, p.field - overlay.centreField);
        high = std::max(high, p.field - overlay.centreField);
    }
    CalcRequest check = request;
    check.range.mode = FieldRangeMode::Custom;
    // Whole numbers with a margin of at least 1 on each side: -24.3 to 30.2 becomes -26 to 32.
    check.range.custom = {std::floor(low) - 1, std::ceil(high) + 1};
    double width = request.shape == LineShape::Lorentzian ? request.gamma : request.sigma;
    for (const SpeciesRequest& s : request.species)
        width = std::min(width, s.sigma.value_or(width));
    if (request.shape == LineShape::Voigt)
        width = std::max(width, request.gamma);
    const double span = check.range.custom.to - check.range.custom.from;
    // A span of 58 with width 0.1 asks for 58 * 5 / 0.1 = 2900 points. The clamp works on doubles,
    // so a huge quotient is cut down before the cast to int; it needs request.points to be no more
    // than kMaxPoints.
    check.points = static_cast<int>(std::clamp(std::ceil(span * kCheckPointsPerWidth / width),
                                               static_cast<double>(std::max(kMinPoints, request.points)),
                                               static_cast<double>(kMaxPoints)));
    if (std::max(std::abs(check.range.custom.from), std::abs(check.range.custom.to)) > kMaxHalfRange)
        return std::nullopt;
    const CalcResult result = calculate(check, cancel);
    if (!result.finished() || result.peakNotFound > 0)
        return std::nullopt;
    double sum = 0;
    int inside = 0;
    for (const ObservedPoint& p : observed.points()) {
        const auto at = bracketOf(result.spectrum.x_real, p.field - overlay.centreField);
        if (!at)
            continue;
        // Observed minus calculated: scale 50, intensity 80 and offset 1 give 41, which against a
        // calculated 38.5 leaves 2.5.
        const double r = overlay.scale * p.intensity / 100 + overlay.offset - interpolated(result.spectrum.y_sum, *at);
        sum += r * r;
        ++inside;
    }
    if (inside == 0)
        return std::nullopt;
    return std::sqrt(sum / inside);
}

FitOutcome fitOutcome(const OutcomeInput& in, const std::atomic<bool>* cancel)
{
    FitOutcome out;
    const std::vector<double>& x = in.best.x;
    out.overlay = overlayAt(in.problem, x);
    listParameters(in, out);
    addErrors(in, out);
    out.fitted = fittedRequest(in, x, out.overlay);
    int inside = 0;
    // When the residuals cannot be evaluated the list is empty and the RMS is 0.
    out.residuals = in.problem.residuals(x, inside).value_or(std::vector<double>{});
    out.rmsAfter = rmsOf(out.residuals, inside);
    out.rmsBefore = rmsOf(in.before, in.beforeInside);
    out.pointsUsed = inside;
    out.pointsObserved = in.request.observed.nobs();
    // Shares are listed only for more than one species, and after addErrors, since their standard
    // errors are copied here.
    if (in.request.start.species.size() > 1)
        for (std::size_t p = 0; p < out.parameters.size(); ++p)
            if (in.parameters[p].quantity == FitQuantity::Weight)
                out.shares.push_back({out.parameters[p].value, out.parameters[p].standardError});
    addNotes(in, out);
    judge(in, out);
    out.rmsCalculated = calculatedRms(out.fitted, in.request.observed, out.overlay, cancel);
    return out;
}

}  // namespace velmora
