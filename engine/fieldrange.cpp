/*
 * Turns the user's choice of field range into the texts that the output grid and the stick lattice
 * are built from. observedSweep centres a measured sweep, and resolveFieldRange then takes that
 * span, the custom texts or the automatic range. A refusal is returned as a message in the result,
 * so error has to be checked before the ranges are used. fieldRangeRefusal runs the same
 * resolution just for its message.
 */
#include "engine/fieldrange.h"

#include "engine/numtext.h"
#include "engine/quotedtext.h"
#include "engine/request.h"

#include <algorithm>
#include <cmath>

namespace velmora {

std::optional<FieldSpan> observedSweep(double lowField, double highField, double centreField)
{
    const long double from = static_cast<long double>(lowField) - centreField;
    const long double to = static_cast<long double>(highField) - centreField;
    // The negated comparison also refuses NaN, which a plain to <= from would let through.
    // Finiteness is tested after narrowing, because the result is stored as double.
    if (!(to > from) || !std::isfinite(static_cast<double>(from)) || !std::isfinite(static_cast<double>(to)))
        return std::nullopt;
    return FieldSpan{static_cast<double>(from), static_cast<double>(to)};
}

std::string rangeTooWideMessage(const std::string& gaussMinText, const std::string& gaussMaxText)
{
    return "The field range from " + gaussMinText + " G to " + gaussMaxText +
           " G is too wide to calculate: the couplings may span at most " + formatGeneral(kMaxHalfRange) +
           " G on either side of the centre.";
}

namespace {

std::optional<std::string> notANumber(const std::string& text, const char* control)
{
    return quotedText(text) + " is not a valid number (Field range, " + control + ").";
}

}  // namespace

ResolvedFieldRange resolveFieldRange(const FieldRangeSetting& setting, const std::string& automaticMin,
                                     const std::string& automaticMax)
{
    // Both ranges start as the automatic texts. The lattice keeps them unless the chosen range
    // reaches further out.
    ResolvedFieldRange r{automaticMin, automaticMax, automaticMin, automaticMax, std::nullopt, false};
    if (setting.mode == FieldRangeMode::Automatic)
        return r;

    double from = 0, to = 0;
    if (setting.mode == FieldRangeMode::Observed) {
        if (!setting.observed) {
            r.error = "The field range cannot follow the observed spectrum: no observed spectrum with a sweep "
                      "is loaded.";
            return r;
        }
        from = setting.observed->from;
        to = setting.observed->to;
        r.gaussMin = formatGeneral(from);
        r.gaussMax = formatGeneral(to);
    } else {
        const auto f = parseReal(setting.from);
        if (!f || !std::isfinite(*f)) {
            r.error = notANumber(setting.from, "From");
            return r;
        }
        const auto t = parseReal(setting.to);
        if (!t || !std::isfinite(*t)) {
            r.error = notANumber(setting.to, "To");
            return r;
        }
        from = *f;
        to = *t;
        r.gaussMin = formatGeneral(from);
        r.gaussMax = formatGeneral(to);
        // Equal limits are refused too, since the grid would have no width.
        if (!(from < to)) {
            r.error = "The field range needs From below To (Field range, From " + r.gaussMin + " G, To " +
                      r.gaussMax + " G).";
            return r;
        }
    }
    // The lattice is symmetric, so the farther end decides, not the width: 500 to 600 G counts as
    // 600.
    if (std::max(std::fabs(from), std::fabs(to)) > kMaxHalfRange) {
        r.error = rangeTooWideMessage(r.gaussMin, r.gaussMax);
        r.tooWide = true;
        return r;
    }
    // The lattice keeps its centre on a lattice point at 0 G: whole gauss on either side.
    const auto automaticHalf = parseReal(automaticMax);
    // A range of -12.3 to 40.2 G gives half = 41. Against an automatic 30 the lattice becomes -41
    // to 41; against an automatic 50 it stays as it was, so the automatic lines still fit.
    const double half = std::ceil(std::max(std::fabs(from), std::fabs(to)));
    if (!automaticHalf || half > *automaticHalf) {
        r.latticeMin = formatGeneral(-half);
        r.latticeMax = formatGeneral(half);
    }
    return r;
}

std::optional<std::string> fieldRangeRefusal(const FieldRangeSetting& setting)
{
    // The smallest automatic range: a setting refused against it is refused against any.
    return resolveFieldRange(setting, "-1", "1").error;
}

}  // namespace velmora
