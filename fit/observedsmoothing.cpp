#include "fit/observedsmoothing.h"

#include <algorithm>
#include <cmath>

namespace velmora {

ObservedData smoothedObserved(const ObservedData& observed, double width)
{
    const std::vector<double>& field = observed.relativeField;
    const std::vector<double>& y = observed.intensity;
    double mean = 0;
    for (double v : y)
        mean += v;
    mean /= static_cast<double>(y.size());
    std::vector<std::size_t> order(field.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return field[a] < field[b]; });

    ObservedData out = observed;
    const double reach = kSmoothingReach * width;
    double before = 0, after = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const double centre = field[order[i]];
        while (field[order[first]] < centre - reach)
            ++first;
        double sum = 0;
        for (std::size_t j = first; j < order.size() && field[order[j]] <= centre + reach; ++j) {
            const double u = (field[order[j]] - centre) / width;
            sum += std::exp(-0.5 * u * u) * (y[order[j]] - mean);
        }
        out.intensity[order[i]] = sum;
        before = std::max(before, std::abs(y[order[i]] - mean));
        after = std::max(after, std::abs(sum));
    }
    if (after > 0)
        for (double& v : out.intensity)
            v *= before / after;
    return out;
}

}  // namespace velmora
