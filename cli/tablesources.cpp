/*
 * Turns coupling tables, saved files and projects into one calculation request and lays the front
 * end's settings over it. readSource or sourceOfTable makes a SourceRequest, addSource folds it
 * into the shared SourcedRequest, and applyGiven then replaces what the front end set.
 * settingsRefusal and placeObserved come after that, because both weigh what was given against
 * what the first source recorded. These later steps return a refusal text, and an empty optional
 * means the step succeeded.
 */
#include "cli/tablesources.h"

#include "engine/numtext.h"
#include "export/calcdfile.h"
#include "observed/observedrange.h"
#include "project/project.h"
#include "project/projectrequest.h"

#include <limits>

namespace velmora {

namespace {

// Text that does not parse becomes NaN and not an error, so reading goes on and the value stays in
// the request. NaN fails every ordered comparison, so a later range test has to be written so that
// NaN lands on its refusing side.
double numberOf(const std::string& text)
{
    return parseReal(text).value_or(std::numeric_limits<double>::quiet_NaN());
}

SourceRequest projectSource(const Project& project)
{
    SourceRequest s;
    s.request = requestFromProject(project);
    // A range left here would still describe the project's own points; placeObserved fills it
    // again from the spectrum of the run.
    s.request.range.observed.reset();
    // These marks make settingsRefusal check the project's sigma and make placeObserved keep its
    // centre instead of taking the middle point.
    s.recorded.add(Setting::Sigma);
    s.recorded.add(Setting::Center);
    // Gamma is kept while the lines are Gaussian, for the panel; only a Lorentzian part uses it.
    if (s.request.shape != LineShape::Gaussian)
        s.recorded.add(Setting::Gamma);
    return s;
}

SpeciesRequest speciesOf(const Species& texts)
{
    SpeciesRequest s;
    s.name = texts.name;
    s.table = texts.table;
    s.weight = numberOf(texts.weight);
    s.shift = numberOf(texts.shift);
    s.g = numberOf(texts.g);
    // Blank and unreadable differ: a blank sigma leaves the member at its default, while text that
    // fails to parse stores NaN.
    if (!trimmed(texts.sigma).empty())
        s.sigma = numberOf(texts.sigma);
    return s;
}

// A plain table, or the record of a saved file: its table or species, sigma text, line shape
// (the width variation for every species, as the record holds one), frequency and positions.
SourceRequest savedFileSource(TableReadResult read)
{
    SourceRequest s;
    CalcRequest& r = s.request;
    // A default request already holds a species, which front() relies on. A plain table moves into
    // it, while a species record replaces the whole list; without clear() the default species
    // would stay ahead of the recorded ones.
    if (read.species.species.empty()) {
        r.species.front().table = std::move(read.table);
    } else {
        r.species.clear();
        for (const Species& texts : read.species.species)
            r.species.push_back(speciesOf(texts));
    }
    // A blank text leaves the frequency untouched; applyGiven tests whether one is present before
    // it lets exact positions through.
    if (!trimmed(read.species.frequency).empty())
        r.frequency = numberOf(read.species.frequency);
    r.positions = read.species.positions;
    if (read.sigma) {
        // The number is read before the text is moved away; in the other order numberOf would get
        // a moved-from string.
        r.sigma = numberOf(*read.sigma);
        r.sigmaText = std::move(*read.sigma);
        s.recorded.add(Setting::Sigma);
    }
    if (read.detection) {
        r.harmonic = read.detection->harmonic;
        r.modAmp = read.detection->modAmp;
        r.phase = read.detection->phase;
    }
    if (read.lineShape) {
        r.shape = read.lineShape->shape;
        // A gamma of 0 or less is not marked as recorded, so a saved shape with a Lorentzian part
        // is then refused by settingsRefusal unless the front end gives a gamma.
        if (read.lineShape->gamma > 0) {
            r.gamma = read.lineShape->gamma;
            s.recorded.add(Setting::Gamma);
        }
        // Has to follow the filling of the species list, since it writes into the entries already
        // there.
        for (SpeciesRequest& species : r.species)
            species.widthVariation = read.lineShape->widthVariation;
    }
    return s;
}

// The words bring their own leading blank: 1 with " value" gives "1 value", while 0 and 3 take the
// plural.
std::string countText(std::size_t n, const char* one, const char* many)
{
    return std::to_string(n) + (n == 1 ? one : many);
}

// The lists of values per species, each checked against the number of species.
std::optional<std::string> applyLists(const SpeciesLists& lists, const SettingNames& names, CalcRequest& r)
{
    const std::size_t n = r.species.size();
    const auto lengthRefusal = [&](Setting list, std::size_t given) {
        return names.name(list) + " gives " + countText(given, " value", " values") + " for " +
               countText(n, " species", " species") + " (one per " + names.onePer + ")";
    };
    // All lengths are checked before the loop writes anything, so a refused list leaves every
    // species unchanged and the indexing below stays in bounds.
    if (lists.weights && lists.weights->size() != n)
        return lengthRefusal(Setting::Weights, lists.weights->size());
    if (lists.shifts && lists.shifts->size() != n)
        return lengthRefusal(Setting::Shifts, lists.shifts->size());
    // One g may serve every species: with 3 species, lists of 1 or 3 values pass and a list of 2
    // is refused. The loop then reads index 0 each time for the single value.
    if (lists.g && lists.g->size() != n && lists.g->size() != 1)
        return lengthRefusal(Setting::G, lists.g->size());
    for (std::size_t i = 0; i < n; ++i) {
        SpeciesRequest& s = r.species[i];
        if (lists.weights)
            s.weight = (*lists.weights)[i];
        if (lists.shifts)
            s.shift = (*lists.shifts)[i];
        if (lists.g)
            s.g = (*lists.g)[lists.g->size() == 1 ? 0 : i];
        if (lists.widthVariation)
            s.widthVariation = *lists.widthVariation;
    }
    return std::nullopt;
}

// Each setting given replaces what the sources hold.
void applyValues(const GivenSettings& given, CalcRequest& r)
{
    const CalcRequest& v = given.values;
    // The values of settings not given are only defaults, so each copy depends on its mark; an
    // unconditional copy would wipe out what the sources hold.
    const auto has = [&](Setting s) { return given.given.has(s); };
    // Number and text are replaced as a pair, or sigmaText would keep the source's wording beside
    // a new value.
    if (has(Setting::Sigma)) {
        r.sigma = v.sigma;
        r.sigmaText = v.sigmaText;
    }
    if (has(Setting::Points))
        r.points = v.points;
    if (has(Setting::Scale))
        r.xScale = v.xScale;
    if (has(Setting::Broad))
        r.broad = v.broad;
    if (has(Setting::Shape))
        r.shape = v.shape;
    if (has(Setting::Gamma))
        r.gamma = v.gamma;
    // The observed part of the range is left alone, as placeObserved derives it from the spectrum.
    if (has(Setting::Range)) {
        r.range.mode = v.range.mode;
        r.range.custom = v.range.custom;
    }
    if (has(Setting::Center))
        r.overlay.obsCenter = v.overlay.obsCenter;
    if (has(Setting::FieldFine))
        r.overlay.fieldFine = v.overlay.fieldFine;
    if (has(Setting::YScale))
        r.overlay.yScale = v.overlay.yScale;
    if (has(Setting::YOffset))
        r.overlay.yOffset = v.overlay.yOffset;
    if (has(Setting::Frequency))
        r.frequency = v.frequency;
    if (has(Setting::Order))
        r.positions = v.positions;
    if (has(Setting::Harmonic))
        r.harmonic = v.harmonic;
    if (has(Setting::ModAmp))
        r.modAmp = v.modAmp;
    if (has(Setting::Phase))
        r.phase = v.phase;
}

}  // namespace

SourceRead readSource(std::string_view text)
{
    // Text recognised as a project does not fall back to the table reader: when readProject fails,
    // its own error is returned.
    if (looksLikeProject(text)) {
        const ProjectRead read = readProject(text);
        if (!read.project)
            return {std::nullopt, read.error};
        return {projectSource(*read.project), {}};
    }
    TableReadResult read = readTableText(text);
    if (read.error)
        return {std::nullopt, *read.error};
    return {savedFileSource(std::move(read)), {}};
}

// Nothing is marked as recorded, so settingsRefusal skips the sigma check and a Lorentzian part
// needs a gamma from the front end.
SourceRequest sourceOfTable(CouplingTable table)
{
    SourceRequest s;
    s.request.species.front().table = std::move(table);
    return s;
}

std::optional<std::string> addSource(SourceRequest source, std::string name, SourcedRequest& sourced)
{
    // The count before this call decides, so 0 means the first source. It goes up even when the
    // call ends in a refusal.
    if (sourced.sources++ == 0) {
        sourced.request = std::move(source.request);
        sourced.recorded = source.recorded;
        sourced.firstName = std::move(name);
    } else {
        std::vector<SpeciesRequest>& all = sourced.request.species;
        for (SpeciesRequest& s : source.request.species)
            all.push_back(std::move(s));
    }
    // Checked after the species are in, so a single source can exceed the limit too. A refusal
    // does not take them out again; the caller should drop the combined request.
    if (sourced.request.species.size() > kMaxSpecies)
        return "the TABLEs hold more than " + std::to_string(kMaxSpecies) + " species";
    return std::nullopt;
}

std::optional<std::string> applyGiven(const GivenSettings& given, const SettingNames& names, SourcedRequest& sourced)
{
    CalcRequest& r = sourced.request;
    applyValues(given, r);
    if (auto refusal = applyLists(given.lists, names, r))
        return refusal;
    // Tested on the merged request because the two halves may come from different places: exact
    // positions from a saved file pass once the front end gives a frequency.
    if (r.positions == LinePositions::Exact && !r.frequency)
        return names.name(Setting::Order) + " exact needs " + names.mention(Setting::Frequency) +
               ": exact line positions need a microwave frequency";
    return std::nullopt;
}

std::optional<std::string> settingsRefusal(const GivenSettings& given, const SettingNames& names,
                                           const SourcedRequest& sourced)
{
    const CalcRequest& r = sourced.request;
    if (!given.given.has(Setting::Sigma) && sourced.recorded.has(Setting::Sigma)) {
        // putSigma writes into this scratch request, so its verdict can be had while the sourced
        // request stays const.
        CalcRequest check;
        if (!putSigma(r.sigma, r.sigmaText, check))
            return "the sigma " + quotedName(r.sigmaText) + " of " + shownName(sourced.firstName) +
                   " is not a width in gauss from 1E-6 to 1E6";
    }
    // Without this test the calculation would run on the default gamma, which nobody chose.
    if (r.shape != LineShape::Gaussian && !given.given.has(Setting::Gamma) && !sourced.recorded.has(Setting::Gamma))
        return names.name(Setting::Shape) + " " + std::string(shapeOptionName(r.shape)) + " needs " +
               names.mention(Setting::Gamma) + ", the Lorentzian half width in gauss";
    // The harmonic and the modulation may come from different places (an option, a record).
    if (auto refusal = detectionRefusal(r))
        return refusal;
    return std::nullopt;
}

std::optional<std::string> placeObserved(const ObservedSpectrum& observed, const std::string& observedName,
                                         const GivenSettings& given, const SettingNames& names, SourcedRequest& sourced)
{
    Overlay& overlay = sourced.request.overlay;
    const int nobs = observed.nobs();
    // In this file only projectSource marks the centre as recorded, so the mark also tells the
    // refusal below which wording to use.
    const bool fromProject = !given.given.has(Setting::Center) && sourced.recorded.has(Setting::Center);
    // Integer division: 1023 points give centre 511.
    if (!given.given.has(Setting::Center) && !fromProject)
        overlay.obsCenter = nobs / 2;
    if (overlay.obsCenter > nobs) {
        // Named as it was given: a setting, or a project's value the user never typed.
        const std::string points =
            "needs an integer from 1 to " + std::to_string(nobs) + ", the points of " + shownName(observedName);
        if (!fromProject)
            return names.name(Setting::Center) + " " + points;
        return "observed.center " + std::to_string(overlay.obsCenter) + " of " + shownName(sourced.firstName) + " " +
               points + "; give " + names.name(Setting::Center) + " to place another point";
    }
    // Computed from the overlay, so it must follow the choice of the centre, and applyGiven must
    // already have put in the overlay settings.
    sourced.request.range.observed = observedFieldRange(observed, overlay);
    return std::nullopt;
}

void purgeTables(CalcRequest& request)
{
    for (SpeciesRequest& s : request.species)
        purgeUnfilledRows(s.table);
}

}  // namespace velmora
