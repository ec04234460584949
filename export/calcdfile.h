#pragma once
// The calculated-spectrum file, written and read: a record of the coupling table and sigma, then
// one line per calculated point. The observed-and-calculated file starts with a line naming the
// observed file and then holds the same record, so the reader takes the record of either file.
// Lines end in CR LF; numbers use "." whatever the locale.

#include "engine/couplingtable.h"
#include "engine/fieldaxis.h"
#include "engine/lineshapes.h"
#include "engine/request.h"
#include "engine/species.h"
#include "engine/spectrum.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
// Lines that follow the line-shape lines when the detection is not the plain first derivative,
// each only when its setting is not the default: "Harmonic: 2 (second derivative)", the
// modulation amplitude and the phase.
inline constexpr std::string_view kHarmonicLinePrefix = "Harmonic: ";
inline constexpr std::string_view kModAmpLinePrefix = "Field modulation amplitude (G, peak to peak): ";
inline constexpr std::string_view kPhaseLinePrefix = "Detection phase (degrees): ";
// The line that follows them when the data lines give the field otherwise than relative to the
// centre in gauss: "Field axis: absolute, mT". Without it a reader takes the classic axis.
inline constexpr std::string_view kFieldAxisLinePrefix = "Field axis: ";
// Lines that follow the line-shape lines when the calculation had more than one species, a
// shifted or own-width species, a microwave frequency or exact line positions: the frequency,
// the position mode, then one line per species, each but the first followed by its table.
inline constexpr std::string_view kFrequencyLinePrefix = "Microwave frequency (GHz): ";
inline constexpr std::string_view kPositionsLinePrefix = "Line positions: ";
inline constexpr std::string_view kSpeciesLinePrefix = "Species ";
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

// A harmonic as its record line names it: "0 (absorption)", "1 (first derivative)", ...
std::string harmonicText(int harmonic);
// The detection lines, each ended by CR LF: only the settings that are not the default.
std::string detectionLines(const Detection& detection);
// The field axis line ended by CR LF; nothing for the classic axis (relative, gauss).
std::string fieldAxisLine(const FieldAxis& axis);

// A number as the record writes it: formatGeneral's text when it reads back as the value,
// otherwise the shortest text that does, so that no digit the calculation used is lost.
std::string recordNumber(double value);

// The species of a calculation, its frequency and line positions, as a saved file records them.
// The first species' table is the record's own table. No species, or one species of shift 0
// without an own width or name, first-order positions and no frequency: nothing is recorded
// and the file is what it is for the table alone.
struct SpeciesRecord {
    std::vector<Species> species;
    std::string frequency;  // GHz text; blank: none
    LinePositions positions = LinePositions::FirstOrder;
};

// "first order" or "exact", as the record writes the position mode.
std::string_view linePositionsName(LinePositions positions);

// The lines recording the species, each ended by CR LF; empty when nothing is to be recorded.
// A species' weight, shift (without a frequency) or g (with one) and own sigma go on its line
// as "Species 2: weight = 50, shift (G) = -3.5, sigma = 0.8, name = ...".
std::string speciesRecordLines(const SpeciesRecord& record);

// The record shared with the observed-and-calculated file: from kRecordHeading to the empty
// line after kSimulatedDataHeading. (The writers on texts serve the desktop, which holds them;
// the front ends on a request use the writers below.)
std::string calculatedHeaderBlock(const CouplingTable& table, std::string_view sigmaText,
                                  const LineShapeSettings& shape = {}, const SpeciesRecord& species = {},
                                  const Detection& detection = {});

// One data line: field (width 12, 6 decimals), tab, intensity (width 12, 8 decimals), CR LF.
std::string calculatedDataLine(double field, double intensity);

// The decimals of a field column: 6 in gauss, 7 in millitesla (the same 1e-6 G).
int fieldDecimals(FieldUnit unit);

// The whole file, for every point of the spectrum.
std::string calculatedSpectrumFile(const CouplingTable& table, std::string_view sigmaText, const Spectrum& spectrum,
                                   const LineShapeSettings& shape = {}, const SpeciesRecord& species = {},
                                   const Detection& detection = {});

// The same written from a calculation's request: the first species' table and the sigma text as
// they are (the user chose those texts), the line shape with the first species' width
// variation, the detection, and the species record with its numbers written by recordNumber.
// `axis` gives the data lines' field (fieldOrigin of the request for the absolute one, with
// fieldDecimals) and is recorded when it is not the classic one.
std::string calculatedHeaderBlock(const CalcRequest& request);
std::string calculatedHeaderBlock(const CalcRequest& request, const FieldAxis& axis);
std::string calculatedSpectrumFile(const CalcRequest& request, const Spectrum& spectrum);
std::string calculatedSpectrumFile(const CalcRequest& request, const Spectrum& spectrum, const FieldAxis& axis);

// The species of a request as the record writes them: weight, shift, g, own sigma and the
// frequency by recordNumber, names and tables as they are; nothing for one classic species.
SpeciesRecord speciesRecordOf(const CalcRequest& request);

// A coupling table read back: either plain table lines (as couplingTableLines writes them, LF or
// CR LF, nothing but empty lines after them), or a whole saved file of either kind, whose table
// and sigma text are taken from its record, with the line shape when the record names one.
struct TableReadResult {
    CouplingTable table;
    std::optional<std::string> sigma;            // from a saved file
    std::optional<LineShapeSettings> lineShape;  // from a saved file's record; absent: Gaussian
    std::optional<Detection> detection;          // from the record's detection lines; absent: plain
    // How the data lines give the field (the origin and unit of a FieldAxis); absent: relative
    // to the centre in gauss.
    std::optional<FieldAxis> fieldAxis;
    // From a saved file's species lines: every species, the first holding `table`; empty when
    // the file records none (the table alone, no frequency, first-order positions).
    SpeciesRecord species;
    std::optional<std::string> error;  // why the text holds no table
};
TableReadResult readTableText(std::string_view text);

}  // namespace velmora
