#pragma once
// The species of the sample as the Species panel edits them, with the settings that say where
// their lines sit: the microwave frequency and the line positions. Qt-free; the panel and the
// main window hand their controls' values to these functions.

#include "engine/species.h"
#include "engine/speciessticks.h"
#include "project/project.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct SpeciesState {
    // Never empty. The first species is unnamed, as a project without species has it.
    std::vector<Species> species{Species{}};
    std::size_t current = 0;  // the species the main window's grid edits
    std::string frequency;    // GHz; blank: off, the field axis relative as ever
    LinePositions positions = LinePositions::FirstOrder;
};

// Same species (names, tables cell for cell, values), frequency and positions; the current
// species and the tables' selections are not compared.
bool sameSpecies(const SpeciesState& a, const SpeciesState& b);

// A name no species has yet: "Species N" for the lowest free N from the list's size + 1.
std::string freeSpeciesName(const std::vector<Species>& species);

// Appends a species with an empty table (the grid's start-up table) and the default weight,
// shift and g, and makes it current. Refused, with a message, at kMaxSpecies.
std::optional<std::string> addSpecies(SpeciesState& state);
// Inserts a copy of the current species after it ("NAME copy", or a free name for an unnamed
// one), made current. Refused at
// kMaxSpecies.
std::optional<std::string> duplicateSpecies(SpeciesState& state);
// Removes the current species; the one after it (or the new last one) becomes current.
// Refused with a message when it is the only one.
std::optional<std::string> removeSpecies(SpeciesState& state);

// The frequency box's text turns the field axis absolute: it holds more than blanks.
bool frequencySet(const SpeciesState& state);

// Why the positions cannot be used, or nothing: exact positions need a frequency.
std::optional<std::string> positionsError(LinePositions positions, const std::string& frequency);

// Nothing of the new settings is in use: one species, shift 0 (as a number) and its own sigma
// blank, no frequency and first-order positions. The window then calculates, shows and saves
// exactly as with one table.
bool classicSpecies(const SpeciesState& state);

// What the label over the plot says about the species the grid holds: empty with one species,
// otherwise "Grid: species 2 of 3 (NAME)".
std::string gridSpeciesText(const SpeciesState& state);

// The state into a project (the first species' table as its table), and the state a project
// brings.
void putSpecies(const SpeciesState& state, Project& project);
SpeciesState speciesFromProject(const Project& project);

// Why a text typed into the Species panel cannot be kept, or nothing: weights, shifts and
// g-values are numbers, an own sigma and the frequency blank or a number.
std::optional<std::string> speciesTextError(const std::string& text, bool blankAllowed);

}  // namespace velmora
