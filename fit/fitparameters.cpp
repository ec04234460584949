/*
 * Turns a request into an ordered list of the values a fit can vary, and turns typed names into a
 * free or held flag for each of them. modelParameters builds the list through the add helpers,
 * whose call order is the order of the entries. chooseFitParameters starts from the defaults of
 * that list, frees names, then holds names. Each name first has its spelling checked by
 * fitNameRefusal and is then matched against the entries by names, which relies on that check. The
 * flags are tied to the entries by index alone, so list and choice belong together.
 */
#include "fit/fitparameters.h"

#include "engine/numtext.h"
#include "engine/quotedtext.h"
#include "engine/tablecells.h"

#include <algorithm>
#include <cstdint>

namespace velmora {

namespace {

// Text for the refusal message only. What is accepted is decided in fitNameRefusal, so the two
// have to be kept in step.
constexpr const char* kNameList = "a1, a2, ..., couplings, sigma, gamma, width-b, width-c, weights, g, shifts, "
                                  "mod-amp, phase, center, scale, offset; K:NAME for species K, and K:weight, K:g, K:shift";

// A name split into its species (from 1; 0 when none is given) and the rest.
struct SplitName {
    int species = 0;
    std::string base;
};

// "2:a1" gives species 2 and base "a1"; "a1" gives species 0 and the whole name. Nothing is
// returned when the text before the first colon is no species number, as in ":a1" or "x:a1".
std::optional<SplitName> splitName(const std::string& name)
{
    SplitName split;
    const std::size_t colon = name.find(':');
    split.base = name.substr(colon == std::string::npos ? 0 : colon + 1);
    if (colon != std::string::npos) {
        const std::string number = name.substr(0, colon);
        const std::optional<std::int64_t> k = parseInteger(number);
        // Writing the number back and comparing allows one spelling per species: "02:a1" is turned
        // away because 2 prints as "2". Later matching can then compare plain strings. The range
        // test also has to come before the cast to int.
        if (!k || *k < 1 || *k > static_cast<std::int64_t>(kMaxSpecies) || std::to_string(*k) != number)
            return std::nullopt;
        split.species = static_cast<int>(*k);
    }
    return split;
}

// Judges the spelling alone: "a12" passes, "a", "a0" and "a01" do not. Whether the model has a
// twelfth coupling shows only when chooseFitParameters looks for it.
bool couplingName(const std::string& base)
{
    if (base.size() < 2 || base[0] != 'a')
        return false;
    const std::optional<std::int64_t> n = parseInteger(base.substr(1));
    return n && *n >= 1 && *n <= 1'000'000 && std::to_string(*n) == base.substr(1);
}

// Takes an index from 0 and writes a number from 1, so index 1 gives "2:".
std::string speciesPrefix(int species)
{
    return std::to_string(species + 1) + ":";
}

// "a2" for species 1, "3:a2" for species 3.
std::string scopedName(int species, const std::string& base)
{
    return species == 0 ? base : speciesPrefix(species) + base;
}

// Leaves row and coupling at 0 and the aliases empty; callers that need them fill them in
// afterwards.
ModelParameter parameter(FitQuantity quantity, int species, std::string name, std::string label, bool free)
{
    ModelParameter p;
    p.quantity = quantity;
    p.species = species;
    p.name = std::move(name);
    p.label = std::move(label);
    p.freeByDefault = free;
    return p;
}

// Two numbers are kept per coupling: the table row, and the place among usable rows that names it.
// If the second of three rows is unusable, the third row becomes "a2" while its row number still
// points to the table.
void addCouplings(const CalcRequest& request, std::size_t s, std::vector<ModelParameter>& list)
{
    const TableCells cells = readTableCells(request.species[s].table);
    const bool several = request.species.size() > 1;
    const int species = static_cast<int>(s);
    int place = 0;
    for (const RowCells& row : cells.rows) {
        // A skipped row does not advance the place. The count is read only after the test that it
        // is there.
        if (row.countEmpty || !row.count || *row.count <= 0)
            continue;
        const std::string nucleus(trimmed(row.label));
        std::string label = (several ? "Species " + std::to_string(s + 1) + ", row " : "Row ") +
                            std::to_string(row.row) + (nucleus.empty() ? "" : ": " + nucleus);
        const std::string base = "a" + std::to_string(++place);
        ModelParameter p = parameter(FitQuantity::Coupling, species, scopedName(species, base), std::move(label), true);
        p.row = row.row;
        p.coupling = place;
        // Species 1 has bare names, so its prefixed spelling has to be an alias; the names of
        // other species carry their prefix already.
        if (s == 0)
            p.aliases.push_back("1:" + base);
        list.push_back(std::move(p));
    }
}

// The common sigma and gamma, then each species' own widths.
void addWidths(const CalcRequest& request, std::vector<ModelParameter>& list)
{
    const bool several = request.species.size() > 1;
    // Collects every species without a width of its own; the first gives the shared entry its name
    // and the others become aliases. If species 1 has its own width and 2 and 3 have none, the
    // shared entry is "2:sigma" with alias "3:sigma", and plain "sigma" is left to species 1's own
    // entry below.
    if (request.shape != LineShape::Lorentzian) {
        std::vector<std::string> names;
        for (std::size_t s = 0; s < request.species.size(); ++s)
            if (!request.species[s].sigma)
                names.push_back(scopedName(static_cast<int>(s), "sigma"));
        if (!names.empty()) {
            // The species stays 0 even when the name is "2:sigma", as the value is common to
            // several.
            ModelParameter p = parameter(FitQuantity::Sigma, 0, names.front(), "Sigma (G)", true);
            p.aliases.assign(names.begin() + 1, names.end());
            // Added only when species 1 shares the width. Otherwise its own entry takes this
            // alias, so that no two entries answer to it.
            if (names.front() == "sigma")
                p.aliases.push_back("1:sigma");
            list.push_back(std::move(p));
        }
    }
    if (request.shape != LineShape::Gaussian)
        list.push_back(parameter(FitQuantity::Gamma, 0, "gamma", "Gamma (G)", true));
    for (std::size_t s = 0; s < request.species.size(); ++s) {
        const int species = static_cast<int>(s);
        const std::string who = several ? "Species " + std::to_string(s + 1) + " " : "";
        const SpeciesRequest& sp = request.species[s];
        if (sp.sigma && request.shape != LineShape::Lorentzian) {
            list.push_back(parameter(FitQuantity::OwnSigma, species, scopedName(species, "sigma"),
                                     several ? who + "sigma (G)" : "Own sigma (G)", true));
            if (s == 0)
                list.back().aliases.push_back("1:sigma");
        }
        // B and C are added as a pair, which is why the aliases below can address the last two
        // entries of the list.
        if (request.shape != LineShape::Gaussian && sp.widthVariation.row > 0) {
            const std::string b = several ? who + "width variation B (G)" : "Width variation B (G)";
            const std::string c = several ? who + "width variation C (G)" : "Width variation C (G)";
            list.push_back(parameter(FitQuantity::WidthB, species, scopedName(species, "width-b"), b, true));
            list.push_back(parameter(FitQuantity::WidthC, species, scopedName(species, "width-c"), c, true));
            if (s == 0) {
                list[list.size() - 2].aliases.push_back("1:width-b");
                list.back().aliases.push_back("1:width-c");
            }
        }
    }
}

// These names carry a prefix even for species 1, because the bare "g" stands for the whole group.
// A single species has no share, and without a frequency no shift either: the overlay's centre
// alone places it.
void addSpeciesValues(const CalcRequest& request, std::vector<ModelParameter>& list)
{
    const std::size_t n = request.species.size();
    if (n > 1)
        for (std::size_t s = 0; s < n; ++s)
            list.push_back(parameter(FitQuantity::Weight, static_cast<int>(s),
                                     speciesPrefix(static_cast<int>(s)) + "weight",
                                     "Species " + std::to_string(s + 1) + " share", true));
    if (request.frequency) {
        for (std::size_t s = 0; s < n; ++s)
            list.push_back(parameter(FitQuantity::G, static_cast<int>(s), speciesPrefix(static_cast<int>(s)) + "g",
                                     "g (species " + std::to_string(s + 1) + ")", true));
    } else if (n > 1) {
        for (std::size_t s = 0; s < n; ++s)
            list.push_back(parameter(FitQuantity::Shift, static_cast<int>(s),
                                     speciesPrefix(static_cast<int>(s)) + "shift",
                                     "Species " + std::to_string(s + 1) + " field shift (G)", false));
    }
}

// Whether `name` (checked by fitNameRefusal) names parameter p; groups name several.
bool names(const ModelParameter& p, const std::string& name)
{
    if (p.name == name || std::find(p.aliases.begin(), p.aliases.end(), name) != p.aliases.end())
        return true;
    const std::optional<SplitName> split = splitName(name);
    const int species = split->species == 0 ? 0 : split->species - 1;
    // "couplings" and "1:couplings" both reach species index 0 here.
    if (split->base == "couplings")
        return p.quantity == FitQuantity::Coupling && p.species == species;
    // A prefixed name such as "2:g" can match only exactly, which was tried above. Bare group
    // names go on to the tests below.
    if (split->species != 0)
        return false;
    return (name == "weights" && p.quantity == FitQuantity::Weight) || (name == "g" && p.quantity == FitQuantity::G) ||
           (name == "shifts" && p.quantity == FitQuantity::Shift);
}

// The modulation amplitude and the phase, held by default: a spectrometer's settings are known.
// The plain first derivative lists them only when they are to be freed, so that a measured
// spectrum with a phase error or over-modulation can be fitted from the classic model.
void addDetection(const CalcRequest& request, const std::vector<std::string>& freeNames,
                  std::vector<ModelParameter>& list)
{
    // A detection that is not plain lists both entries, apart from the amplitude at harmonic 0. A
    // plain one lists an entry only if its exact name is among the names to free.
    const bool plain = request.detection().plain();
    const auto named = [&](const char* name) {
        return !plain || std::find(freeNames.begin(), freeNames.end(), name) != freeNames.end();
    };
    if (request.harmonic != 0 && named("mod-amp"))
        list.push_back(parameter(FitQuantity::ModAmp, 0, "mod-amp", "Modulation amplitude (G)", false));
    if (named("phase"))
        list.push_back(parameter(FitQuantity::Phase, 0, "phase", "Phase (degrees)", false));
}

}  // namespace

std::vector<ModelParameter> modelParameters(const CalcRequest& request, const std::vector<std::string>& freeNames)
{
    std::vector<ModelParameter> list;
    for (std::size_t s = 0; s < request.species.size(); ++s)
        addCouplings(request, s, list);
    addWidths(request, list);
    addSpeciesValues(request, list);
    addDetection(request, freeNames, list);
    // One name and one quantity serve both cases; only the label and the default change.
    const bool absolute = request.frequency.has_value();
    list.push_back(parameter(FitQuantity::Centre, 0, "center", absolute ? "Field correction (G)" : "Field position (G)",
                             !absolute));
    list.push_back(parameter(FitQuantity::Scale, 0, "scale", "Y(obs) scale (%)", true));
    list.push_back(parameter(FitQuantity::Offset, 0, "offset", "Y(obs) offset", false));
    return list;
}

std::optional<std::string> fitNameRefusal(const std::string& name)
{
    const std::optional<SplitName> split = splitName(name);
    const auto unknown = [&] { return "unknown fit parameter " + quotedText(name) + " (" + kNameList + ")"; };
    if (!split)
        return unknown();
    // The three lists follow the prefix rule: with or without a species, only with one, only
    // without one. "g" stands in two of them, since "2:g" is one value and "g" the group.
    static const char* const anySpecies[] = {"couplings", "sigma", "width-b", "width-c"};
    static const char* const oneSpecies[] = {"weight", "g", "shift"};
    static const char* const common[] = {"gamma", "weights", "g",       "shifts", "center",
                                         "scale", "offset",  "mod-amp", "phase"};
    const std::string& base = split->base;
    if (couplingName(base) || std::find(std::begin(anySpecies), std::end(anySpecies), base) != std::end(anySpecies))
        return std::nullopt;
    if (split->species != 0 && std::find(std::begin(oneSpecies), std::end(oneSpecies), base) != std::end(oneSpecies))
        return std::nullopt;
    if (split->species == 0 && std::find(std::begin(common), std::end(common), base) != std::end(common))
        return std::nullopt;
    // Has to follow the test of the one-species names, or "2:g" would be refused here. "2:gamma"
    // does end here and gets the clearer message.
    if (split->species != 0 && std::find(std::begin(common), std::end(common), base) != std::end(common))
        return quotedText(name) + ": " + base + " is not a value of one species";
    return unknown();
}

// A name in both lists ends up held, because the held names are applied last. On a refusal the
// flags are left as far as they had been set, so read refusal before free.
FitChoice chooseFitParameters(const std::vector<ModelParameter>& parameters, const std::vector<std::string>& freeNames,
                              const std::vector<std::string>& fixNames)
{
    FitChoice choice;
    for (const ModelParameter& p : parameters)
        choice.free.push_back(p.freeByDefault);
    const auto apply = [&](const std::vector<std::string>& list, bool value) {
        for (const std::string& name : list) {
            if (const auto refusal = fitNameRefusal(name)) {
                choice.refusal = *refusal;
                return false;
            }
            // The search goes on after a match, since a group name sets several entries.
            bool found = false;
            for (std::size_t i = 0; i < parameters.size(); ++i)
                if (names(parameters[i], name)) {
                    choice.free[i] = value;
                    found = true;
                }
            // The spelling is right but the model lacks the value, as with "a9" when there are
            // three couplings.
            if (!found) {
                choice.refusal = "this model has no parameter " + quotedText(name);
                return false;
            }
        }
        return true;
    };
    if (!apply(freeNames, true) || !apply(fixNames, false))
        return choice;
    const auto centre = std::find_if(parameters.begin(), parameters.end(),
                                     [](const ModelParameter& p) { return p.quantity == FitQuantity::Centre; });
    if (centre == parameters.end() || !choice.free[static_cast<std::size_t>(centre - parameters.begin())])
        return choice;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const ModelParameter& p = parameters[i];
        // Only species 1 gives way; the others keep their freedom to move relative to it. With a
        // frequency, freeing "center" while "1:g" is free by default holds "1:g" again, even if
        // the caller named it too.
        if (choice.free[i] && p.species == 0 && (p.quantity == FitQuantity::G || p.quantity == FitQuantity::Shift)) {
            choice.free[i] = false;
            choice.notes.push_back(p.name + " is held: the centre is free, and both place the same lines.");
        }
    }
    return choice;
}

}  // namespace velmora
