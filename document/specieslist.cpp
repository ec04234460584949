/*
 * Edits the species list of a request and turns its numbers into texts and back. The functions
 * work on the request in place; one that refuses returns its message before it has changed
 * anything, and nullopt otherwise. Typed numbers pass speciesTextError before they are stored.
 * Adding, duplicating and removing also move the caller's current index, so that it still names a
 * species of the changed list.
 */
#include "document/specieslist.h"

#include "engine/isotopologues.h"
#include "engine/numtext.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

namespace velmora {

namespace {

std::string limitMessage()
{
    return "At most " + std::to_string(kMaxSpecies) + " species can be held.";
}

double numberIn(const std::string& text)
{
    // Unreadable text gives 0, so typed text has to be checked before it comes here.
    return parseReal(text).value_or(0.0);
}

// The species as the isotopologue split reads them: texts.
std::vector<Species> speciesAsTexts(const CalcRequest& request)
{
    std::vector<Species> texts;
    for (std::size_t i = 0; i < request.species.size(); ++i) {
        const std::array<std::string, 4> t = speciesTexts(request, i);
        const SpeciesRequest& s = request.species[i];
        // Shift and g are written separately because t[2] holds only one of them, depending on
        // whether a frequency is set.
        texts.push_back(Species{s.name, s.table, t[1], valueText(s.shift), valueText(s.g), t[3]});
    }
    return texts;
}

}  // namespace

std::string freeSpeciesName(const std::vector<SpeciesRequest>& species)
{
    // Starts one past the count and goes up until the name is free: with two species, one of them
    // called Species 3, the result is Species 4.
    for (std::size_t n = species.size() + 1;; ++n) {
        std::string name = "Species " + std::to_string(n);
        if (std::none_of(species.begin(), species.end(), [&](const SpeciesRequest& s) { return s.name == name; }))
            return name;
    }
}

std::optional<std::string> addSpecies(CalcRequest& request, std::size_t& current)
{
    if (request.species.size() >= kMaxSpecies)
        return limitMessage();
    SpeciesRequest added;
    added.name = freeSpeciesName(request.species);
    request.species.push_back(std::move(added));
    current = request.species.size() - 1;
    return std::nullopt;
}

std::optional<std::string> duplicateSpecies(CalcRequest& request, std::size_t& current)
{
    if (request.species.size() >= kMaxSpecies)
        return limitMessage();
    // A full copy, table included; at() throws for a bad index before the list is touched.
    SpeciesRequest copy = request.species.at(current);
    copy.name = copy.name.empty() ? freeSpeciesName(request.species) : copy.name + " copy";
    request.species.insert(request.species.begin() + static_cast<std::ptrdiff_t>(current) + 1, std::move(copy));
    // The copy sits right after its original, and the grid moves on to the copy.
    ++current;
    return std::nullopt;
}

std::optional<std::string> removeSpecies(CalcRequest& request, std::size_t& current)
{
    if (request.species.size() <= 1)
        return std::string("The only species cannot be removed.");
    // erase does not check its position, so current must be a valid index here.
    request.species.erase(request.species.begin() + static_cast<std::ptrdiff_t>(current));
    // Removing the last of three (current 2) leaves 1; removing an earlier one keeps the index,
    // which now names the species that followed.
    current = std::min(current, request.species.size() - 1);
    return std::nullopt;
}

std::optional<std::string> naturalIsotopeMixture(CalcRequest& request, std::size_t current, int row)
{
    MixtureResult mixture = velmora::naturalIsotopeMixture(speciesAsTexts(request), current, row);
    if (mixture.error)
        return mixture.error;
    // Species `current` became `made` isotopologues in its place; the others are as they were.
    const std::size_t made = mixture.species.size() + 1 - request.species.size();
    std::vector<SpeciesRequest> species(request.species.begin(),
                                        request.species.begin() + static_cast<std::ptrdiff_t>(current));
    for (std::size_t k = 0; k < made; ++k) {
        const Species& split = mixture.species[current + k];
        // Starts from the species being split, so whatever is not overwritten below, such as
        // shift, g and sigma, passes to each isotopologue.
        SpeciesRequest s = request.species[current];
        s.name = split.name;
        s.table = split.table;
        s.weight = numberIn(split.weight);
        species.push_back(std::move(s));
    }
    species.insert(species.end(), request.species.begin() + static_cast<std::ptrdiff_t>(current) + 1,
                   request.species.end());
    request.species = std::move(species);
    return std::nullopt;
}

std::string valueText(double value)
{
    char buffer[64];
    // Without a format, to_chars writes the shortest text that reads back as the same double,
    // whatever the locale; 64 characters are ample for that. It adds no terminator, hence the end
    // pointer below.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::array<std::string, 4> speciesTexts(const CalcRequest& request, std::size_t index)
{
    const SpeciesRequest& s = request.species.at(index);
    // The third text is g when a frequency is set and the shift otherwise; setSpeciesText must
    // choose the same way, or an edit would land in the other value.
    return {s.name, valueText(s.weight), valueText(request.frequency ? s.g : s.shift),
            s.sigma ? valueText(*s.sigma) : std::string()};
}

std::string frequencyText(const CalcRequest& request)
{
    return request.frequency ? valueText(*request.frequency) : std::string();
}

std::optional<std::string> speciesTextError(const std::string& text, bool blankAllowed)
{
    if (blankAllowed && trimmed(text).empty())
        return std::nullopt;
    const std::optional<double> value = parseReal(text);
    // The finite test also turns away an infinity or NaN, should the parser accept one.
    if (value && std::isfinite(*value))
        return std::nullopt;
    return "'" + text + "' is not a number" + (blankAllowed ? " (leave it blank for none)." : ".");
}

std::optional<std::string> setSpeciesText(CalcRequest& request, std::size_t index, SpeciesField field,
                                          const std::string& text)
{
    if (index >= request.species.size())
        return std::nullopt;
    SpeciesRequest& s = request.species[index];
    if (field == SpeciesField::Name) {
        s.name = text;
        return std::nullopt;
    }
    // Checked before anything is written, so a refused text leaves the old value. Only sigma may
    // be blank.
    if (auto error = speciesTextError(text, field == SpeciesField::Sigma))
        return error;
    switch (field) {
    case SpeciesField::Weight:
        s.weight = numberIn(text);
        break;
    case SpeciesField::Place:
        (request.frequency ? s.g : s.shift) = numberIn(text);
        break;
    // Only sigma is left here, as Name has returned above; a new field would need its own case.
    default:
        s.sigma = trimmed(text).empty() ? std::nullopt : std::optional<double>(numberIn(text));
        break;
    }
    return std::nullopt;
}

std::optional<std::string> setFrequencyText(CalcRequest& request, const std::string& text)
{
    if (auto error = speciesTextError(text, true))
        return error;
    if (trimmed(text).empty()) {
        request.frequency.reset();
        request.positions = LinePositions::FirstOrder;  // exact positions go with the frequency
    } else {
        request.frequency = numberIn(text);
    }
    return std::nullopt;
}

std::optional<std::string> setPositions(CalcRequest& request, LinePositions positions)
{
    // Together with the reset in setFrequencyText this keeps the rule that exact positions are set
    // only while there is a frequency.
    if (positions == LinePositions::Exact && !request.frequency)
        return std::string(kExactNeedsFrequencyMessage);
    request.positions = positions;
    return std::nullopt;
}

std::string gridSpeciesText(const CalcRequest& request, std::size_t current)
{
    if (request.species.size() < 2)
        return {};
    // For current 0 in a list of two, with the name A, this gives: Grid: species 1 of 2 (A).
    std::string text = "Grid: species " + std::to_string(current + 1) + " of " + std::to_string(request.species.size());
    const std::string& name = request.species.at(current).name;
    if (!name.empty())
        text += " (" + name + ")";
    return text;
}

}  // namespace velmora
