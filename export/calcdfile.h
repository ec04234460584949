#pragma once
// The calculated-spectrum file: a record of the coupling table and sigma, then one line per
// calculated point. Lines end in CR LF; numbers use "." whatever the locale.

#include "engine/couplingtable.h"
#include "engine/spectrum.h"

#include <string>
#include <string_view>

namespace velmora {

// The header block shared with the observed-and-calculated file: from
// "Coupling constants and other parameters used: " to the empty line after
// "Simulated Spectral Data: ".
std::string calculatedHeaderBlock(const CouplingTable& table, std::string_view sigmaText);

// One data line: field (width 12, 6 decimals), tab, intensity (width 12, 8 decimals), CR LF.
std::string calculatedDataLine(double field, double intensity);

// The whole file, for every point of the spectrum.
std::string calculatedSpectrumFile(const CouplingTable& table, std::string_view sigmaText,
                                   const Spectrum& spectrum);

} // namespace velmora
