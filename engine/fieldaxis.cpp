/*
 * Translates between the calculation's own quantities and those a user reads or types: field
 * positions, couplings in MHz and line widths. The offset from fieldOrigin is handed to shownField
 * and relativeField, which undo each other and ignore it on a relative axis. The name lookups
 * match exact, case-sensitive text and give nothing for an unknown name.
 */
#include "engine/fieldaxis.h"

#include "engine/resonance.h"

#include <cmath>

namespace velmora {

long double fieldOrigin(const CalcRequest& request)
{
    if (!request.frequency || request.species.empty())
        return 0;
    return centreField(request.species.front().g, *request.frequency);
}

std::optional<std::string> fieldAxisRefusal(const FieldAxis& axis, const CalcRequest& request)
{
    if (axis.origin == FieldOrigin::Absolute && !request.frequency)
        return kAbsoluteFieldNeedsFrequencyMessage;
    return std::nullopt;
}

namespace {

long double perGauss(FieldUnit unit)
{
    return unit == FieldUnit::Millitesla ? 0.1L : 1.0L;
}

}  // namespace

long double shownField(long double relativeGauss, const FieldAxis& axis, long double origin)
{
    // The origin is in gauss, so it is added before the unit is applied: 10 G below a centre at
    // 3350 G shows as 334 mT.
    const long double gauss = axis.origin == FieldOrigin::Absolute ? origin + relativeGauss : relativeGauss;
    return gauss * perGauss(axis.unit);
}

long double relativeField(long double shown, const FieldAxis& axis, long double origin)
{
    // The steps of shownField in reverse: back to gauss first, and only then the origin taken off.
    const long double gauss = shown / perGauss(axis.unit);
    return axis.origin == FieldOrigin::Absolute ? gauss - origin : gauss;
}

std::optional<FieldOrigin> fieldOriginNamed(std::string_view name)
{
    if (name == "relative")
        return FieldOrigin::Relative;
    if (name == "absolute")
        return FieldOrigin::Absolute;
    return std::nullopt;
}

std::optional<FieldUnit> fieldUnitNamed(std::string_view name)
{
    if (name == "G")
        return FieldUnit::Gauss;
    if (name == "mT")
        return FieldUnit::Millitesla;
    return std::nullopt;
}

std::string_view fieldUnitName(FieldUnit unit)
{
    return unit == FieldUnit::Millitesla ? "mT" : "G";
}

namespace {

// g muB / h in MHz per gauss for g = 1.
long double megahertzPerGauss()
{
    // Joules per tesla over joule seconds gives Hz per tesla; the last two divisors make that MHz
    // per gauss, about 1.4. With g = 2, a coupling of 28 MHz is therefore about 10 G.
    return kBohrMagneton / kPlanck / kGaussPerTesla / 1e6L;
}

}  // namespace

long double couplingGaussOfMHz(long double megahertz, long double g)
{
    return megahertz / (g * megahertzPerGauss());
}

long double couplingMHzOfGauss(long double gauss, long double g)
{
    return gauss * g * megahertzPerGauss();
}

std::optional<WidthConvention> widthConventionNamed(std::string_view name)
{
    if (name == "own")
        return WidthConvention::Own;
    if (name == "fwhm")
        return WidthConvention::FullWidthHalfMax;
    if (name == "pp")
        return WidthConvention::PeakToPeak;
    return std::nullopt;
}

long double gaussianSigmaOf(long double width, WidthConvention convention)
{
    switch (convention) {
    case WidthConvention::FullWidthHalfMax:
        // The full width at half maximum is 2 sqrt(2 ln 2) sigma, about 2.355 sigma.
        return width / (2 * std::sqrt(2 * std::log(2.0L)));
    case WidthConvention::PeakToPeak:
        return width / 2;  // the derivative's extremes lie at +-sigma
    case WidthConvention::Own:
        break;
    }
    return width;
}

long double lorentzianGammaOf(long double width, WidthConvention convention)
{
    switch (convention) {
    case WidthConvention::FullWidthHalfMax:
        return width / 2;
    case WidthConvention::PeakToPeak:
        // The extremes are 2 gamma / sqrt(3) apart, so a peak-to-peak width of 2 G gives gamma =
        // 1.732 G.
        return width * std::sqrt(3.0L) / 2;  // the derivative's extremes lie at +-gamma/sqrt(3)
    case WidthConvention::Own:
        break;
    }
    return width;
}

}  // namespace velmora
