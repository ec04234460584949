#include "engine/linesynthesis.h"

#include "engine/difgau.h"
#include "engine/numtext.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace velmora {

namespace {

// Runs sum(from, to) over the points 0..points-1, split into contiguous parts between threads
// when `work` (point evaluations in all) makes threads worth starting.
template <class Sum>
void splitBetweenThreads(std::size_t points, std::size_t work, const Sum& sum)
{
    const unsigned threads = work > 20'000 ? std::clamp(std::thread::hardware_concurrency(), 1u, 8u) : 1u;
    if (threads <= 1) {
        sum(0, points - 1);
        return;
    }
    std::vector<std::thread> pool;
    const std::size_t chunk = (points + threads - 1) / threads;
    for (unsigned t = 1; t < threads; ++t) {
        const std::size_t from = t * chunk;
        if (from < points)
            pool.emplace_back(sum, from, std::min(points - 1, from + chunk - 1));
    }
    sum(0, std::min(points - 1, chunk - 1));
    for (std::thread& th : pool)
        th.join();
}

// Points of the fine grid per sigma, and the most points it may have.
constexpr long double kBinsPerSigma = 400;
constexpr long double kMaxBins = 2e7L;

}  // namespace

std::pair<std::size_t, std::size_t> OutputGrid::window(double centre, double reach) const
{
    const long double perGauss = static_cast<long double>(N) / x_range;
    const long double lo = std::floor((centre - reach - gmin) * perGauss) - 2;
    const long double hi = std::ceil((centre + reach - gmin) * perGauss) + 2;
    const auto first = static_cast<std::size_t>(std::clamp<long double>(lo, 0, N));
    const auto last = static_cast<std::size_t>(std::clamp<long double>(hi, 0, N));
    return std::pair{first, last};
}

Spectrum gridSpectrum(double gmin, double gmax, int N, OutputGrid& grid)
{
    grid = OutputGrid{gmin, static_cast<double>(static_cast<long double>(gmax) - gmin), N};
    Spectrum sp;
    const auto points = static_cast<std::size_t>(N) + 1;
    sp.x_real.resize(points);
    sp.y_sum.assign(points, 0.0);
    for (int i = 0; i <= N; ++i)
        sp.x_real[static_cast<std::size_t>(i)] =
            static_cast<double>(gmin + static_cast<long double>(i) * grid.x_range / N);
    sp.dxmin = sp.x_real.front();
    sp.dxmax = sp.x_real.back();
    return sp;
}

double zeroDistance(double sig)
{
    double lo = 0, hi = sig;
    while (dif_gau(sig, -hi, 0) != 0) {
        lo = hi;
        hi *= 2;
        if (!std::isfinite(hi))
            return hi;
    }
    for (int it = 0; it < 200 && hi - lo > sig * 1e-9; ++it) {
        const double mid = lo + (hi - lo) / 2;
        (dif_gau(sig, -mid, 0) != 0 ? lo : hi) = mid;
    }
    // Margin against any non-monotonic rounding right at the underflow edge.
    return hi * 1.01 + sig * 1e-6;
}

void addLines(const StickSpectrum& sticks, double sigma, const OutputGrid& grid, Spectrum& sp)
{
    const DifGauEvaluator lineShapeOf(sigma);
    const double reach = zeroDistance(sigma);
    std::vector<std::pair<std::size_t, std::size_t>> windows;
    windows.reserve(sticks.lines.size());
    std::size_t work = 0;
    for (const StickLine& line : sticks.lines) {
        windows.push_back(grid.window(line.field, reach));
        work += windows.back().second - windows.back().first + 1;
    }
    // The About window quotes this summation: keep it as written.
    // clang-format off
    auto sumLines = [&](std::size_t from, std::size_t to) {
        const DifGauEvaluator f = lineShapeOf;
        for (std::size_t k = 0; k < sticks.lines.size(); ++k) {
            const std::size_t first = std::max(windows[k].first, from);
            const std::size_t last = std::min(windows[k].second, to);
            const double field = sticks.lines[k].field;
            const long double intensity = sticks.lines[k].intensity;
            for (std::size_t i = first; i <= last && first <= last; ++i)
                sp.y_sum[i] = static_cast<double>(sp.y_sum[i] + static_cast<long double>(f(sp.x_real[i], field)) * intensity);
        }
    };
    // clang-format on
    splitBetweenThreads(sp.x_real.size(), work, sumLines);
}

void addBroadComponent(double sigma2, double yFactor, const OutputGrid& grid, Spectrum& sp)
{
    const DifGauEvaluator broadShape(sigma2);
    const auto [first, last] = grid.window(0.0, zeroDistance(sigma2));
    for (std::size_t i = first; i <= last; ++i)
        sp.y_sum[i] =
            static_cast<double>(sp.y_sum[i] + static_cast<long double>(yFactor) * broadShape(sp.x_real[i], 0));
}

