#pragma once
// The fit of a request, for velmora-calc --fit and the Python module: the names to free and to
// fix checked against the request's model in the front end's words, the fit with the solver's
// log silenced, and the report velmora-calc prints.

#include "cli/settings.h"
#include "fit/modelfit.h"

#include <atomic>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// The refusal when a name of `request.free` or `request.fix` stands for no value of the
// request's model ("--free: this model has no parameter '2:a3'"), or nothing; spelling is
// checked with fitNameRefusal before.
std::optional<std::string> fitNamesRefusal(const FitRequest& request, const SettingNames& names);

// fitModel with the solver's own log silenced: its failures come back as the outcome's error,
// and nothing is printed.
FitOutcome fitQuietly(const FitRequest& request, const std::atomic<bool>& cancel);

// A value as the report shows it: fitted with its standard error, to the decimals the error
// asks for and at least those its kind is read in ("4.901 ± 0.002", "2.002312 ± 0.000004");
// the start and "(fixed)" for a value held.
std::string fittedValueText(const FitParameterResult& value);

// The report of a finished fit: one line per value (label, start, fitted ± error, its name),
// the shares of a mixture, the correlations of the free values (a table headed by their
// names), the RMS residuals, the notes and the verdict. The reasons of a poor
// verdict are the outcome's poorReasons, printed by the front end.
// `calculated` is the RMS residual of the request as written, when it could be calculated.
std::vector<std::string> fitReportLines(const FitOutcome& outcome, std::optional<double> calculated);

}  // namespace velmora
