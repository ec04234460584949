#pragma once
// Reading a measured spectrum: a text file of (field, intensity) lines, brought into ascending
// field order and normalised to -100..+100. Nothing here touches the current spectrum: the
// caller replaces it only when the import succeeded, so a failed import keeps the old one whole.

#include "observed/boundedfile.h"
#include "observed/bruker.h"
#include "observed/observedspectrum.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

inline constexpr const char* kDataFormatMessage =
    "Data format error! Two numerical values should be located in each line with them "
    "separated by tabs or spaces.....please check the file format. Examples are also supplied!!";
inline constexpr const char* kNoDataMessage = "The file holds no data.";
inline constexpr const char* kFlatDataMessage =
    "All intensities in the file are equal, so the spectrum cannot be normalised.";
inline constexpr const char* kTooLargeMessage =
    "The file is larger than 64 MiB, far more than an observed spectrum takes.";

// Far beyond what a spectrometer writes, so that a wrong file chosen by mistake is refused
// instead of filling the memory (the point limit, kMaxObservedPoints, is the model's own).
inline constexpr std::size_t kMaxObservedBytes = kMaxTableBytes;

struct ObservedImport {
    std::optional<ObservedSpectrum> spectrum;  // present exactly when the import succeeded
    int obsCenter = 0;                         // nobs div 2: the new value of Obs_Center
    std::optional<std::string> error;          // what to tell the user when it failed
    int errorLine = 0;                         // line of the file (from 1) at fault, 0 for none
    std::optional<double> frequencyGHz;        // the microwave frequency a spectrometer file states
    StatedDetection detection;                 // the modulation and harmonic a spectrometer file states

    bool ok() const { return spectrum.has_value(); }
};

// The step shared by every reader: takes the raw points in file order, reverses them when the
// first field exceeds the last (the points are not sorted otherwise) and maps the intensities
// linearly onto -100..+100. Refuses no points, too many points, non-finite values and
// intensities that are all equal.
ObservedImport normaliseObserved(std::vector<ObservedPoint> raw);

// The points of a file as it stores them, before the import orders and normalises them.
struct ObservedRead {
    std::vector<ObservedPoint> raw;     // file order, intensities as stored
    std::string format;                 // "text", "BES3T" or "ESP"
    std::optional<std::string> error;   // what to tell the user when the file cannot be taken
    int errorLine = 0;                  // line of the file (from 1) at fault, 0 for none
    bool unreadable = false;            // the error is the file's (missing, unreadable), not its contents
    std::optional<double> frequencyGHz;  // the microwave frequency a spectrometer file states
    StatedDetection detection;           // the modulation and harmonic a spectrometer file states

    bool ok() const { return !error.has_value(); }
};

// The reading halves of the imports below: the same checks and messages, without the
// normalisation (and its refusal of flat data).
ObservedRead readObservedText(std::string_view bytes);
ObservedRead readObservedFile(const std::filesystem::path& path);
ObservedRead readObservedPoints(const std::filesystem::path& path);

// The text format: one point per line (LF or CR LF), field in gauss then intensity, split by
// `decode`. Every line, a blank last line included, must hold exactly two numbers.
ObservedImport importObservedText(std::string_view bytes);

// Reads the file (a regular file of at most kMaxObservedBytes) and imports its text; a file that
// cannot be read gives the reason. Messages do not repeat the path, which the caller knows.
ObservedImport importObservedFile(const std::filesystem::path& path);

// Whatever file the user chose: a spectrometer file pair (see isSpectrometerFile in bruker.h)
// through its reader, anything else as the two-column text; both end in normaliseObserved.
ObservedImport importObservedSpectrum(const std::filesystem::path& path);

// The message for a field that is not a number, naming the text (shortened when long, control
// characters shown as "?").
std::string conversionErrorMessage(std::string_view text);

}  // namespace velmora
