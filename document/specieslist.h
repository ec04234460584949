#pragma once
// The species of the request as the Species panel edits them: added, duplicated, removed and
// split by natural isotopes, the texts typed into the panel's list, the microwave frequency and
// the line positions, and the label that names the grid's species. Qt-free; the main window
// hands the panel's texts to these functions and each change to the document as one undo step.

#include "engine/request.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// A name no species has yet: "Species N" for the lowest free N from the list's size + 1.
std::string freeSpeciesName(const std::vector<SpeciesRequest>& species);

// Appends a species with an empty table (the grid's start-up table) and the default weight,
// shift and g, and makes it current. Refused, with a message, at kMaxSpecies.
std::optional<std::string> addSpecies(CalcRequest& request, std::size_t& current);
// Inserts a copy of the current species after it ("NAME copy", or a free name for an unnamed
// one), made current. Refused at kMaxSpecies.
std::optional<std::string> duplicateSpecies(CalcRequest& request, std::size_t& current);
// Removes the current species; the one after it (or the new last one) becomes current.
// Refused with a message when it is the only one.
std::optional<std::string> removeSpecies(CalcRequest& request, std::size_t& current);
// Splits species `current` by the natural isotopes of its table row `row` (engine/isotopologues.h);
// each isotopologue keeps the species' shift, g, own sigma and width variation.
std::optional<std::string> naturalIsotopeMixture(CalcRequest& request, std::size_t current, int row);

// The columns of the panel's list.
enum class SpeciesField { Name, Weight, Place, Sigma };

// A value as the panel shows it: the shortest text that reads back as it.
std::string valueText(double value);
// The panel's texts of species `index`: name, weight, shift (its g-value with a frequency) and
// own sigma (blank for none).
std::array<std::string, 4> speciesTexts(const CalcRequest& request, std::size_t index);
// The frequency box's text: blank without a frequency.
std::string frequencyText(const CalcRequest& request);

// Why a text typed into the Species panel cannot be kept, or nothing: weights, shifts and
// g-values are numbers, an own sigma and the frequency blank or a number.
std::optional<std::string> speciesTextError(const std::string& text, bool blankAllowed);
// A text typed into a field of species `index`; the place is the shift, or g with a frequency.
// Refused (speciesTextError) with the request unchanged.
std::optional<std::string> setSpeciesText(CalcRequest& request, std::size_t index, SpeciesField field,
                                          const std::string& text);
// The frequency box's text: blank turns the frequency off, and exact positions with it.
std::optional<std::string> setFrequencyText(CalcRequest& request, const std::string& text);
// Exact positions need a frequency (kExactNeedsFrequencyMessage).
std::optional<std::string> setPositions(CalcRequest& request, LinePositions positions);

// What the label over the plot says about the species the grid holds: empty with one species,
// otherwise "Grid: species 2 of 3 (NAME)".
std::string gridSpeciesText(const CalcRequest& request, std::size_t current);

}  // namespace velmora
