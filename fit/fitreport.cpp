/*
 * Turns fitted values and the residuals of a whole fit into display text, changing neither. A
 * report line is put together from the start and fitted texts, so it shows the same wording as
 * those do alone.
 */
#include "fit/fitreport.h"

#include "engine/numtext.h"

namespace velmora {

namespace {

int decimalsOf(FitParameterKind kind)
{
    // There is no default label, so a compiler that checks enum switches can point out a kind
    // added later; until then it gets three decimals.
    switch (kind) {
    case FitParameterKind::IntensityScale:
    case FitParameterKind::IntensityOffset:
        return 1;
    case FitParameterKind::Coupling:
    case FitParameterKind::Sigma:
    case FitParameterKind::Gamma:
    case FitParameterKind::WidthB:
    case FitParameterKind::WidthC:
    case FitParameterKind::FieldPosition:
        break;
    }
    return 3;
}

std::string rmsText(double rms)
{
    return formatFixed(rms, 0, 3);
}

}  // namespace

std::string fitStartText(const FittedValue& value)
{
    return formatGeneral(value.start);
}

std::string fitFittedText(const FittedValue& value)
{
    // A fixed value leaves here, so a standard error stored with it is not shown.
    if (!value.free)
        return fitStartText(value) + " (fixed)";
    const int decimals = decimalsOf(value.parameter.kind);
    std::string text = formatFixed(value.fitted, 0, decimals);
    if (value.standardError)
        text += " \u00b1 " + formatFixed(*value.standardError, 0, decimals);
    return text;
}

std::string fitReportLine(const FittedValue& value)
{
    return value.parameter.label + "\tstart " + fitStartText(value) + "\tfitted " + fitFittedText(value) +
           "\trounded " + value.text;
}

std::string fitResidualsText(const FitResult& result)
{
    return "RMS residual: before " + rmsText(result.rmsBefore) + ", fitted " + rmsText(result.rmsFitted) +
           ", rounded " + rmsText(result.rmsRounded) + " (" + std::to_string(result.pointsUsed) + " points)";
}

std::string fitQualityText(const FitResult& result)
{
    // poor() alone decides; reasons present without it are dropped. Only spaces join the reasons,
    // so each must bring its own punctuation.
    if (!result.poor())
        return {};
    std::string text = "Poor fit:";
    for (const std::string& reason : result.poorReasons)
        text += " " + reason;
    return text;
}

}  // namespace velmora
