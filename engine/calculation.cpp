/*
 * Turns coupling tables and settings typed as text into a normalised spectrum. One route goes in
 * steps: rangePass proposes a field range, stickSpectrum computes the lines inside a range, and
 * lineShape broadens them onto the output grid. The other is Calculator::calculate, which packs
 * everything into one CalcRequest, runs the free calculate, and translates its result into a
 * CalcOutcome. The Calculator keeps the spectrum, sticks, components and centre field as members,
 * and what a stopped run does to them depends on why it stopped.
 */
#include "engine/calculation.h"

#include "engine/linesum.h"
#include "engine/linesynthesis.h"
#include "engine/numtext.h"
#include "engine/quotedtext.h"
#include "engine/tablecells.h"

#include <cmath>
#include <limits>

namespace velmora {

// The half-width is the table's reach times the scale factor, rounded half to even, and the range
// is one gauss wider on both sides. A reach of 12.3 with a factor of 1.5 gives 18.45, so 18, and
// the range -19 to 19. The caller's table is changed: its unfilled rows are purged.
RangePassResult rangePass(CouplingTable& table, const std::string& xScaleDisp)
{
    RangePassResult result;
    purgeUnfilledRows(table);
    const TableReach reach = tableReach(readTableCells(table));
    result.ncheck = reach.usable;
    if (reach.error || result.ncheck == 0) {
        // With no usable row and no error from the reach, the result carries neither a range nor
        // an error; callers have to look at ncheck.
        result.error = reach.error;
        return result;
    }
    const auto scale = parseReal(xScaleDisp);
    if (!scale) {
        result.error = quotedText(xScaleDisp) + " is not a valid number (field scale factor).";
        return result;
    }
    const long double half = static_cast<long double>(reach.value) * *scale;
    const auto R = roundHalfEven(half);
    if (!R || *R < 0 || *R > 1'000'000'000'000'000) {
        result.error =
            "The field range cannot be set: the couplings give a half-width of " + formatGeneral(half) + " G.";
        result.rangeTooWide = true;
        return result;
    }
    // The extra gauss keeps the range from being empty when R is 0: it is then -1 to 1.
    result.gauss_min = formatGeneral(-(static_cast<long double>(*R) + 1));
    result.gauss_max = formatGeneral(static_cast<long double>(*R) + 1);
    return result;
}

std::optional<std::string> splittingRefusal(const CouplingTable& table, std::int64_t n)
{
    return splittingRefusal(readTableCells(table), n);
}

StickResult stickSpectrum(const CouplingTable& table, const std::string& gaussMinText, const std::string& gaussMaxText)
{
    StickResult result;
    const auto gmax = parseReal(gaussMaxText);
    const auto gmin = parseReal(gaussMinText);
    if (!gmax || !gmin) {
        // When both texts are bad the upper limit is the one named.
        result.error = quotedText(gmax ? gaussMinText : gaussMaxText) + " is not a valid number (field range).";
        return result;
    }
    const double x_range = static_cast<double>(static_cast<long double>(*gmax) - *gmin);
    // Written as a negation so that a NaN is refused too. An empty or reversed range gets the same
    // message and flag as one that is too wide.
    if (!(x_range > 0) || x_range / 2 > kMaxHalfRange) {
        result.error = rangeTooWideMessage(gaussMinText, gaussMaxText);
        result.rangeTooWide = true;
        return result;
    }
    LatticeSticks lattice = latticeSticks(readTableCells(table), *gmin, *gmax, 0);
    // Messages are taken over before the error check, so a refused run still delivers them.
    result.messages = std::move(lattice.messages);
    result.peakNotFound = lattice.peakNotFound;
    result.error = std::move(lattice.error);
    result.rangeTooWide = lattice.refused;
    if (result.error)
        return result;
    result.sticks.gaussMin = lattice.sticks.gaussMin;
    result.sticks.n = lattice.sticks.n;
    result.sticks.lines.reserve(lattice.sticks.lines.size());
    for (const ProjectedLine& l : lattice.sticks.lines)
        result.sticks.lines.push_back({l.field, l.intensity});
    return result;
}

namespace {

// The line-shape settings as numbers.
struct LineShapeValues {
    double gmin = 0, gmax = 0;              // field range, gauss
    double sigma = 0;                       // gauss, above 0
    // Filled only when the broad component is on; shapedSpectrum dereferences them under the same
    // condition, after readLineShapeValues has refused missing values.
    std::optional<double> sigma2, yFactor;  // the broad component, when it is on
    int N = 0;                              // intervals of the output grid
};

// The input checks: the reason when a setting cannot be used.
std::optional<std::string> readLineShapeValues(const std::string& gaussMinText, const std::string& gaussMaxText,
                                               const CalcSettings& settings, LineShapeValues& v)
{
    const auto gmin = parseReal(gaussMinText);
    const auto gmax = parseReal(gaussMaxText);
    if (!gmin || !gmax)
        return "'" + (gmin ? gaussMaxText : gaussMinText) + "' is not a valid number (field range).";
    const auto sigma = parseReal(settings.sigma);
    if (!sigma || !(*sigma > 0))
        return "'" + settings.sigma + "' is not a valid line width (sigma must be a positive number).";
    if (settings.broad) {
        v.sigma2 = parseReal(settings.sigma2);
        v.yFactor = parseReal(settings.yFactor);
        // The broad width must be above zero, but the factor may be any number, zero and negative
        // included. The width is named first if both are bad.
        if (!v.sigma2 || !(*v.sigma2 > 0) || !v.yFactor)
            return "'" + (v.sigma2 && *v.sigma2 > 0 ? settings.yFactor : settings.sigma2) +
                   "' is not a valid setting of the broad component.";
    }
    if (settings.no_points < 1)
        return std::string("The number of data points must be at least 1.");
    v.gmin = *gmin;
    v.gmax = *gmax;
    v.sigma = *sigma;
    v.N = settings.no_points;
    return std::nullopt;
}

// The output grid filled by `addLinesTo`, the broad component added, then normalised.
template <class AddLines>
LineShapeResult shapedSpectrum(const std::string& gaussMinText, const std::string& gaussMaxText,
                               const CalcSettings& settings, const AddLines& addLinesTo)
{
    LineShapeResult result;
    LineShapeValues v;
    if (auto error = readLineShapeValues(gaussMinText, gaussMaxText, settings, v)) {
        result.error = std::move(error);
        return result;
    }
    OutputGrid grid;
    Spectrum sp = gridSpectrum(v.gmin, v.gmax, v.N, grid);
    // The order matters: the lines come first, because a callback may overwrite y_sum, then the
    // broad component, and normalising last so that one scale covers both.
    addLinesTo(v.sigma, grid, sp);
    if (settings.broad)
        addBroadComponent(*v.sigma2, *v.yFactor, grid, sp);
    if (!normalise(sp, result.scale)) {
        result.error = "Nothing to normalise: the calculated spectrum has no value above zero "
                       "(no line is left and no broad component is added).";
        result.nothingToNormalise = true;
        return result;
    }
    result.spectrum = std::move(sp);
    return result;
}

}  // namespace

LineShapeResult lineShape(const StickSpectrum& sticks, const std::string& gaussMinText, const std::string& gaussMaxText,
                          const CalcSettings& settings)
{
    return shapedSpectrum(
        gaussMinText, gaussMaxText, settings,
        [&](double sigma, const OutputGrid& grid, Spectrum& sp) { addLines(sticks, sigma, grid, sp); });
}

LineShapeResult lineShape(const ProjectedSticks& sticks, const std::string& gaussMinText,
                          const std::string& gaussMaxText, const CalcSettings& settings)
{
    return shapedSpectrum(gaussMinText, gaussMaxText, settings, [&](double sigma, const OutputGrid&, Spectrum& sp) {
        // The sum is assigned, not added, so it replaces whatever gridSpectrum left in y_sum.
        sp.y_sum = lineSum(sticks, sp.x_real, sigma, settings.lineShape);
        // Gives y_sum one value for each output field, with zeros for those lineSum returned no
        // value for.
        sp.y_sum.resize(sp.x_real.size(), 0.0);
    });
}

namespace {

// A text's number; NaN when it is none, which the calculation refuses when it needs the value.
double numberOf(const std::string& text)
{
    return parseReal(text).value_or(std::numeric_limits<double>::quiet_NaN());
}

RangeRequest rangeOf(const FieldRangeSetting& setting)
{
    RangeRequest range;
    range.mode = setting.mode;
    // Both limits are converted whatever the mode, so a limit that is not in use may be NaN here.
    range.custom = {numberOf(setting.from), numberOf(setting.to)};
    range.observed = setting.observed;
    return range;
}

// The settings that every species shares, converted once.
CalcRequest requestOf(const CalcSettings& settings)
{
    // Table, width variation, positions and frequency are not set here; the two calculate
    // overloads fill in those they need.
    CalcRequest request;
    request.sigma = numberOf(settings.sigma);
    request.sigmaText = settings.sigma;
    request.shape = settings.lineShape.shape;
    request.gamma = settings.lineShape.gamma;
    request.range = rangeOf(settings.fieldRange);
    request.xScale = numberOf(settings.xScaleDisp);
    request.points = settings.no_points;
    request.broad = {settings.broad, numberOf(settings.sigma2), numberOf(settings.yFactor)};
    return request;
}

CalcStop oldStop(StopReason reason)
{
    // Several reasons share one old value: too much work reads as a range too wide, and invalid
    // input, rounding only and cancelling all end as InvalidNumber.
    switch (reason) {
    case StopReason::None:
        return CalcStop::None;
    case StopReason::NoCoupling:
        return CalcStop::NoCoupling;
    case StopReason::RangeTooWide:
    case StopReason::TooMuchWork:
        return CalcStop::RangeTooWide;
    case StopReason::LineShapeRefused:
        return CalcStop::LineShapeRefused;
    case StopReason::NothingToNormalise:
        return CalcStop::NothingToNormalise;
    case StopReason::InvalidInput:
    case StopReason::OnlyRounding:
    case StopReason::Cancelled:
        break;
    }
    return CalcStop::InvalidNumber;
}

CalcOutcome outcomeOf(const CalcResult& r)
{
    CalcOutcome out;
    out.stop = oldStop(r.stop);
    out.messages = r.messages;
    out.peakNotFound = r.peakNotFound;
    if (r.range) {
        out.gauss_min = formatGeneral(r.range->from);
        out.gauss_max = formatGeneral(r.range->to);
    }
    out.drawn = r.finished();
    return out;
}

// The request names a setting that is not a number by its value (NAN); the old interface named
// it by the text it was given.
void nameAsTyped(CalcResult& r, const CalcRequest& request, const CalcSettings& settings)
{
    if (r.stop != StopReason::InvalidInput || r.messages.empty())
        return;
    std::string& last = r.messages.back();
    const FieldSpan& custom = request.range.custom;
    const BroadRequest& broad = request.broad;
    // A NaN alone does not prove that this setting stopped the run, since an unused one may be NaN
    // as well. The refusal is therefore rebuilt and compared with the last message. If the wording
    // that calculate reports and the one built here drift apart, the typed text silently stops
    // being shown.
    if (std::isnan(request.xScale) && last == xScaleRefusal(request.xScale)) {
        last = quotedText(settings.xScaleDisp) + " is not a valid number (field scale factor).";
    } else if ((std::isnan(custom.from) || std::isnan(custom.to)) && last == rangeRefusal(request.range)) {
        last = fieldRangeRefusal(settings.fieldRange).value_or(last);
    } else if ((std::isnan(broad.sigma) || std::isnan(broad.factor)) && last == gridRefusal(request)) {
        last = "'" + (std::isnan(broad.sigma) ? settings.sigma2 : settings.yFactor) +
               "' is not a valid setting of the broad component.";
    }
}

// OnlyRounding belongs here although oldStop reports it as InvalidNumber, so its spectrum is
// discarded in the same way.
bool nothingNormalised(StopReason reason)
{
    return reason == StopReason::NothingToNormalise || reason == StopReason::OnlyRounding;
}

}  // namespace

CalcOutcome Calculator::calculate(CouplingTable& table, const CalcSettings& settings)
{
    // Cleared before the run, so any stop leaves them empty, while spectrum_, sticks_ and
    // lineShape_ keep their previous contents unless the run finishes or cannot be normalised.
    centreField_.reset();
    components_.clear();
    purgeUnfilledRows(table);
    CalcRequest request = requestOf(settings);
    // Relies on a new CalcRequest already holding one species.
    request.species.front().table = table;
    request.species.front().widthVariation = settings.lineShape.widthVariation;
    // The qualifier is needed: inside the class, the plain name finds the member functions and
    // hides the free one.
    CalcResult r = velmora::calculate(request);
    nameAsTyped(r, request, settings);
    ncheck_ = r.usableRows;
    const CalcOutcome out = outcomeOf(r);
    if (r.finished()) {
        spectrum_ = std::move(r.spectrum);
        sticks_ = std::move(r.sticks);
        lineShape_ = settings.lineShape;
    } else if (nothingNormalised(r.stop)) {
        // A spectrum that could not be normalised must not be drawn or saved in its place.
        spectrum_ = Spectrum{};
        sticks_ = std::move(r.sticks);
    }
    return out;
}

CalcOutcome Calculator::calculate(std::vector<Species>& species, const CalcSettings& settings)
{
    if (species.empty()) {
        // An empty list is run as one default species, so the one-table overload decides the
        // outcome and resets the state.
        std::vector<Species> none(1);
        return calculate(none.front().table, settings);
    }
    const SpeciesSetup setup = readSpecies(species, settings.frequency);
    if (setup.error) {
        // Only the row count is reset on this path; the spectrum and the other members stay as
        // they were.
        ncheck_ = 0;
        CalcOutcome out;
        out.stop = CalcStop::InvalidNumber;
        out.messages.push_back(*setup.error);
        return out;
    }
    // One species on the lattice without a shift is the one-table command, its state included.
    if (species.size() == 1 && settings.positions == LinePositions::FirstOrder && setup.species.front().shift == 0) {
        CalcSettings own = settings;
        // The species' own width replaces the shared one as text, because the one-table overload
        // parses it again and quotes it in messages.
        if (setup.species.front().sigma)
            own.sigma = trimmed(species.front().sigma);
        CalcOutcome out = calculate(species.front().table, own);
        // Has to follow the call, which resets centreField_. It is set even when the run stopped.
        centreField_ = setup.species.front().b0;
        if (out.drawn)
            components_ = {spectrum_};
        return out;
    }
    CalcRequest request = requestOf(settings);
    // Drops the species a new request starts with; otherwise it would be calculated along with the
    // list.
    request.species.clear();
    for (std::size_t i = 0; i < species.size(); ++i) {
        purgeUnfilledRows(species[i].table);
        // setup.species runs parallel to species. Purging removes table rows, not species, so the
        // index still matches.
        const SpeciesValues& v = setup.species[i];
        SpeciesRequest s;
        s.name = species[i].name;
        s.table = species[i].table;
        s.weight = static_cast<double>(v.weight);
        // With a frequency the g-value places the species, so the shift is zeroed to keep it from
        // being moved twice.
        s.shift = setup.frequencyGHz ? 0.0 : static_cast<double>(v.shift);
        s.g = v.g ? static_cast<double>(*v.g) : s.g;
        s.sigma = v.sigma;
        s.widthVariation = settings.lineShape.widthVariation;
        request.species.push_back(std::move(s));
    }
    if (setup.frequencyGHz)
        request.frequency = static_cast<double>(*setup.frequencyGHz);
    request.positions = settings.positions;
    CalcResult r = velmora::calculate(request);
    nameAsTyped(r, request, settings);
    ncheck_ = r.usableRows;
    const CalcOutcome out = outcomeOf(r);
    if (r.finished()) {
        spectrum_ = std::move(r.spectrum);
        sticks_ = std::move(r.sticks);
        lineShape_ = settings.lineShape;
        centreField_ = r.centreField;
        components_ = std::move(r.components);
    } else if (nothingNormalised(r.stop)) {
        spectrum_ = Spectrum{};
        sticks_ = std::move(r.sticks);
        // The old components belong to a spectrum that has just been discarded. On other stops
        // both are kept, so they still match each other.
        components_.clear();
        centreField_ = r.centreField;
    }
    return out;
}

}  // namespace velmora
