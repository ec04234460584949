#include "engine/binnedsum.h"

#include "engine/fft.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace velmora {

namespace {

constexpr double kNearPerWidth = 40;       // near grid points per scale() of the line
constexpr double kNearWidths = 24;         // the near part reaches at least this many scale() past the sweep
constexpr double kTaperWidths = 16;        // the near reach past the sweep, in widths of the step
constexpr double kStepWidths = 6;          // the step runs over 6 of its widths either side of its middle
constexpr double kFarPerTaper = 8;         // coarse grid points per width of the step
constexpr double kSingleLevel = 1 << 21;   // one grid over everything up to this many points
constexpr double kMaxFarLength = 1 << 21;  // the coarse grid
constexpr double kMaxNearLength = 1 << 22;
constexpr int kStencil = 4;  // eight-point Lagrange weights on points -3 .. 4

// Lagrange weights of the points -3 .. 4 for a value at f (0 <= f < 1) between points 0 and 1.
std::array<double, 8> lagrangeWeights(double f)
{
    // Denominators prod over k != j of (j - k), j = -3 .. 4.
    static constexpr std::array<double, 8> kDenominators{-5040, 720, -240, 144, -144, 240, -720, 5040};
    std::array<double, 8> left{}, right{};
    left[0] = 1;
    for (int j = 1; j < 8; ++j)
        left[j] = left[j - 1] * (f - (j - 1 - 3));
    right[7] = 1;
    for (int j = 6; j >= 0; --j)
        right[j] = right[j + 1] * (f - (j + 1 - 3));
    std::array<double, 8> w{};
    for (int j = 0; j < 8; ++j)
        w[j] = left[j] * right[j] / kDenominators[j];
    return w;
}

// How the sum is formed.
struct SumPlan {
    double near = 0;      // the near part: every distance up to it (with a step, or all of the line)
    bool far = false;     // a tail beyond `near`, summed on the coarse grid
    double taper = 0;     // the width of the step between the two parts
    double h = 0, H = 0;  // near and coarse grid pitches
    double nearLow = 0;   // first point of the near grid
    std::size_t nearPoints = 0, nearLength = 0;  // near grid points, and its FFT length
    double farLow = 0;
    std::size_t farPoints = 0, farLength = 0;
    bool nearByFft = false;
    double cost = 0;
};

double fftCost(double length)
{
    return 5 * length * std::log2(std::max(length, 2.0)) + length;
}

SumPlan planOf(const BinnedExtent& e, double scale, double sweep, double reach)
{
    SumPlan p;
    const double low = std::min(e.x0, e.lineLow), high = std::max(e.x1, e.lineHigh);
    const double span = high - low;
    p.h = scale / kNearPerWidth;
    const double lines = static_cast<double>(e.lines), points = static_cast<double>(e.points);
    if (std::isfinite(reach)) {
        p.near = reach;
    } else if (2 * span / p.h + 64 <= kSingleLevel) {
        p.near = span + kStencil * p.h;
    } else {
        p.far = true;
        p.near = sweep + std::max(kNearWidths * scale, kTaperWidths * kFarPerTaper * span / (kMaxFarLength / 2 - 64));
        p.taper = (p.near - sweep) / kTaperWidths;
        p.H = p.taper / kFarPerTaper;
        p.farLow = low - kStencil * p.H;
        p.farPoints = static_cast<std::size_t>(std::ceil(span / p.H)) + 2 * kStencil + 1;
        p.farLength = fftLength(2 * p.farPoints + 1);
        p.cost += fftCost(static_cast<double>(p.farLength)) + 10 * lines + 10 * points;
    }
    // The near grid holds the points and the lines within reach of them.
    const double from = std::min(e.x0, std::max(e.lineLow, e.x0 - p.near));
    const double to = std::max(e.x1, std::min(e.lineHigh, e.x1 + p.near));
    p.nearLow = from - kStencil * p.h;
    const double nearPoints = std::ceil((to - from) / p.h) + 2 * kStencil + 1;
    const double support = std::min(p.near, to - from) / p.h + 1;
    const double nearLength = nearPoints + support + 1;
    const double step = e.points > 1 ? (e.x1 - e.x0) / (points - 1) : 1.0;
    const double window = std::min(points, 2 * p.near / std::max(step, 1e-300) + 2);
    const double directCost = lines * window;
    const double fftWork = fftCost(nearLength) + 10 * lines + 10 * points;
    p.nearByFft = nearLength <= kMaxNearLength && fftWork < directCost;
    if (p.nearByFft) {
        p.nearPoints = static_cast<std::size_t>(nearPoints);
        p.nearLength = fftLength(static_cast<std::size_t>(nearLength));
    }
    p.cost += p.nearByFft ? fftWork : directCost;
    if (p.far && static_cast<double>(p.farLength) > 2 * kMaxFarLength)
        p.cost = std::numeric_limits<double>::infinity();
    return p;
}

// The weight of the near part at distance r: 1 - S(r), S = erfc((middle - r) / taper) / 2 with
// middle = near - 6 taper, tabulated as cubic pieces over near - 12 taper .. near.
class Taper {
public:
    Taper(double near, double taper) : from_(near - 2 * kStepWidths * taper), to_(near)
    {
        constexpr int kPieces = 4096;
        const double middle = near - kStepWidths * taper;
        const double pitch = (to_ - from_) / kPieces;
        inverse_ = 1 / pitch;
        auto value = [&](double r) { return std::erfc((r - middle) / taper) / 2; };
        auto slope = [&](double r) {
            const double z = (r - middle) / taper;
            return -std::exp(-z * z) / (std::sqrt(std::acos(-1.0)) * taper);
        };
        for (int k = 0; k < kPieces; ++k) {
            const double r0 = from_ + k * pitch, r1 = r0 + pitch;
            const double f0 = value(r0), f1 = value(r1), d0 = slope(r0) * pitch, d1 = slope(r1) * pitch;
            coef_.insert(coef_.end(), {f0, d0, 3 * (f1 - f0) - 2 * d0 - d1, 2 * (f0 - f1) + d0 + d1});
        }
    }
    // 1 - S(r), r >= 0.
    double near(double r) const
    {
        if (r <= from_)
            return 1;
        if (r >= to_)
            return 0;
        const double s = (r - from_) * inverse_;
        const auto piece = std::min(static_cast<std::size_t>(s), coef_.size() / 4 - 1);
        const double t = s - static_cast<double>(piece);
        const double* c = &coef_[4 * piece];
        return c[0] + t * (c[1] + t * (c[2] + t * c[3]));
    }

private:
    double from_, to_, inverse_ = 0;
    std::vector<double> coef_;
};

// Spreads the lines onto a grid of `points` points from `low` in steps of h, convolves them with
// `kernel` (offsets up to `support` points either way) and adds the grid, read at every x, to y.
template <class Kernel>
void convolveOnGrid(const std::vector<StickLine>& lines, double low, double h, std::size_t points, std::size_t length,
                    std::size_t support, const Kernel& kernel, const std::vector<double>& x, std::vector<double>& y)
{
    CircularConvolution conv(length);
    double* grid = conv.signal();
    std::fill_n(grid, length, 0.0);
    const double high = low + static_cast<double>(points - 1) * h;
    for (const StickLine& line : lines) {
        if (line.field < low + (kStencil - 1) * h || line.field > high - kStencil * h)
            continue;
        const double t = (line.field - low) / h;
        const double below = std::floor(t);
        const std::array<double, 8> w = lagrangeWeights(t - below);
        const auto m = static_cast<std::size_t>(below) - (kStencil - 1);
        for (std::size_t j = 0; j < 8; ++j)
            grid[m + j] += w[j] * line.intensity;
    }
    double* k = conv.kernel();
    std::fill_n(k, length, 0.0);
    k[0] = kernel(0.0);
    for (std::size_t d = 1; d <= support && d < length / 2; ++d) {
        const double u = static_cast<double>(d) * h;
        k[d] = kernel(u);
        k[length - d] = kernel(-u);
    }
    conv.run();
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = (x[i] - low) / h;
        const double below = std::floor(t);
        const std::array<double, 8> w = lagrangeWeights(t - below);
        const auto m = static_cast<std::size_t>(below) - (kStencil - 1);
        double value = 0;
        for (std::size_t j = 0; j < 8; ++j)
            value += w[j] * grid[m + j];
        y[i] += value;
    }
}

