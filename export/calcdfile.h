#pragma once
// The calculated-spectrum file, written and read: a record of the coupling table and sigma, then
// one line per calculated point. The observed-and-calculated file starts with a line naming the
// observed file and then holds the same record, so the reader takes the record of either file.
// Lines end in CR LF; numbers use "." whatever the locale.

#include "engine/couplingtable.h"
#include "engine/lineshapes.h"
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
// Lines that follow the sigma line when the lines are not Gaussian: the shape, gamma, and the
// width variation when one row is followed.
inline constexpr std::string_view kLineShapeLinePrefix = "Line shape: ";
inline constexpr std::string_view kGammaLinePrefix = "Lorentzian half width at half maximum: Gamma = ";
inline constexpr std::string_view kWidthVariationLinePrefix = "Width variation of row ";
// First line of the observed-and-calculated file, followed by the observed file's path.
inline constexpr std::string_view kObservedFileLinePrefix = "Observed Data from  ";

// The table as the record holds it: one line per grid row, heading row first, six cells
// separated by tabs, each line ended by `lineEnd`.
std::string couplingTableLines(const CouplingTable& table, std::string_view lineEnd = kLineEnd);

// The shape's name as the record writes it: "Gaussian", "Lorentzian" or "Voigt".
std::string_view lineShapeName(LineShape shape);

// The lines recording a shape other than the Gaussian, each ended by CR LF; nothing for
// Gaussian lines, whose gamma and width variation play no part.
std::string lineShapeLines(const LineShapeSettings& shape);

// The record shared with the observed-and-calculated file: from kRecordHeading to the empty
// line after kSimulatedDataHeading.
std::string calculatedHeaderBlock(const CouplingTable& table, std::string_view sigmaText,
                                  const LineShapeSettings& shape = {});

// One data line: field (width 12, 6 decimals), tab, intensity (width 12, 8 decimals), CR LF.
std::string calculatedDataLine(double field, double intensity);

// The whole file, for every point of the spectrum.
std::string calculatedSpectrumFile(const CouplingTable& table, std::string_view sigmaText, const Spectrum& spectrum,
                                   const LineShapeSettings& shape = {});

// A coupling table read back: either plain table lines (as couplingTableLines writes them, LF or
// CR LF, nothing but empty lines after them), or a whole saved file of either kind, whose table
// and sigma text are taken from its record, with the line shape when the record names one.
struct TableReadResult {
    CouplingTable table;
    std::optional<std::string> sigma;            // from a saved file
    std::optional<LineShapeSettings> lineShape;  // from a saved file's record; absent: Gaussian
    std::optional<std::string> error;            // why the text holds no table
};
TableReadResult readTableText(std::string_view text);

}  // namespace velmora