bool normalise(Spectrum& sp, long double& scale)
{
    double dymax = -1e10;
    for (double y : sp.y_sum)
        if (y > dymax)
            dymax = y;
    if (!(dymax > 0))
        return false;
    scale = 100 / static_cast<long double>(dymax);
    for (double& y : sp.y_sum) {
        y = static_cast<double>(static_cast<long double>(y) * 100 / dymax);
        y = roundToDecimals(y, 12);
    }
    sp.dymin = -100;
    sp.dymax = 100;
    return true;
}

// Adds many Gaussian lines (increasing field) fast: each line goes to the nearest point of a
// fine grid that divides the output step (at most sigma / 400 apart), carrying its offset d as
// the terms of a Taylor expansion to d^3 (f(u - d) = f(u) - d f'(u) + d^2/2 f''(u) - ...); the
// shape and its derivatives are tabulated once on that grid, so no exponential is evaluated per
// line. With |d| <= sigma / 800 the neglected terms are below 1e-12 of a line's peak, and the
// normalised sum stays within 1e-9 of the direct one. False (nothing added)
// when the fine grid would be too large: the lines are then summed directly.
bool addLinesOnFineGrid(const std::vector<StickLine>& lines, double sigma, const OutputGrid& grid, Spectrum& sp)
{
    const long double step = static_cast<long double>(grid.x_range) / grid.N;
    const long double perStep = std::ceil(step * kBinsPerSigma / sigma);
    if (!(perStep >= 1) || perStep * grid.N > kMaxBins)
        return false;
    const auto k = static_cast<std::int64_t>(perStep);
    const long double h = step / static_cast<long double>(k);
    const auto M = static_cast<std::int64_t>(std::ceil(zeroDistance(sigma) / h)) + 2;

    // Tables of f, f' and f'' at u = m h, m = -M .. M.
    const long double s2 = static_cast<long double>(sigma) * sigma;
    const long double C = 1 / (std::sqrt(kLineShapeTwoPi) * s2 * sigma);
    const auto size = static_cast<std::size_t>(2 * M + 1);
    std::vector<double> f0(size), f1(size), f2(size), f3(size);
    for (std::int64_t m = -M; m <= M; ++m) {
        const long double u = static_cast<long double>(m) * h;
        const long double e = std::exp(-u * u / (2 * s2));
        const auto at = static_cast<std::size_t>(m + M);
        f0[at] = static_cast<double>(-C * u * e);
        f1[at] = static_cast<double>(-C * e * (1 - u * u / s2));
        f2[at] = static_cast<double>(C * e * (u / s2) * (3 - u * u / s2));
        f3[at] = static_cast<double>(C * e * (3 - 6 * u * u / s2 + u * u * u * u / (s2 * s2)) / s2);
    }

    // The occupied points of the fine grid with their Taylor terms, in increasing field.
    struct Bin {
        std::int64_t j;
        double a0, a1, a2, a3;
    };
    std::vector<Bin> bins;
    std::int64_t bin = 0;
    long double m0 = 0, m1 = 0, m2 = 0, m3 = 0;
    bool open = false;
    auto close = [&] {
        bins.push_back(
            {bin, static_cast<double>(m0), static_cast<double>(m1), static_cast<double>(m2), static_cast<double>(m3)});
        m0 = m1 = m2 = m3 = 0;
    };
    for (const StickLine& line : lines) {
        const long double t = (static_cast<long double>(line.field) - grid.gmin) / h;
        const auto j = static_cast<std::int64_t>(std::llround(t));
        if (open && j != bin)
            close();
        bin = j;
        open = true;
        const long double d = static_cast<long double>(line.field) - (grid.gmin + static_cast<long double>(j) * h);
        m0 += line.intensity;
        m1 += line.intensity * d;
        m2 += line.intensity * d * d / 2;
        m3 += line.intensity * d * d * d / 6;
    }
    if (open)
        close();

    // Each output point sums the bins in increasing field, whatever the split between threads.
    std::vector<double> y(sp.y_sum.size(), 0.0);
    const std::size_t work = bins.size() * static_cast<std::size_t>(2 * M / k + 1);
    splitBetweenThreads(y.size(), work, [&](std::size_t from, std::size_t to) {
        for (const Bin& b : bins) {
            // Output points i with |i k - j| <= M, within from .. to.
            const std::int64_t first =
                std::max<std::int64_t>(static_cast<std::int64_t>(from), (b.j - M + k - 1 + k * (M + 1)) / k - (M + 1));
            const std::int64_t last =
                std::min<std::int64_t>(static_cast<std::int64_t>(to), (b.j + M + k * (M + 1)) / k - (M + 1));
            for (std::int64_t i = first; i <= last; ++i) {
                const auto at = static_cast<std::size_t>(i * k - b.j + M);
                y[static_cast<std::size_t>(i)] += b.a0 * f0[at] - b.a1 * f1[at] + b.a2 * f2[at] - b.a3 * f3[at];
            }
        }
    });
    for (std::size_t i = 0; i < y.size(); ++i)
        sp.y_sum[i] = static_cast<double>(sp.y_sum[i] + static_cast<long double>(y[i]));
    return true;
}

}  // namespace velmora
