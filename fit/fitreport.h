#pragma once
// Texts that show a fit result, the same in the fit window and on the command line.

#include "fit/spectrumfit.h"

#include <string>

namespace velmora {

// The start value as the program holds it ("4.41", "1.0" as "1", "3480.5", "100").
std::string fitStartText(const FittedValue& value);
// The continuous optimum with its standard error: "4.901 ± 0.002" (gauss to thousandths, the
// overlay's scale and offset to tenths); "4.901" when no error could be estimated; the start
// value and "(fixed)" for a value that was not free.
std::string fitFittedText(const FittedValue& value);
// One line per value for a report: label, start, fitted ± error, rounded, separated by tabs.
std::string fitReportLine(const FittedValue& value);
// "RMS residual: before 12.3, fitted 1.02, rounded 1.05 (812 points)", plot units, three
// significant decimals.
std::string fitResidualsText(const FitResult& result);
// "Poor fit: " and every reason, one sentence each; empty for a good fit.
std::string fitQualityText(const FitResult& result);

}  // namespace velmora
