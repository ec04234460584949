/*
 * Estimates the noise of an observed spectrum from the differences between neighbouring points,
 * bounded below by what its range and rounding allow, and measures its overall variation about the
 * mean. observedNoise calls observedNoiseFloor itself; observedVariation stands apart.
 */
#include "fit/observednoise.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmora {

double observedNoiseFloor(const ObservedSpectrum& observed)
{
    std::vector<double> values;
    values.reserve(observed.points().size());
    for (const ObservedPoint& p : observed.points())
        values.push_back(p.intensity);
    std::sort(values.begin(), values.end());
    // Equal intensities would otherwise give a smallest step of 0 and hide the rounding.
    values.erase(std::unique(values.begin(), values.end()), values.end());
    if (values.size() < 2)
        return 0;
    double step = values.back() - values.front();
    for (std::size_t k = 1; k < values.size(); ++k)
        step = std::min(step, values[k] - values[k - 1]);
    // Whole counts over a range of 100 give max(0.1, 1 / 3.46 = 0.29), so rounding decides; over a
    // range of 1000 the share, 1, does.
    return std::max(kNoiseFloorShare * (values.back() - values.front()), step / std::sqrt(12.0));
}

double observedNoise(const ObservedSpectrum& observed)
{
    std::vector<ObservedPoint> points = observed.points();
    if (points.size() < 3)
        return 0;
    std::stable_sort(points.begin(), points.end(),
                     [](const ObservedPoint& a, const ObservedPoint& b) { return a.field < b.field; });
    std::vector<double> steps;
    for (std::size_t k = 1; k < points.size(); ++k)
        steps.push_back(points[k].intensity - points[k - 1].intensity);
    // Takes its values by copy because nth_element reorders them. An even count yields the upper
    // of the two middle values.
    const auto median = [](std::vector<double> v) {
        const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
        std::nth_element(v.begin(), mid, v.end());
        return *mid;
    };
    const double centre = median(steps);
    for (double& d : steps)
        d = std::abs(d - centre);
    return std::max(1.4826 * median(steps) / std::sqrt(2.0), observedNoiseFloor(observed));
}

double observedVariation(const ObservedSpectrum& observed)
{
    if (observed.empty())
        return 0;
    double mean = 0, spread = 0;
    for (const ObservedPoint& p : observed.points())
        mean += p.intensity;
    mean /= observed.nobs();
    for (const ObservedPoint& p : observed.points())
        spread += (p.intensity - mean) * (p.intensity - mean);
    return std::sqrt(spread / observed.nobs());
}

}  // namespace velmora
