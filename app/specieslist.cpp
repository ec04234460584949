/*
 * Edits and compares the species list of a SpeciesState and converts it to and from the form a
 * project stores. The editing functions work in place and return nothing on success, or a message
 * with the state left untouched. Between them they keep the list non-empty and `current` inside
 * it, which the functions that index or take the front rely on. On the way to a project an
 * untouched start-up sample is stored as an empty one, and the way back reads that as the
 * defaults.
 */
#include "app/specieslist.h"

#include "engine/numtext.h"

#include <algorithm>
#include <utility>

namespace velmora {

namespace {

bool sameTableRows(const CouplingTable& a, const CouplingTable& b)
{
    // Equal row counts come first, so that the loop's index is valid in both tables.
    if (a.rowCount() != b.rowCount())
        return false;
    for (int r = 0; r < a.rowCount(); ++r)
        if (a.row(r) != b.row(r))
            return false;
    return true;
}

std::string limitMessage()
{
    return "At most " + std::to_string(kMaxSpecies) + " species can be held.";
}

}  // namespace

// Frequencies are compared as typed, so "9.5" and "9.50" count as different. `current` is left
// out: choosing another species alone is no difference.
bool sameSpecies(const SpeciesState& a, const SpeciesState& b)
{
    if (a.frequency != b.frequency || a.positions != b.positions || a.species.size() != b.species.size())
        return false;
    for (std::size_t i = 0; i < a.species.size(); ++i) {
        const Species& x = a.species[i];
        const Species& y = b.species[i];
        if (x.name != y.name || x.weight != y.weight || x.shift != y.shift || x.g != y.g || x.sigma != y.sigma ||
            !sameTableRows(x.table, y.table))
            return false;
    }
    return true;
}

std::string freeSpeciesName(const std::vector<Species>& species)
{
    // Starts at one past the list's size and counts up until the name is free. With "Species 1"
    // and "Species 3" held, n starts at 3, which is taken, and the result is "Species 4"; the gap
    // at 2 is not filled.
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
    // A species without a name first gets a free one, so its copy is called, say, "Species 3
    // copy".
    copy.name = (copy.name.empty() ? freeSpeciesName(state.species) : copy.name) + " copy";
    // The copy goes directly behind its source and becomes current: from index 1 it lands at 2,
    // and later species move up by one.
    state.species.insert(state.species.begin() + static_cast<std::ptrdiff_t>(state.current) + 1, std::move(copy));
    ++state.current;
    return std::nullopt;
}

std::optional<std::string> removeSpecies(SpeciesState& state)
{
    // Besides keeping a species for the grid, this keeps size() - 1 below from wrapping around.
    if (state.species.size() <= 1)
        return std::string("The only species cannot be removed.");
    state.species.erase(state.species.begin() + static_cast<std::ptrdiff_t>(state.current));
    // The species that followed takes over the index. After removing the last of three, current 2
    // is lowered to 1.
    state.current = std::min(state.current, state.species.size() - 1);
    return std::nullopt;
}

bool frequencySet(const SpeciesState& state)
{
    return !trimmed(state.frequency).empty();
}

// A frequency of blanks counts as missing, as in frequencySet.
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
    // The shift is judged by value, so "0" and "0.0" both pass, while text that is no number does
    // not.
    return shift && *shift == 0 && trimmed(only.sigma).empty();
}

ProjectSample projectSample(const SpeciesState& state)
{
    const Species defaults = SpeciesState{}.species.front();
    const Species& first = state.species.front();
    // The table is deliberately no part of this test, since speciesFromProject takes the current
    // species' table from the project's own rows.
    const bool startUp = state.species.size() == 1 && state.frequency.empty() &&
                         state.positions == LinePositions::FirstOrder && first.name == defaults.name &&
                         first.weight == defaults.weight && first.shift == defaults.shift && first.g == defaults.g &&
                         first.sigma == defaults.sigma;
    ProjectSample sample;
    if (startUp)
        return sample;
    for (const Species& s : state.species) {
        ProjectSpecies kept{s.name, s.weight, s.shift, s.g, s.sigma, {}};
        for (int r = 0; r < s.table.rowCount(); ++r)
            kept.rows.push_back(s.table.row(r));
        sample.species.push_back(std::move(kept));
    }
    sample.current = static_cast<int>(state.current);
    sample.frequency = state.frequency;
    sample.exactPositions = state.positions == LinePositions::Exact;
    return sample;
}

SpeciesState speciesFromProject(const Project& project)
{
    SpeciesState state;
    const ProjectSample& sample = project.sample;
    if (!sample.species.empty()) {
        state.species.clear();
        for (const ProjectSpecies& kept : sample.species) {
            // A temporary project turns the stored rows into a table by the same conversion as the
            // project's own rows.
            Project one;
            one.rows = kept.rows;
            state.species.push_back(Species{kept.name, one.table(), kept.weight, kept.shift, kept.g, kept.sigma});
        }
        // A stored index outside the list is pulled to its nearest end: with three species, 7
        // becomes 2 and -1 becomes 0.
        state.current =
            static_cast<std::size_t>(std::clamp(sample.current, 0, static_cast<int>(state.species.size()) - 1));
        state.frequency = sample.frequency;
        state.positions = sample.exactPositions ? LinePositions::Exact : LinePositions::FirstOrder;
    }
    // Runs for an empty sample too, where it fills the default species. Otherwise it replaces the
    // table built from the sample's rows for the current species.
    state.species[state.current].table = project.table();
    return state;
}

std::string gridSpeciesText(const SpeciesState& state)
{
    if (state.species.size() < 2)
        return {};
    // With three species, current 1 and the name "A", this gives "Grid: species 2 of 3 (A)";
    // without a name the brackets are left out.
    std::string text =
        "Grid: species " + std::to_string(state.current + 1) + " of " + std::to_string(state.species.size());
    const std::string& name = state.species.at(state.current).name;
    if (!name.empty())
        text += " (" + name + ")";
    return text;
}

}  // namespace velmora
