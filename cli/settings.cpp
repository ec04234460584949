/*
 * Turns single setting values into fields of a CalcRequest and words the refusals that go with
 * them. A front end parses its argument and passes the value to the matching put function; those
 * that can refuse return false before they write, so a refused value leaves the request as it was.
 * The caller can then build its message with refusedValue, which joins the front end's own name
 * for the setting to the shared text of settingNeed. Rules that span several settings are not
 * settled here, and shownMessages works at the other end, on what a calculation reports.
 */
#include "cli/settings.h"

#include "engine/latticesticks.h"
#include "engine/numtext.h"
#include "engine/quotedtext.h"
#include "observed/observedspectrum.h"

#include <cmath>

namespace velmora {

// The views point at string literals, so they stay valid for the whole run. The limits in these
// texts are written out by hand, so a change to a constant such as kMinPoints or kYScaleMax has to
// be repeated here.
std::string_view settingNeed(Setting setting)
{
    switch (setting) {
    case Setting::Sigma:
        return "needs a width in gauss from 1E-6 to 1E6, such as 1.0 or 0.25";
    case Setting::Points:
        return "needs an integer from 100 to 10000";
    case Setting::Scale:
        return "needs a factor from 1.0 to 10.0 in steps of 0.1";
    case Setting::Broad:
        return "needs SIGMA2,Y: two positive integers such as 100,100";
    case Setting::Shape:
        return "needs gaussian, lorentzian or voigt";
    case Setting::Gamma:
        return "needs a half width in gauss above 0, such as 0.2";
    case Setting::WidthVariation:
        return "needs ROW,B,C: a table row from 1 and two numbers in gauss, such as 1,0.1,0.05";
    case Setting::Range:
        return "needs FROM,TO in gauss with FROM below TO, such as -25,25, or observed";
    case Setting::Center:
        return "needs an integer from 1 to the observed point count";
    case Setting::FieldFine:
        return "needs an integer from -20 to 20";
    case Setting::YScale:
        return "needs an integer from 1 to 10000";
    case Setting::YOffset:
        return "needs an integer from -100 to 100";
    case Setting::Weights:
        return "needs W1,W2,...: one weight (0 or above) per species";
    case Setting::Shifts:
        return "needs S1,S2,...: one field shift in gauss per species";
    case Setting::G:
        return "needs G1[,G2,...]: one g-value above 0, or one per species";
    case Setting::Frequency:
        return "needs a frequency in GHz above 0, such as 9.5";
    case Setting::Order:
        return "needs first or exact";
    case Setting::Harmonic:
        return "needs 0, 1 or 2: absorption, first or second derivative";
    case Setting::ModAmp:
        return "needs a peak-to-peak amplitude in gauss from 0 to 1E6, such as 0.5";
    case Setting::Phase:
        return "needs an angle in degrees from -360 to 360, such as 12.5";
    case Setting::FieldAxis:
        return "needs absolute or relative";
    case Setting::FieldUnit:
        return "needs G or mT";
    case Setting::Observed:
    case Setting::Output:
        return "needs a file name";
    case Setting::Free:
    case Setting::Fix:
        return "needs a list of parameter names";
    case Setting::Seed:
        return "needs an integer from 0 to 4294967295";
    case Setting::Fit:
    case Setting::Sticks:
    case Setting::Help:
    case Setting::Isotopes:
        return "takes no value";
    }
    // Reached only by a value that is none of the enumerators above.
    return "needs another value";
}

std::string refusedValue(const SettingNames& names, Setting setting)
{
    return names.name(setting) + " " + std::string(settingNeed(setting));
}

std::string needsOther(const SettingNames& names, Setting setting, Setting needed)
{
    return names.name(setting) + " needs " + names.mention(needed);
}

std::string quotedName(std::string_view text)
{
    // Relies on quotedText returning its result with one quote character at each end: those two
    // are overwritten, the text between them stays.
    std::string q = quotedText(text);
    q.front() = '"';
    q.back() = '"';
    return q;
}

std::string shownName(std::string_view text)
{
    const std::string q = quotedText(text);
    // Drops the quote at each end; a result shorter than two characters would make the length wrap
    // around.
    return q.substr(1, q.size() - 2);
}

bool putSigma(double value, std::string text, CalcRequest& request)
{
    // The width is tried on a default request, so settings already in the caller's request cannot
    // influence the answer. The text is copied here because it is still needed for the move below.
    CalcRequest check;
    check.sigma = value;
    check.sigmaText = text;
    if (gridRefusal(check))
        return false;
    request.sigma = value;
    request.sigmaText = std::move(text);
    return true;
}

bool putPoints(std::int64_t value, CalcRequest& request)
{
    // Tested at 64 bits, before narrowing: 4294967396 would otherwise become 100 in a 32-bit int
    // and pass.
    if (value < kMinPoints || value > kMaxPoints)
        return false;
    request.points = static_cast<int>(value);
    return true;
}

bool putScale(double value, CalcRequest& request)
{
    // Steps of 0.1 have no exact binary form, so the value is rounded to whole tenths and must
    // equal the double nearest to that many tenths. 1.2 gives 12 and 12 / 10 gives 1.2 back, so it
    // is taken; 1.25 gives 12.5, rounds to 12 and comes back as 1.2, so it is refused. Infinity
    // and NaN never reach the rounding.
    const auto tenths = std::isfinite(value) ? roundHalfEven(static_cast<long double>(value) * 10) : std::nullopt;
    if (!tenths || *tenths < 10 || *tenths > 100 ||
        static_cast<double>(static_cast<long double>(*tenths) / 10) != value)
        return false;
    request.xScale = value;
    return true;
}

bool putBroad(std::int64_t sigma, std::int64_t factor, CalcRequest& request)
{
    // Only the lower bound is tested here; the integers are then stored as doubles.
    if (sigma < 1 || factor < 1)
        return false;
    request.broad = BroadRequest{true, static_cast<double>(sigma), static_cast<double>(factor)};
    return true;
}

std::string_view shapeOptionName(LineShape shape)
{
    switch (shape) {
    case LineShape::Gaussian:
        return "gaussian";
    case LineShape::Lorentzian:
        return "lorentzian";
    case LineShape::Voigt:
        return "voigt";
    }
    return "gaussian";
}

bool putShape(std::string_view name, CalcRequest& request)
{
    // Compares with the names shapeOptionName gives, so reading and showing cannot drift apart.
    // The match is exact, including case, and a new shape must be added to this list as well.
    for (LineShape shape : {LineShape::Gaussian, LineShape::Lorentzian, LineShape::Voigt})
        if (name == shapeOptionName(shape)) {
            request.shape = shape;
            return true;
        }
    return false;
}

bool putGamma(double value, CalcRequest& request)
{
    if (!std::isfinite(value) || !(value > 0))
        return false;
    request.gamma = value;
    return true;
}

bool putRange(double from, double to, CalcRequest& request)
{
    // Equal ends are refused too, as the range would have no width.
    if (!std::isfinite(from) || !std::isfinite(to) || !(from < to))
        return false;
    request.range.mode = FieldRangeMode::Custom;
    request.range.custom = {from, to};
    return true;
}

void putObservedRange(CalcRequest& request)
{
    // Custom limits from an earlier putRange stay stored; the mode alone changes, so the later of
    // the two calls decides.
    request.range.mode = FieldRangeMode::Observed;
}

bool putOverlayValue(Setting setting, std::int64_t value, CalcRequest& request)
{
    Overlay& o = request.overlay;
    // Writes the target only when the value lies within both bounds, which are inclusive; the test
    // comes before the narrowing to int.
    const auto within = [value](std::int64_t low, std::int64_t high, int& target) {
        if (value < low || value > high)
            return false;
        target = static_cast<int>(value);
        return true;
    };
    switch (setting) {
    case Setting::Center:
        // The upper bound is the general maximum; the point count of a particular observed
        // spectrum is not looked at here.
        return within(1, kMaxObservedPoints, o.obsCenter);
    case Setting::FieldFine:
        return within(kFieldFineMin, kFieldFineMax, o.fieldFine);
    case Setting::YScale:
        return within(kYScaleMin, kYScaleMax, o.yScale);
    case Setting::YOffset:
        return within(kYOffsetMin, kYOffsetMax, o.yOffset);
    default:
        // A setting that is not one of these four is refused whatever its value.
        return false;
    }
}

bool putFrequency(double value, CalcRequest& request)
{
    if (!std::isfinite(value) || !(value > 0))
        return false;
    request.frequency = value;
    return true;
}

bool putOrder(std::string_view name, CalcRequest& request)
{
    if (name == "first")
        request.positions = LinePositions::FirstOrder;
    else if (name == "exact")
        request.positions = LinePositions::Exact;
    else
        return false;
    return true;
}

bool putHarmonic(std::int64_t value, CalcRequest& request)
{
    if (value < 0 || value > kMaxHarmonic)
        return false;
    request.harmonic = static_cast<int>(value);
    return true;
}

// The modulation amplitude and the phase are checked by the request's own rule, on a request
// of the default harmonic (modulation with harmonic 0 is refused once the harmonic is known).
bool putModAmp(double value, CalcRequest& request)
{
    CalcRequest check;
    check.modAmp = value;
    if (detectionRefusal(check))
        return false;
    request.modAmp = value;
    return true;
}

bool putPhase(double value, CalcRequest& request)
{
    // A fresh request keeps the answer independent of the order in which the phase, the amplitude
    // and the harmonic are given.
    CalcRequest check;
    check.phase = value;
    if (detectionRefusal(check))
        return false;
    request.phase = value;
    return true;
}

// Checks one element of a list; the number of elements is not its concern. Shifts, like any
// setting not named here, may be negative or zero.
bool listValueValid(Setting list, double value)
{
    if (!std::isfinite(value))
        return false;
    if (list == Setting::Weights)
        return value >= 0;
    if (list == Setting::G)
        return value > 0;
    return true;
}

std::optional<WidthVariation> widthVariationOf(std::int64_t row, double B, double C)
{
    // The upper limit on the row also keeps the cast to int in range. B and C may have either sign
    // or be zero.
    if (row < 1 || row > 1'000'000 || !std::isfinite(B) || !std::isfinite(C))
        return std::nullopt;
    return WidthVariation{static_cast<int>(row), B, C};
}

ShownMessages shownMessages(const std::vector<std::string>& messages, std::int64_t peakNotFound)
{
    ShownMessages shown;
    std::int64_t peakShown = 0;
    for (const std::string& m : messages) {
        // The counter moves only for this message, since the right side of && runs only after a
        // match; other messages pass without limit and keep their place.
        if (m == kPeakNotFoundMessage && ++peakShown > kShownPeakMessages)
            continue;
        shown.lines.push_back(m);
    }
    // The remainder comes from the caller's total, not from the messages skipped above. With a
    // total of 32 it is 32 - 20 = 12; with exactly 20, moreLost stays empty.
    if (peakNotFound > kShownPeakMessages)
        shown.moreLost = std::to_string(peakNotFound - kShownPeakMessages) +
                         " more lines lost: the peak position has not been found";
    return shown;
}

}  // namespace velmora
