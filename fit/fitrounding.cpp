/*
 * Rounds the continuous results of a fit to the steps and limits of the controls. The text
 * functions format the rounded number, not the raw one, so text and value agree. The overlay's
 * centre is split in two: the nearest observed point, then the whole gauss left over from it.
 */
#include "fit/fitrounding.h"

#include "engine/numtext.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace velmora {

namespace {

int roundedInteger(double value, int low, int high)
{
    const std::optional<std::int64_t> r = roundHalfEven(value);
    // Without a rounded integer the sign picks the bound; a NaN fails the comparison and takes
    // low.
    if (!r)
        return value > 0 ? high : low;
    // Clamping in 64 bits first keeps the narrowing to int from overflowing.
    return static_cast<int>(std::clamp<std::int64_t>(*r, low, high));
}

}  // namespace

double roundedCoupling(double gauss)
{
    const double r = roundToDecimals(gauss, 2);
    return r > 0 ? r : 0.0;  // also turns -0 into 0
}

std::string couplingText(double gauss)
{
    return formatGeneral(roundedCoupling(gauss));
}

double roundedSigma(double gauss)
{
    const double r = roundToDecimals(gauss, 1);
    return r >= 0.1 ? r : 0.1;
}

std::string sigmaText(double gauss)
{
    return formatGeneral(roundedSigma(gauss));
}

double roundedGamma(double gauss)
{
    return std::clamp(roundToDecimals(gauss, 2), kGammaMin, kGammaMax);
}

double roundedWidthVariation(double gauss)
{
    const double r = std::clamp(roundToDecimals(gauss, 3), -kWidthVariationMax, kWidthVariationMax);
    // -0 equals 0, so -0.0004 comes out as plain 0.
    return r == 0 ? 0.0 : r;
}

Overlay roundedOverlay(const ObservedSpectrum& observed, double centreField, double yScale, double yOffset)
{
    const std::vector<ObservedPoint>& points = observed.points();
    std::size_t nearest = 0;
    for (std::size_t k = 1; k < points.size(); ++k)
        if (std::abs(points[k].field - centreField) < std::abs(points[nearest].field - centreField))
            nearest = k;
    Overlay o;
    o.obsCenter = static_cast<int>(nearest) + 1;
    // The remainder is signed: with points at 3478 and 3482 and a centre of 3480.4, the second
    // point is nearest, obsCenter is 2 and -1.6 rounds to -2.
    o.fieldFine = roundedInteger(centreField - points[nearest].field, kFieldFineMin, kFieldFineMax);
    o.yScale = roundedInteger(yScale, kYScaleMin, kYScaleMax);
    o.yOffset = roundedInteger(yOffset, kYOffsetMin, kYOffsetMax);
    return o;
}

}  // namespace velmora
