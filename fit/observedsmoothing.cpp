/*
 * Smooths an observed spectrum with a Gaussian of a given width and scales the result back to its
 * former height. smoothObserved removes the mean, then picks one of two ways to the same kind of
 * weighted sum: directSums visits every pair of points within reach, latticeSums works on a
 * uniform grid when points are dense. Neither divides by the sum of its weights, so the final
 * scaling in smoothObserved is what gives the values their size.
 */
#include "fit/observedsmoothing.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace velmora {

namespace {

// Above this many points within the reach of a point on average, the lattice is cheaper.
constexpr double kDirectLimit = 64;
constexpr double kLatticePerWidth = 10;
// Work between two looks at the cancel flag.
constexpr std::size_t kCancelEvery = 1 << 14;

// Sum over the points within the reach, exact Gaussian weights.
bool directSums(const std::vector<double>& field, const std::vector<double>& centred,
                const std::vector<std::size_t>& order, double width, const std::atomic<bool>& cancel,
                std::vector<double>& sums)
{
    // `order` must run by rising field: the window's lower end then only moves forward, and the
    // inner loop can stop at the first point beyond the reach.
    const double reach = kSmoothingReach * width;
    std::size_t first = 0, work = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const double centre = field[order[i]];
        while (field[order[first]] < centre - reach)
            ++first;
        double sum = 0;
        for (std::size_t j = first; j < order.size() && field[order[j]] <= centre + reach; ++j) {
            const double u = (field[order[j]] - centre) / width;
            sum += std::exp(-0.5 * u * u) * centred[order[j]];
            if (++work % kCancelEvery == 0 && cancel.load())
                return false;
        }
        sums[order[i]] = sum;
    }
    return true;
}

// The points spread linearly onto a uniform lattice, the lattice convolved with the Gaussian,
// and read back at each point.
bool latticeSums(const std::vector<double>& field, const std::vector<double>& centred, double low, double high,
                 double width, const std::atomic<bool>& cancel, std::vector<double>& sums)
{
    const double pitch = width / kLatticePerWidth;
    const auto taps = static_cast<std::ptrdiff_t>(std::ceil(kSmoothingReach * kLatticePerWidth));
    const double origin = low - static_cast<double>(taps + 1) * pitch;
    // The margins of more than `taps` cells on both sides hold the whole kernel for the outermost
    // points, and keep the four cells i - 1 to i + 2 read at the end inside the lattice.
    const auto cells = static_cast<std::size_t>(std::ceil((high - origin) / pitch)) + static_cast<std::size_t>(taps) + 3;
    std::vector<double> bins(cells, 0.0);
    for (std::size_t k = 0; k < field.size(); ++k) {
        const double t = (field[k] - origin) / pitch;
        const auto i = static_cast<std::size_t>(t);
        const double f = t - static_cast<double>(i);
        // A point at t = 12.3 puts 0.7 of its value into cell 12 and 0.3 into cell 13, which keeps
        // both its total and its mean position.
        bins[i] += (1 - f) * centred[k];
        bins[i + 1] += f * centred[k];
    }
    std::vector<double> kernel(static_cast<std::size_t>(2 * taps + 1));
    for (std::ptrdiff_t j = -taps; j <= taps; ++j) {
        const double u = static_cast<double>(j) / kLatticePerWidth;
        kernel[static_cast<std::size_t>(j + taps)] = std::exp(-0.5 * u * u);
    }
    std::vector<double> smooth(cells, 0.0);
    const auto n = static_cast<std::ptrdiff_t>(cells);
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        if (static_cast<std::size_t>(i) % (kCancelEvery / 64) == 0 && cancel.load())
            return false;
        const std::ptrdiff_t from = std::max<std::ptrdiff_t>(-taps, -i), to = std::min<std::ptrdiff_t>(taps, n - 1 - i);
        double sum = 0;
        for (std::ptrdiff_t j = from; j <= to; ++j)
            sum += kernel[static_cast<std::size_t>(j + taps)] * bins[static_cast<std::size_t>(i + j)];
        smooth[static_cast<std::size_t>(i)] = sum;
    }
    for (std::size_t k = 0; k < field.size(); ++k) {
        const double t = (field[k] - origin) / pitch;
        const auto i = static_cast<std::size_t>(t);
        const double f = t - static_cast<double>(i);
        // Cubic through four lattice values, so that extremes fall between lattice points too.
        const double a = smooth[i - 1], b = smooth[i], c = smooth[i + 1], d = smooth[i + 2];
        // Gives b at f = 0 and c at f = 1. For a, b, c, d = 0, 1, 1, 0 the middle, f = 0.5, comes
        // to 1.125, above both neighbours, where a straight line would cut the peak off at 1.
        sums[k] = b + 0.5 * f * (c - a + f * (2 * a - 5 * b + 4 * c - d + f * (3 * (b - c) + d - a)));
    }
    return true;
}

}  // namespace

bool smoothObserved(const ObservedData& observed, double width, const std::atomic<bool>& cancel, ObservedData& out)
{
    const std::vector<double>& field = observed.relativeField;
    const std::vector<double>& y = observed.intensity;
    out = observed;
    if (y.empty())
        return true;
    double mean = 0;
    for (double v : y)
        mean += v;
    // The sums grow with the number of points in reach, so a constant baseline left in would show
    // up as a shape that follows the point density.
    mean /= static_cast<double>(y.size());
    std::vector<double> centred(y.size());
    double before = 0;
    for (std::size_t k = 0; k < y.size(); ++k) {
        centred[k] = y[k] - mean;
        before = std::max(before, std::abs(centred[k]));
    }
    const auto [lowIt, highIt] = std::minmax_element(field.begin(), field.end());
    const double low = *lowIt, high = *highIt;

    std::vector<double> sums(y.size(), 0.0);
    const double span = high - low;
    const double perReach = span > 0 ? static_cast<double>(y.size()) * 2 * kSmoothingReach * width / span
                                     : static_cast<double>(y.size());
    // The lattice's cell count grows with span / width, so a quotient that is infinite or not a
    // number must not reach it.
    if (perReach > kDirectLimit && std::isfinite(span / width)) {
        if (!latticeSums(field, centred, low, high, width, cancel, sums))
            return false;
    } else {
        std::vector<std::size_t> order(field.size());
        for (std::size_t k = 0; k < order.size(); ++k)
            order[k] = k;
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return field[a] < field[b]; });
        if (cancel.load() || !directSums(field, centred, order, width, cancel, sums))
            return false;
    }
    double after = 0;
    for (double v : sums)
        after = std::max(after, std::abs(v));
    out.intensity = std::move(sums);
    // Matches the largest deviation to the one before smoothing: 10 before and 40 after scales by
    // 0.25. The mean is not added back, so the result lies about zero; sums that are all 0 stay as
    // they are.
    if (after > 0)
        for (double& v : out.intensity)
            v *= before / after;
    return true;
}

// The flag is never set, so smoothObserved cannot stop early and its return value carries nothing.
ObservedData smoothedObserved(const ObservedData& observed, double width)
{
    const std::atomic<bool> never{false};
    ObservedData out;
    smoothObserved(observed, width, never, out);
    return out;
}

}  // namespace velmora
