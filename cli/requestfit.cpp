#include "cli/requestfit.h"

#include "engine/numtext.h"

#include <glog/logging.h>

#include <limits>
#include <mutex>

namespace velmora {

namespace {

// The settings of the old interface that the fit reads, as texts of the request's values.
CalcSettings settingsOf(const CalcRequest& request)
{
    CalcSettings s;
    s.xScaleDisp = formatGeneral(request.xScale);
    s.sigma = request.sigmaText;
    s.no_points = request.points;
    s.broad = request.broad.on;
    s.sigma2 = formatGeneral(request.broad.sigma);
    s.yFactor = formatGeneral(request.broad.factor);
    s.lineShape = request.lineShapeOf(0);
    s.frequency = request.frequency ? formatGeneral(*request.frequency) : std::string();
    s.positions = request.positions;
    s.fieldRange.mode = request.range.mode;
    s.fieldRange.from = formatGeneral(request.range.custom.from);
    s.fieldRange.to = formatGeneral(request.range.custom.to);
    s.fieldRange.observed = request.range.observed;
    return s;
}

// The defaults, then the names freed, then those fixed.
std::optional<std::string> chooseFree(const std::vector<FitParameter>& parameters, const FitChoice& choice,
                                      const SettingNames& names, std::vector<bool>& free)
{
    free.clear();
    for (const FitParameter& p : parameters)
        free.push_back(p.freeByDefault);
    const auto apply = [&](Setting setting, const std::vector<std::string>& chosen,
                           bool value) -> std::optional<std::string> {
        for (const std::string& name : chosen) {
            bool found = false;
            for (std::size_t i = 0; i < parameters.size(); ++i)
                if (parameters[i].name == name ||
                    (name == "couplings" && parameters[i].kind == FitParameterKind::Coupling)) {
                    free[i] = value;
                    found = true;
                }
            if (!found)
                return names.name(setting) + ": this table and line shape have no parameter " + name;
        }
        return std::nullopt;
    };
    if (auto refusal = apply(Setting::Free, choice.free, true))
        return refusal;
    return apply(Setting::Fix, choice.fix, false);
}

}  // namespace

std::optional<std::string> fitInputOf(const CalcRequest& request, const ObservedSpectrum& observed,
                                      const FitChoice& choice, const SettingNames& names, FitInput& input)
{
    input = FitInput{};
    input.table = request.species.front().table;
    input.settings = settingsOf(request);
    input.observed = observed;
    input.overlay = request.overlay;
    if (choice.seed)
        input.seed = *choice.seed;
    return chooseFree(fitParameters(input.table, input.settings.lineShape), choice, names, input.free);
}

FitResult fitQuietly(const FitInput& input, const std::atomic<bool>& cancel)
{
    // The solver reports through glog, which would print to standard error though the result
    // already says what went wrong; only a fatal error, which ends the process, stays.
    static std::once_flag silenced;
    std::call_once(silenced, [] { FLAGS_minloglevel = google::GLOG_FATAL; });
    return fitSpectrum(input, cancel);
}

void putFitted(const FitResult& fitted, CalcRequest& request)
{
    SpeciesRequest& first = request.species.front();
    first.table = fitted.table;
    first.widthVariation = fitted.lineShape.widthVariation;
    request.sigmaText = fitted.sigma;
    request.sigma = parseReal(fitted.sigma).value_or(std::numeric_limits<double>::quiet_NaN());
    request.shape = fitted.lineShape.shape;
    request.gamma = fitted.lineShape.gamma;
    request.overlay = fitted.overlay;
}

}  // namespace velmora
