/*
 * Measures the distance between the drawn observed curve and a calculated spectrum. overlayCurve
 * places the observed points in plot units, bracketOf finds each one on the calculated grid, and
 * interpolated gives the value to subtract. The fit's cost function shares the last two.
 */
#include "fit/overlayresidual.h"

#include <algorithm>
#include <cmath>

namespace velmora {

std::optional<GridBracket> bracketOf(std::span<const double> grid, double field)
{
    // The negated comparisons also reject a NaN field, which plain < and > tests would let
    // through.
    if (grid.size() < 2 || !(field >= grid.front()) || !(field <= grid.back()))
        return std::nullopt;
    // First point above the field; the last interval takes the upper end itself.
    auto above = std::upper_bound(grid.begin(), grid.end(), field);
    std::size_t index = static_cast<std::size_t>(above - grid.begin());
    // On the grid 0, 1, 2, field 2 has no point above it, so index 3 is clamped to 2 and becomes
    // 1, with fraction 1.
    index = std::clamp<std::size_t>(index, 1, grid.size() - 1) - 1;
    const double width = grid[index + 1] - grid[index];
    // Repeated grid points give a zero width; the fraction is then 0 instead of a division by
    // zero.
    const double fraction = width > 0 ? (field - grid[index]) / width : 0.0;
    return GridBracket{index, std::clamp(fraction, 0.0, 1.0)};
}

double interpolated(std::span<const double> values, const GridBracket& at)
{
    const double low = values[at.index];
    const double high = values[at.index + 1];
    return low + at.fraction * (high - low);
}

std::optional<OverlayCurve> overlayCurve(const ObservedSpectrum& observed, const Overlay& overlay)
{
    const std::optional<ObservedPoint> centrePoint = observed.point(overlay.obsCenter);
    if (!centrePoint)
        return std::nullopt;
    // Summed and subtracted in long double, rounding to double only once the small difference is
    // formed.
    const long double centre = static_cast<long double>(overlay.fieldFine) + centrePoint->field;
    OverlayCurve curve;
    curve.field.reserve(observed.points().size());
    curve.intensity.reserve(observed.points().size());
    for (const ObservedPoint& p : observed.points()) {
        curve.field.push_back(static_cast<double>(p.field - centre));
        curve.intensity.push_back(
            static_cast<double>(static_cast<long double>(overlay.yScale) * p.intensity / 100 + overlay.yOffset));
    }
    return curve;
}

std::optional<OverlayResidual> overlayResidual(const Spectrum& calculated, const ObservedSpectrum& observed,
                                               const Overlay& overlay)
{
    const std::optional<OverlayCurve> curve = overlayCurve(observed, overlay);
    if (!curve)
        return std::nullopt;
    double sum = 0;
    int points = 0;
    for (std::size_t k = 0; k < curve->field.size(); ++k) {
        const std::optional<GridBracket> at = bracketOf(calculated.x_real, curve->field[k]);
        // Skipped points add to neither the sum nor the count, so they do not dilute the mean.
        if (!at)
            continue;
        const double difference = curve->intensity[k] - interpolated(calculated.y_sum, *at);
        sum += difference * difference;
        ++points;
    }
    if (points == 0)
        return std::nullopt;
    // Differences of 3 and 4 give sqrt(25 / 2), about 3.54.
    return OverlayResidual{std::sqrt(sum / points), points};
}

}  // namespace velmora
