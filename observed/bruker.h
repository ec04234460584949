#pragma once
// Bruker spectrometer files read as one field-swept spectrum: BES3T (a .DSC descriptor with a
// .DTA data file) and ESP/WinEPR (a .par parameter file with a .spc data file). Qt-free; failures
// come back as messages, nothing is thrown. The points come in file order, not normalised: the
// caller orders and normalises them as it does for a text file.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// True when the extension is .dsc, .dta, .par or .spc in any case: the files that
// readSpectrometerFile reads instead of the two-column text reader.
bool isSpectrometerFile(const std::filesystem::path& path);

// The detection a file states: the field modulation's peak-to-peak amplitude in gauss and the
// harmonic of the modulation frequency that was recorded (1 or 2). A value the file does not
// state, states twice differently, or states as something else (not a number, 0 or below, beyond
// the request's bounds, an unknown unit) is none: such a value is never offered.
struct StatedDetection {
    std::optional<double> modAmpGauss;
    std::optional<int> harmonic;
    bool operator==(const StatedDetection&) const = default;
};

// Point k has the field fields[k] in gauss and the intensity intensities[k] as stored in the
// data file; both vectors are equally long, with at least 2 points.
struct SpectrometerPoints {
    std::vector<double> fields;
    std::vector<double> intensities;
    std::optional<double> frequencyGHz;  // the microwave frequency the file states
    StatedDetection detection;           // the modulation and harmonic the file states
};

// Either points, or a readable message saying what was found and why it cannot be imported.
struct SpectrometerReadResult {
    std::optional<SpectrometerPoints> points;
    std::string error;  // empty exactly when points is set
};

// Reads the pair that `chosen` belongs to; either file of the pair may be chosen. The partner
// sits in the same directory with the same stem; names are compared ignoring ASCII case.
SpectrometerReadResult readSpectrometerFile(const std::filesystem::path& chosen);

// The other file of the pair that `chosen` belongs to (the data file for a descriptor and the
// other way round), as readSpectrometerFile finds it; empty when `chosen` is no spectrometer file
// or its partner is missing or ambiguous. Lets a caller keep an output from replacing either file.
std::optional<std::filesystem::path> spectrometerPartner(const std::filesystem::path& chosen);

// The microwave frequency in GHz that a descriptor (MWFQ, in Hz, in any layer) or an ESP/WinEPR
// parameter file (MF, in GHz) states; none when it states none, or one that is not a finite
// number above 0, or the key twice with different values.
std::optional<double> bes3tFrequencyGHz(std::string_view descriptor);
std::optional<double> espFrequencyGHz(std::string_view parameters);

// The detection a descriptor (ModAmp with its unit, G or mT, and Harmonic, in any layer) or an
// ESP/WinEPR parameter file (RMA, in gauss; these files state no harmonic) states.
StatedDetection bes3tDetection(std::string_view descriptor);
StatedDetection espDetection(std::string_view parameters);

// BES3T from the contents of the .DSC descriptor and the .DTA data file.
SpectrometerReadResult readBes3t(std::string_view descriptor, std::string_view data);

// ESP/WinEPR from the contents of the .par parameter file and the .spc data file.
SpectrometerReadResult readEsp(std::string_view parameters, std::string_view data);

}  // namespace velmora
