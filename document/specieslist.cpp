#include "document/specieslist.h"

#include "engine/numtext.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace velmora {

namespace {

std::string limitMessage()
{
    return "At most " + std::to_string(kMaxSpecies) + " species can be held.";
}

}  // namespace

bool sameSpecies(const SpeciesState& a, const SpeciesState& b)
{
    if (a.frequency != b.frequency || a.positions != b.positions || a.species.size() != b.species.size())
        return false;
    for (std::size_t i = 0; i < a.species.size(); ++i) {
        const Species& x = a.species[i];
        const Species& y = b.species[i];
        if (x.name != y.name || x.weight != y.weight || x.shift != y.shift || x.g != y.g || x.sigma != y.sigma ||
            !sameCells(x.table, y.table))
            return false;
    }
    return true;
}

std::string freeSpeciesName(const std::vector<Species>& species)
{
    for (std::size_t n = species.size() + 1;; ++n) {
        std::string name = "Species " + std::to_string(n);
        if (std::none_of(species.begin(), species.end(), [&](const Species& s) { return s.name == name; }))
            return name;
    }
}

std::optional<std::string> addSpecies(SpeciesState& state)
{
    if (state.species.size() >= kMaxSpecies)
        return limitMessage();
    Species added;
    added.name = freeSpeciesName(state.species);
    state.species.push_back(std::move(added));
    state.current = state.species.size() - 1;
    return std::nullopt;
}

std::optional<std::string> duplicateSpecies(SpeciesState& state)
{
    if (state.species.size() >= kMaxSpecies)
        return limitMessage();
    Species copy = state.species.at(state.current);
    copy.name = copy.name.empty() ? freeSpeciesName(state.species) : copy.name + " copy";
    state.species.insert(state.species.begin() + static_cast<std::ptrdiff_t>(state.current) + 1, std::move(copy));
    ++state.current;
    return std::nullopt;
}

std::optional<std::string> removeSpecies(SpeciesState& state)
{
    if (state.species.size() <= 1)
        return std::string("The only species cannot be removed.");
    state.species.erase(state.species.begin() + static_cast<std::ptrdiff_t>(state.current));
    state.current = std::min(state.current, state.species.size() - 1);
    return std::nullopt;
}

bool frequencySet(const SpeciesState& state)
{
    return !trimmed(state.frequency).empty();
}

std::optional<std::string> positionsError(LinePositions positions, const std::string& frequency)
{
    if (positions == LinePositions::Exact && trimmed(frequency).empty())
        return std::string(kExactNeedsFrequencyMessage);
    return std::nullopt;
}

bool classicSpecies(const SpeciesState& state)
{
    if (state.species.size() != 1 || frequencySet(state) || state.positions != LinePositions::FirstOrder)
        return false;
    const Species& only = state.species.front();
    const std::optional<double> shift = parseReal(only.shift);
    return shift && *shift == 0 && trimmed(only.sigma).empty();
}

void putSpecies(const SpeciesState& state, Project& project)
{
    project.setSpecies(state.species);
    project.species.current = static_cast<int>(state.current);
    project.species.frequency = state.frequency;
    project.species.positions = state.positions;
}

SpeciesState speciesFromProject(const Project& project)
{
    SpeciesState state;
    state.species = project.allSpecies();
    if (state.species.empty())
        state.species.emplace_back();
    state.current =
        static_cast<std::size_t>(std::clamp(project.species.current, 0, static_cast<int>(state.species.size()) - 1));
    state.frequency = project.species.frequency;
    state.positions = project.species.positions;
    return state;
}

std::optional<std::string> speciesTextError(const std::string& text, bool blankAllowed)
{
    if (blankAllowed && trimmed(text).empty())
        return std::nullopt;
    const std::optional<double> value = parseReal(text);
    if (value && std::isfinite(*value))
        return std::nullopt;
    return "'" + text + "' is not a number" + (blankAllowed ? " (leave it blank for none)." : ".");
}

std::string gridSpeciesText(const SpeciesState& state)
{
    if (state.species.size() < 2)
        return {};
    std::string text =
        "Grid: species " + std::to_string(state.current + 1) + " of " + std::to_string(state.species.size());
    const std::string& name = state.species.at(state.current).name;
    if (!name.empty())
        text += " (" + name + ")";
    return text;
}

}  // namespace velmora
