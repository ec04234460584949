#include "cli/requestfit.h"

#include "engine/numtext.h"

#include <glog/logging.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace velmora {

namespace {

// The decimals a value of this kind is read in at least.
int leastDecimals(FitQuantity quantity)
{
    switch (quantity) {
    case FitQuantity::Scale:
    case FitQuantity::Offset:
        return 1;
    case FitQuantity::Weight:
        return 4;
    case FitQuantity::G:
        return 6;
    default:
        return 3;
    }
}

// A value to `decimals`, without the sign of a value that rounds to zero.
std::string fixedText(double value, int decimals)
{
    std::string text = formatFixed(value, 0, decimals);
    if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos)
        text.erase(0, 1);
    return text;
}

// Enough decimals for two significant digits of the error, at least `least`.
int decimalsFor(std::optional<double> error, int least)
{
    if (!error || !std::isfinite(*error) || *error <= 0)
        return least;
    const int wanted = 1 - static_cast<int>(std::floor(std::log10(*error)));
    return std::clamp(wanted, least, 12);
}

std::string shareText(const FitShare& share)
{
    const int decimals = decimalsFor(share.standardError, 4);
    std::string text = fixedText(share.share, decimals);
    if (share.standardError)
        text += " \u00b1 " + fixedText(*share.standardError, decimals);
    return text;
}

std::string rmsText(double rms)
{
    return formatFixed(rms, 0, 3);
}

std::string residualsLine(const FitOutcome& outcome, std::optional<double> calculated)
{
    std::string line = "RMS residual: before " + rmsText(outcome.rmsBefore) + ", fitted " + rmsText(outcome.rmsAfter);
    if (calculated)
        line += ", calculated " + rmsText(*calculated);
    return line + ", noise " + rmsText(outcome.noise) + " (" + std::to_string(outcome.pointsUsed) + " of " +
           std::to_string(outcome.pointsObserved) + " points)";
}

// The correlation matrix of the free values as a tab-separated table headed by their names,
// two decimals (no "-0.00": a sign on nothing reads as an anticorrelation). Nothing with fewer
// than two such values.
std::vector<std::string> correlationLines(const FitOutcome& outcome)
{
    std::vector<std::string> lines;
    const std::vector<std::size_t>& index = outcome.correlated;
    if (index.size() < 2 || outcome.correlation.size() != index.size())
        return lines;
    lines.emplace_back("Correlations of the fitted values:");
    std::string header;
    for (std::size_t j : index)
        header += "\t" + outcome.parameters[j].parameter.name;
    lines.push_back(std::move(header));
    for (std::size_t i = 0; i < index.size(); ++i) {
        std::string row = outcome.parameters[index[i]].parameter.name;
        for (double r : outcome.correlation[i]) {
            const double shown = roundToDecimals(r, 2);
            row += "\t" + formatFixed(shown == 0 ? 0.0 : shown, 0, 2);
        }
        lines.push_back(std::move(row));
    }
    return lines;
}

}  // namespace

std::optional<std::string> fitNamesRefusal(const FitRequest& request, const SettingNames& names)
{
    const std::vector<ModelParameter> parameters = modelParameters(request.start, request.free);
    const FitChoice freed = chooseFitParameters(parameters, request.free, {});
    if (freed.refusal)
        return names.name(Setting::Free) + ": " + *freed.refusal;
    const FitChoice held = chooseFitParameters(parameters, {}, request.fix);
    if (held.refusal)
        return names.name(Setting::Fix) + ": " + *held.refusal;
    return std::nullopt;
}

FitOutcome fitQuietly(const FitRequest& request, const std::atomic<bool>& cancel)
{
    // The solver reports through glog, which would print to standard error though the outcome
    // already says what went wrong; only a fatal error, which ends the process, stays.
    static std::once_flag silenced;
    std::call_once(silenced, [] { FLAGS_minloglevel = google::GLOG_FATAL; });
    return fitModel(request, cancel);
}

std::string fittedValueText(const FitParameterResult& value)
{
    if (!value.free)
        return formatGeneral(value.start) + " (fixed)";
    const int decimals = decimalsFor(value.standardError, leastDecimals(value.parameter.quantity));
    std::string text = fixedText(value.value, decimals);
    if (value.standardError)
        text += " \u00b1 " + fixedText(*value.standardError, decimals);
    return text;
}

std::vector<std::string> fitReportLines(const FitOutcome& outcome, std::optional<double> calculated)
{
    std::vector<std::string> lines;
    for (const FitParameterResult& v : outcome.parameters)
        lines.push_back(v.parameter.label + "\tstart " + formatGeneral(v.start) + "\tfitted " + fittedValueText(v) +
                        "\t" + v.parameter.name);
    if (!outcome.shares.empty()) {
        std::string line = "Shares:";
        for (std::size_t k = 0; k < outcome.shares.size(); ++k)
            line += (k ? ", species " : " species ") + std::to_string(k + 1) + " " + shareText(outcome.shares[k]);
        lines.push_back(std::move(line));
    }
    for (std::string& line : correlationLines(outcome))
        lines.push_back(std::move(line));
    lines.push_back(residualsLine(outcome, calculated));
    for (const std::string& note : outcome.notes)
        lines.push_back(note);
    lines.push_back(outcome.poor() ? "Verdict: poor fit" : "Verdict: good fit");
    return lines;
}

}  // namespace velmora
