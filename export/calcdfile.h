#pragma once
// The calculated-spectrum file, written and read: a record of the coupling table and sigma, then
// one line per calculated point. The observed-and-calculated file starts with a line naming the
// observed file and then holds the same record, so the reader takes the record of either file.
// Lines end in CR LF; numbers use "." whatever the locale.

#include "engine/couplingtable.h"
#include "engine/spectrum.h"

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

inline constexpr std::string_view kLineEnd = "\r\n";
// The record's first line, the prefix of its sigma line and the line that closes it.
inline constexpr std::string_view kRecordHeading = "Coupling constants and other parameters used: ";
inline constexpr std::string_view kSigmaLinePrefix = "The broadening factor for the Gaussian function: Sigma = ";
inline constexpr std::string_view kSimulatedDataHeading = "Simulated Spectral Data: ";
// First line of the observed-and-calculated file, followed by the observed file's path.
inline constexpr std::string_view kObservedFileLinePrefix = "Observed Data from  ";

// The table as the record holds it: one line per grid row, heading row first, six cells
// separated by tabs, each line ended by `lineEnd`.
std::string couplingTableLines(const CouplingTable& table, std::string_view lineEnd = kLineEnd);

// The record shared with the observed-and-calculated file: from kRecordHeading to the empty
// line after kSimulatedDataHeading.
std::string calculatedHeaderBlock(const CouplingTable& table, std::string_view sigmaText);

// One data line: field (width 12, 6 decimals), tab, intensity (width 12, 8 decimals), CR LF.
std::string calculatedDataLine(double field, double intensity);

// The whole file, for every point of the spectrum.
std::string calculatedSpectrumFile(const CouplingTable& table, std::string_view sigmaText,
                                   const Spectrum& spectrum);

// A coupling table read back: either plain table lines (as couplingTableLines writes them, LF or
// CR LF, nothing but empty lines after them), or a whole saved file of either kind, whose table
// and sigma text are taken from its record.
struct TableReadResult {
    CouplingTable table;
    std::optional<std::string> sigma;  // from a saved file
    std::optional<std::string> error;  // why the text holds no table
};
TableReadResult readTableText(std::string_view text);

} // namespace velmora
