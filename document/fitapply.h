#pragma once
// What the fit window's Apply writes into the document, and the texts it shows of a result,
// decided without widgets.

#include "engine/request.h"
#include "fit/modelfit.h"
#include "observed/observedspectrum.h"

#include <optional>
#include <string>

namespace velmora {

// The request Apply puts into the document, or why nothing may be written.
struct FitApplyPlan {
    std::optional<std::string> refusal;
    CalcRequest request;
};

// `requestAtStart` and `observedAtStart` are what the fit read; `requestNow` and `observedNow`
// what the document holds at Apply. Refuses when the result holds no fit, or when the model or
// the observed spectrum changed meanwhile (a value would land on another row, species or
// spectrum). Otherwise the plan is `requestNow` with the fitted values as the fit left them,
// unrounded, and the overlay controls that the fit moved; the rest (range, points, the broad
// component, the grid's selection) stays as it is now.
FitApplyPlan planFitApply(const CalcRequest& requestAtStart, const ObservedSpectrum& observedAtStart,
                          const CalcRequest& requestNow, const ObservedSpectrum& observedNow,
                          const FitOutcome& outcome);

// The start value as the model holds it, to six decimals at most ("4.41", "1", "3479.975024").
std::string fitStartText(const FitParameterResult& value);
// The value as fitted with its standard error, "4.901 ± 0.002" (gauss to thousandths, shares
// to thousandths, g to hundred-thousandths, the overlay's scale and offset to tenths); the
// value alone when no error could be estimated; the start and "(fixed)" when held.
std::string fitFittedText(const FitParameterResult& value);
// "RMS residual: before 12.3, fitted 1.02, calculated 1.05 (812 points)", plot units to three
// decimals; "calculated" (the model as Calculate will draw it) left out when unknown.
std::string fitResidualsText(const FitOutcome& outcome);
// With several species: "Shares: species 1 0.600 ± 0.004, species 2 0.400 ± 0.004"; empty
// otherwise.
std::string fitSharesText(const FitOutcome& outcome);
// The notes, one a line; empty without.
std::string fitNotesText(const FitOutcome& outcome);
// "Poor fit: " and every reason, one sentence each; empty for a good fit.
std::string fitQualityText(const FitOutcome& outcome);
// One correlation coefficient as the matrix shows it: two decimals ("0.97", "-1.00", "0.00").
std::string correlationText(double coefficient);

}  // namespace velmora
