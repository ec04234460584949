/*
 * Finds a round step for an axis and writes its tick labels, then runs the same search on g values
 * to label a field axis in g. Ticks are integer multiples of the step, not a running sum, so
 * rounding errors do not build up. Unusable input gives an empty result.
 */
#include "display/axisticks.h"

#include "engine/numtext.h"
#include "engine/resonance.h"

#include <algorithm>
#include <cmath>

namespace velmora {

AxisTicks niceTicks(double low, double high, int maxTicks)
{
    AxisTicks ticks;
    if (!std::isfinite(low) || !std::isfinite(high) || !(high > low) || maxTicks < 2)
        return ticks;
    const double span = high - low;
    // The smallest power of ten whose steps are not too many, then the finer 5 and 2 of it.
    int exponent = static_cast<int>(std::floor(std::log10(span / maxTicks)));
    double step = 0;
    // Candidates grow, so the first that fits is the finest: 0 to 100 with 8 ticks starts at 10
    // (11 ticks, too many) and takes 20 (6 ticks).
    for (;; ++exponent) {
        for (const int mantissa : {1, 2, 5}) {
            const double candidate = mantissa * std::pow(10.0, exponent);
            // The 1e-9, in units of a step, keeps an end that is itself a multiple when the
            // division lands slightly off.
            if (std::floor(high / candidate + 1e-9) - std::ceil(low / candidate - 1e-9) + 1 <= maxTicks) {
                step = candidate;
                break;
            }
        }
        if (step > 0)
            break;
    }
    ticks.step = step;
    ticks.decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
    const long double first = std::ceil(low / step - 1e-9);
    const long double last = std::floor(high / step + 1e-9);
    for (long double k = first; k <= last; ++k) {
        double v = roundToDecimals(k * static_cast<long double>(step), ticks.decimals);
        if (v == 0)
            v = 0;  // no "-0"
        ticks.values.push_back(v);
        ticks.texts.push_back(ticks.decimals > 0 ? formatFixed(v, 0, ticks.decimals) : formatGeneral(v));
    }
    return ticks;
}

std::vector<GTick> gScaleTicks(double lowField, double highField, double frequencyGHz, int maxTicks)
{
    std::vector<GTick> ticks;
    if (!(lowField > 0) || !(highField > lowField) || !(frequencyGHz > 0))
        return ticks;
    const double gHigh = static_cast<double>(gFromField(lowField, frequencyGHz));
    const double gLow = static_cast<double>(gFromField(highField, frequencyGHz));
    const AxisTicks g = niceTicks(gLow, gHigh, maxTicks);
    // g falls as the field rises, so walking backwards returns the fields in increasing order.
    for (std::size_t k = g.values.size(); k-- > 0;)
        ticks.push_back({static_cast<double>(centreField(g.values[k], frequencyGHz)), g.texts[k]});
    return ticks;
}

}  // namespace velmora
