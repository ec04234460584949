/*
 * Finds the lowest and highest field of the points and hands them, with the shifted centre field,
 * to observedSweep.
 */
#include "observed/observedrange.h"

#include <algorithm>

namespace velmora {

std::optional<FieldSpan> observedFieldRange(const ObservedSpectrum& observed, const Overlay& overlay)
{
    if (observed.nobs() < 2)
        return std::nullopt;
    // The clamp keeps the number within 1..nobs, so point() has a value to give.
    const auto centre = observed.point(std::clamp(overlay.obsCenter, 1, observed.nobs()));
    // All points are searched, because the fields need not be monotonic.
    const auto [low, high] = std::minmax_element(
        observed.points().begin(), observed.points().end(),
        [](const ObservedPoint& a, const ObservedPoint& b) { return a.field < b.field; });
    return observedSweep(low->field, high->field,
                         static_cast<double>(static_cast<long double>(centre->field) + overlay.fieldFine));
}

}  // namespace velmora
