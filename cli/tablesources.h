#pragma once
// TABLE sources read into the request of a calculation, for velmora-calc and the Python module
// alike: a plain coupling table, a saved calculated or observed-and-calculated file (its table,
// sigma text, line shape, detection and species record) or a project (every setting it keeps). Several
// sources are several species: the first source gives every setting it records, the others add
// their species only. The settings given on the command line (or as keywords) are then laid
// over what the sources record. Qt-free; messages come back as values.

#include "cli/settings.h"
#include "engine/request.h"
#include "observed/observedspectrum.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// What one source holds: its species, and the settings it records (defaults elsewhere).
struct SourceRequest {
    CalcRequest request;
    // The recorded settings that are checked against the options: the sigma of a saved file or
    // a project, gamma with a Lorentzian part, the centre point of a project's overlay.
    SettingSet recorded;
};

struct SourceRead {
    std::optional<SourceRequest> source;
    std::string error;  // why the text holds no table (names the line or the project's field)
};

// Reads a TABLE's text. A project gives its settings but not its embedded observed points: the
// observed spectrum of a run is the one the front end is given.
SourceRead readSource(std::string_view text);
// A table handed over as cells: one species, no settings.
SourceRequest sourceOfTable(CouplingTable table);

// The sources of one calculation, combined.
struct SourcedRequest {
    CalcRequest request;
    SettingSet recorded;    // by the first source
    std::string firstName;  // the first source as messages name it
    std::size_t sources = 0;
};
// Adds one source named `name`; the refusal when the species would be more than kMaxSpecies.
std::optional<std::string> addSource(SourceRequest source, std::string name, SourcedRequest& sourced);

// The settings a front end was given.
struct GivenSettings {
    CalcRequest values;  // the values of the settings given; defaults elsewhere
    SettingSet given;
    SpeciesLists lists;
};

// Lays the given settings over the sources: each setting given replaces the sources' value, the
// lists give each species its value (refused when their length does not fit), then exact line
// positions are checked against the frequency. The refusal names the settings in the front end's
// words.
std::optional<std::string> applyGiven(const GivenSettings& given, const SettingNames& names, SourcedRequest& sourced);

// What the sources and the settings leave that cannot be calculated: a sigma recorded by the
// first source outside the width bounds, a Lorentzian part without a gamma given or recorded,
// and a detection the request refuses (modulation with harmonic 0, wherever each came from).
std::optional<std::string> settingsRefusal(const GivenSettings& given, const SettingNames& names,
                                           const SourcedRequest& sourced);

// Places the observed spectrum: the centre point given, recorded by a project, or nobs div 2;
// refused (naming where the centre came from) beyond the spectrum's points. The observed sweep
// of the field range follows. `observedName` names the spectrum in the refusal.
std::optional<std::string> placeObserved(const ObservedSpectrum& observed, const std::string& observedName,
                                         const GivenSettings& given, const SettingNames& names,
                                         SourcedRequest& sourced);

// Every species' table without its unfilled rows, as the calculation and the record take it.
void purgeTables(CalcRequest& request);

}  // namespace velmora