// Every line at the output fields within `near` of it.
template <class Kernel>
void addNearDirectly(const std::vector<StickLine>& lines, const std::vector<double>& x, double near,
                     const Kernel& kernel, std::vector<double>& y)
{
    for (const StickLine& line : lines) {
        auto i = std::lower_bound(x.begin(), x.end(), line.field - near) - x.begin();
        const auto end = std::upper_bound(x.begin(), x.end(), line.field + near) - x.begin();
        for (; i < end; ++i) {
            const auto at = static_cast<std::size_t>(i);
            y[at] += line.intensity * kernel(x[at] - line.field);
        }
    }
}

}  // namespace

double binnedSumCost(const BinnedExtent& extent, double scale, double sweep, double reach)
{
    return planOf(extent, scale, sweep, reach).cost;
}

void addBinnedSum(const std::vector<StickLine>& lines, const std::vector<double>& x, const LineKernel& kernel,
                  std::vector<double>& y)
{
    if (lines.empty() || x.empty())
        return;
    BinnedExtent e{lines.size(), lines.front().field, lines.front().field, x.size(), x.front(), x.back()};
    for (const StickLine& l : lines) {
        e.lineLow = std::min(e.lineLow, l.field);
        e.lineHigh = std::max(e.lineHigh, l.field);
    }
    const SumPlan p = planOf(e, kernel.scale(), kernel.sweep(), kernel.reach());
    if (!p.far) {
        if (p.nearByFft)
            convolveOnGrid(lines, p.nearLow, p.h, p.nearPoints, p.nearLength,
                           static_cast<std::size_t>(std::ceil(p.near / p.h)), kernel, x, y);
        else
            addNearDirectly(lines, x, p.near, kernel, y);
        return;
    }
    const Taper taper(p.near, p.taper);
    const auto nearPart = [&](double u) { return kernel(u) * taper.near(std::fabs(u)); };
    const auto farPart = [&](double u) { return kernel(u) * (1 - taper.near(std::fabs(u))); };
    if (p.nearByFft)
        convolveOnGrid(lines, p.nearLow, p.h, p.nearPoints, p.nearLength,
                       static_cast<std::size_t>(std::ceil(p.near / p.h)), nearPart, x, y);
    else
        addNearDirectly(lines, x, p.near, nearPart, y);
    convolveOnGrid(lines, p.farLow, p.H, p.farPoints, p.farLength, p.farPoints, farPart, x, y);
}

}  // namespace velmora
