/*
 * Decides whether a calculation request can be run, and answers with nothing when it can or with
 * one finished sentence for the user when it cannot. Each group of settings has its own check, and
 * the last function chains them so that the first refusal wins. Within a check the order matters
 * too: a value is tested for being a usable number before it is compared with limits or used in
 * arithmetic. The species check also needs the distances between species centres, which are worked
 * out here from typed shifts or from g-values and the frequency. The request is only read.
 */
#include "engine/request.h"

#include "engine/numtext.h"
#include "engine/quotedtext.h"

#include <cmath>

namespace velmora {

namespace {

// The index counts from 0 as in the vector, while the message counts from 1: index 0 is reported
// as species 1.
std::string speciesError(std::size_t index, const std::string& what, double value)
{
    return "'" + formatGeneral(value) + "' is not a valid " + what + " (species " + std::to_string(index + 1) + ").";
}

// Both ends belong to the permitted range, so callers must refuse only values strictly below low
// or above high.
std::string outside(const std::string& what, long long low, long long high)
{
    return "The " + what + " must lie between " + std::to_string(low) + " and " + std::to_string(high) + ".";
}

// The finiteness test is needed besides the sign: infinity is above 0 and would otherwise pass.
// NaN fails as well.
bool positiveNumber(double v)
{
    return std::isfinite(v) && v > 0;
}

// Both limits are themselves accepted. NaN fails both comparisons, so it counts as outside.
bool widthWithinBounds(double v)
{
    return v >= kMinWidth && v <= kMaxWidth;
}

std::string widthBounds()
{
    return formatGeneral(kMinWidth) + " and " + formatGeneral(kMaxWidth) + " G";
}

// A species whose centre lies beyond any lattice cannot be placed.
std::optional<std::string> centreRefusal(const CalcRequest& request, const std::vector<long double>& shifts)
{
    // shifts must run parallel to request.species, since the same index names the species in the
    // message. A centre exactly at the limit is accepted. A NaN shift would be passed over by the
    // comparison below, so the numbers behind the shifts have to be checked before this is called.
    for (std::size_t i = 0; i < shifts.size(); ++i) {
        if (!(std::fabs(shifts[i]) > kMaxHalfRange))
            continue;
        const std::string limit = formatGeneral(kMaxHalfRange);
        // Without a frequency the shift was typed and is quoted as such; with one it follows from
        // g, so the message names the g-value to correct.
        if (!request.frequency)
            return "The field shift of species " + std::to_string(i + 1) + ", " + formatGeneral(shifts[i]) +
                   " G, lies beyond the " + limit + " G a field range may span.";
        return "Species " + std::to_string(i + 1) + " (g = " + formatGeneral(request.species[i].g) + ") resonates " +
               formatGeneral(shifts[i]) + " G from the first species' centre, beyond the " + limit +
               " G a field range may span.";
    }
    return std::nullopt;
}

}  // namespace

// True for one unnamed species without frequency, shift or own width, on first-order positions.
// Weight and g are not looked at. The size is tested first because front() needs an element.
bool CalcRequest::singleClassicSpecies() const
{
    if (species.size() != 1 || frequency || positions != LinePositions::FirstOrder)
        return false;
    const SpeciesRequest& s = species.front();
    return s.name.empty() && s.shift == 0 && !s.sigma;
}

// Shape and gamma are shared by the whole request; only the width variation differs per species.
// An index past the last species keeps the default width variation instead of reading outside the
// vector.
LineShapeSettings CalcRequest::lineShapeOf(std::size_t index) const
{
    LineShapeSettings s;
    s.shape = shape;
    s.gamma = gamma;
    if (index < species.size())
        s.widthVariation = species[index].widthVariation;
    return s;
}

// One entry per species, in the order of the request. Without a frequency these are the typed
// shifts. With one, the typed shifts are ignored and each entry is the distance of that species'
// centre field from the first species' centre, so the first species is the origin.
std::vector<long double> speciesShifts(const CalcRequest& request)
{
    std::vector<long double> shifts;
    shifts.reserve(request.species.size());
    if (!request.frequency) {
        for (const SpeciesRequest& s : request.species)
            shifts.push_back(s.shift);
        return shifts;
    }
    const long double nu = *request.frequency;
    const long double first = request.species.empty() ? 0 : centreField(request.species.front().g, nu);
    for (const SpeciesRequest& s : request.species)
        shifts.push_back(centreField(s.g, nu) - first);
    return shifts;
}

// The checks build on each other: the count, then the frequency, then each species, and only then
// the centres computed from them.
std::optional<std::string> speciesRefusal(const CalcRequest& request)
{
    if (request.species.empty() || request.species.size() > kMaxSpecies)
        return "There must be 1 to " + std::to_string(kMaxSpecies) + " species.";
    if (request.frequency && !positiveNumber(*request.frequency))
        return "'" + formatGeneral(*request.frequency) + "' is not a valid microwave frequency (GHz above 0).";
    if (request.frequency && *request.frequency > kMaxFrequency)
        return "The microwave frequency must lie at or below " + formatGeneral(kMaxFrequency) + " GHz (" +
               formatGeneral(*request.frequency) +
               " GHz given): the fields would be too coarse for the line "
               "positions.";
    long double sum = 0;
    for (std::size_t i = 0; i < request.species.size(); ++i) {
        const SpeciesRequest& s = request.species[i];
        // A weight of 0 is allowed for a single species as long as the sum stays above 0: weights
        // 0 and 3 pass, 0 and 0 are refused below.
        if (!std::isfinite(s.weight) || s.weight < 0)
            return speciesError(i, "weight (0 or above)", s.weight);
        sum += s.weight;
        // Only the value that places the species is checked: g with a frequency, the shift without
        // one. A bad entry in the unused one does not stop the calculation.
        if (request.frequency && !positiveNumber(s.g))
            return speciesError(i, "g-value (above 0)", s.g);
        if (!request.frequency && !std::isfinite(s.shift))
            return speciesError(i, "field shift (gauss)", s.shift);
        if (s.sigma && !positiveNumber(*s.sigma))
            return speciesError(i, "line width (sigma above 0)", *s.sigma);
        if (s.sigma && !widthWithinBounds(*s.sigma))
            return speciesError(i, "line width (sigma between " + widthBounds() + ")", *s.sigma);
    }
    if (!(sum > 0) || !std::isfinite(static_cast<double>(sum)))
        return std::string("The weights of the species add up to 0: nothing to calculate.");
    if (request.positions == LinePositions::Exact && !request.frequency)
        return std::string(kExactNeedsFrequencyMessage);
    // Must come last: the shifts are computed from the g-values and the frequency, which are known
    // to be finite and above 0 only after the checks above.
    return centreRefusal(request, speciesShifts(request));
}

std::optional<std::string> xScaleRefusal(double xScale)
{
    if (!std::isfinite(xScale))
        return quotedText(formatGeneral(xScale)) + " is not a valid number (field scale factor).";
    if (xScale < kMinXScale || xScale > kMaxXScale)
        return "The field scale factor must lie between " + formatGeneral(kMinXScale) + " and " +
               formatGeneral(kMaxXScale) + ".";
    return std::nullopt;
}

// The automatic range has no typed ends, so it returns before the custom or observed values are
// touched. The other two modes share the same tests on their span.
std::optional<std::string> rangeRefusal(const RangeRequest& range)
{
    FieldSpan span;
    if (range.mode == FieldRangeMode::Automatic)
        return std::nullopt;
    if (range.mode == FieldRangeMode::Observed) {
        if (!range.observed)
            return std::string("The field range cannot follow the observed spectrum: no observed spectrum with a "
                               "sweep is loaded.");
        span = *range.observed;
    } else {
        span = range.custom;
    }
    if (!std::isfinite(span.from))
        return quotedText(formatGeneral(span.from)) + " is not a valid number (Field range, From).";
    if (!std::isfinite(span.to))
        return quotedText(formatGeneral(span.to)) + " is not a valid number (Field range, To).";
    const std::string from = formatGeneral(span.from), to = formatGeneral(span.to);
    // The ends are compared through shownValue, not as raw doubles, so two ends that it maps to
    // the same number are refused just like reversed ones.
    if (!(shownValue(span.from) < shownValue(span.to)))
        return "The field range needs From below To (Field range, From " + from + " G, To " + to + " G).";
    // The limit applies to each side of the centre, so the end farther from 0 decides: for -30 to
    // 50 G the value tested is 50.
    if (std::max(std::fabs(span.from), std::fabs(span.to)) > kMaxHalfRange)
        return rangeTooWideMessage(from, to);
    return std::nullopt;
}

// A Gaussian line uses neither gamma nor the width variation, so leftover values in them are not
// reported.
std::optional<std::string> lineShapeRefusal(const CalcRequest& request)
{
    if (request.shape == LineShape::Gaussian)
        return std::nullopt;
    if (!positiveNumber(request.gamma))
        return std::string("gamma, the half width of the Lorentzian line, must be above 0 G.");
    if (!widthWithinBounds(request.gamma))
        return "gamma, the half width of the Lorentzian line, must lie between " + widthBounds() + ".";
    for (std::size_t i = 0; i < request.species.size(); ++i) {
        const WidthVariation& v = request.species[i].widthVariation;
        // A row of 0 or below means no width variation for this species, and its B and C are then
        // not examined.
        if (v.row <= 0)
            continue;
        if (!std::isfinite(v.B) || !std::isfinite(v.C))
            return std::string("The width variation B and C must be numbers (gauss).");
        // The row must be below rowCount(): with a count of 5, rows 1 to 4 are accepted and 5 is
        // refused. The species is named only when there are several.
        if (v.row >= request.species[i].table.rowCount())
            return "Width variation: there is no row " + std::to_string(v.row) + " in the coupling table" +
                   (request.species.size() > 1 ? " of species " + std::to_string(i + 1) : std::string()) + ".";
    }
    return std::nullopt;
}

std::optional<std::string> detectionRefusal(const CalcRequest& request)
{
    if (request.harmonic < 0 || request.harmonic > kMaxHarmonic)
        return "The harmonic must be 0 (absorption), 1 or 2 (first or second derivative), not " +
               std::to_string(request.harmonic) + ".";
    if (!std::isfinite(request.modAmp) || request.modAmp < 0)
        return quotedText(formatGeneral(request.modAmp)) +
               " is not a valid modulation amplitude (peak to peak, gauss, 0 or above).";
    if (request.modAmp > kMaxWidth)
        return "The modulation amplitude must lie between 0 and " + formatGeneral(kMaxWidth) + " G.";
    // The harmonic is already known to be in range, so 0 is the only value left to exclude. An
    // amplitude of 0 goes with each harmonic.
    if (request.modAmp > 0 && request.harmonic == 0)
        return std::string("Field modulation needs a harmonic of 1 or 2: the absorption (harmonic 0) is recorded "
                           "without it (modulation amplitude 0).");
    if (!std::isfinite(request.phase) || std::fabs(request.phase) > kMaxPhase)
        return quotedText(formatGeneral(request.phase)) + " is not a valid detection phase (degrees, -" +
               formatGeneral(kMaxPhase) + " to " + formatGeneral(kMaxPhase) + ").";
    return std::nullopt;
}

std::optional<std::string> gridRefusal(const CalcRequest& request)
{
    if (!positiveNumber(request.sigma)) {
        // The text the user chose names the width, unless it says something else.
        const auto typed = parseReal(request.sigmaText);
        // The typed text is quoted only if it stands for the refused value: "-0.5" with sigma
        // -0.5, or unreadable text with sigma NaN. If the text reads 1.2 but sigma is -3, the
        // number -3 is quoted instead.
        const bool sameValue = typed ? *typed == request.sigma : std::isnan(request.sigma);
        return quotedText(sameValue ? request.sigmaText : formatGeneral(request.sigma)) +
               " is not a valid line width (sigma must be a positive number).";
    }
    if (!widthWithinBounds(request.sigma))
        return "The line width sigma must lie between " + widthBounds() + ".";
    // The broad component's settings count only while it is switched on. Its factor needs to be
    // finite but may be 0 or negative, unlike its width.
    if (request.broad.on) {
        if (!positiveNumber(request.broad.sigma) || !widthWithinBounds(request.broad.sigma))
            return quotedText(formatGeneral(request.broad.sigma)) + " is not a valid setting of the broad component.";
        if (!std::isfinite(request.broad.factor))
            return quotedText(formatGeneral(request.broad.factor)) + " is not a valid setting of the broad component.";
    }
    if (request.points < kMinPoints || request.points > kMaxPoints)
        return outside("number of data points", kMinPoints, kMaxPoints);
    return std::nullopt;
}

// The centre data point has only a lower bound here, as the number of observed points is not part
// of the overlay check. The other three settings accept both of their limits.
std::optional<std::string> overlayRefusal(const Overlay& overlay)
{
    if (overlay.obsCenter < 1)
        return std::string("The centre data point must be 1 or above.");
    if (overlay.fieldFine < kFieldFineMin || overlay.fieldFine > kFieldFineMax)
        return outside("field fine shift", kFieldFineMin, kFieldFineMax);
    if (overlay.yScale < kYScaleMin || overlay.yScale > kYScaleMax)
        return outside("Y(obs) Scale", kYScaleMin, kYScaleMax);
    if (overlay.yOffset < kYOffsetMin || overlay.yOffset > kYOffsetMax)
        return outside("Y(obs) Offset", kYOffsetMin, kYOffsetMax);
    return std::nullopt;
}

// The order decides which message appears when several settings are bad: with a bad weight and a
// bad sigma, the weight is reported. A new check belongs after those whose values it relies on.
std::optional<std::string> requestRefusal(const CalcRequest& request)
{
    if (auto refusal = speciesRefusal(request))
        return refusal;
    if (auto refusal = xScaleRefusal(request.xScale))
        return refusal;
    if (auto refusal = rangeRefusal(request.range))
        return refusal;
    if (auto refusal = lineShapeRefusal(request))
        return refusal;
    if (auto refusal = detectionRefusal(request))
        return refusal;
    if (auto refusal = gridRefusal(request))
        return refusal;
    return overlayRefusal(request.overlay);
}

}  // namespace velmora
