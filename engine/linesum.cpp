#include "engine/linesum.h"

#include "engine/fft.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <limits>
#include <numbers>

namespace velmora {

namespace {

constexpr double kPitch = 0.005;   // lattice of the stick spectrum, gauss
constexpr double kPerGauss = 200;  // its points per gauss
constexpr int kHalfStencil = 4;    // 8-point interpolation from the lattice
// A shape whose scale spans this many lattice pitches is smooth enough to interpolate from the
// lattice everywhere; narrower ones are cut out near their centre.
constexpr double kSmoothScale = 16 * kPitch;
// One sum is formed on one thread at most this long before the binned sum takes over: the
// direct sum's cost, in evaluations of a tabulated line, and the lattice convolution's length.
constexpr std::size_t kMaxLatticeLength = std::size_t{1} << 22;
// One term of the direct sum (a call of the tabulated line and an extended-precision sum) takes
// about this many of the units the grids' costs are counted in.
constexpr double kDirectTerm = 4;

// Smooth step from 0 at a <= from to 1 at a >= to, with every derivative continuous.
double smoothStep(double a, double from, double to)
{
    if (a <= from)
        return 0;
    if (a >= to)
        return 1;
    const double t = (a - from) / (to - from);
    const double rise = std::exp(-1 / t), fall = std::exp(-1 / (1 - t));
    return rise / (rise + fall);
}

// The lines of one Lorentzian width.
struct Group {
    double gamma;
    std::vector<std::size_t> lines;  // indices into the stick list
};

std::vector<Group> groupsByWidth(const ProjectedSticks& sticks, const LineShapeSettings& settings)
{
    std::map<double, std::size_t> slot;
    std::vector<Group> groups;
    for (std::size_t k = 0; k < sticks.lines.size(); ++k) {
        const double gamma = lineGamma(settings, sticks.lines[k].m);
        const auto [it, added] = slot.try_emplace(gamma, groups.size());
        if (added)
            groups.push_back({gamma, {}});
        groups[it->second].lines.push_back(k);
    }
    return groups;
}

// Lattice index of every line, or empty when a line is not on the lattice.
std::vector<std::int64_t> latticeIndices(const ProjectedSticks& sticks)
{
    std::vector<std::int64_t> index;
    for (const ProjectedLine& l : sticks.lines) {
        const double at = std::round((l.field - sticks.gaussMin) * kPerGauss);
        if (!(at >= 0 && at <= static_cast<double>(sticks.n)) ||
            std::fabs(sticks.gaussMin + at * kPitch - l.field) > 1e-6)
            return {};
        index.push_back(static_cast<std::int64_t>(at));
    }
    return index;
}

using Kernels = std::vector<const LineKernel*>;  // one per group

// Every line at every point through the tabulated lines.
void addDirect(std::vector<double>& y, const ProjectedSticks& sticks, const std::vector<double>& x,
               const std::vector<Group>& groups, const Kernels& kernels)
{
    for (std::size_t i = 0; i < x.size(); ++i) {
        long double sum = 0;
        for (std::size_t g = 0; g < groups.size(); ++g)
            for (std::size_t k : groups[g].lines)
                sum +=
                    static_cast<long double>(sticks.lines[k].intensity) * (*kernels[g])(x[i] - sticks.lines[k].field);
        y[i] = static_cast<double>(sum);
    }
}

// The lines of each group, binned.
void addBinned(std::vector<double>& y, const ProjectedSticks& sticks, const std::vector<double>& x,
               const std::vector<Group>& groups, const Kernels& kernels)
{
    std::vector<StickLine> lines;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        lines.clear();
        for (std::size_t k : groups[g].lines)
            lines.push_back({sticks.lines[k].field, sticks.lines[k].intensity});
        addBinnedSum(lines, x, *kernels[g], y);
    }
}

// Where narrow shapes are cut out of the lattice convolution: from `from` to `to` gauss, where
// a smooth step hands them over to it; both 0 when every shape is smooth on the lattice.
struct Cut {
    double from = 0, to = 0;
};
Cut cutOf(const Kernels& kernels)
{
    Cut cut;
    for (const LineKernel* k : kernels)
        if (k->scale() < kSmoothScale)
            cut.from = std::max({cut.from, k->sweep() + 16 * k->scale(), 64 * kPitch});
    cut.to = 2 * cut.from;
    return cut;
}

// Convolution on the lattice, points -kHalfStencil .. n + kHalfStencil, by FFT: lines and
// kernel transformed per width, products added, one transform back. Offsets and points below
// zero wrap to the end; the length keeps every offset apart.
std::vector<double> latticeConvolution(const ProjectedSticks& sticks, const std::vector<std::int64_t>& index,
                                       std::size_t length, const std::vector<Group>& groups, const Kernels& kernels,
                                       const Cut& cut)
{
    const std::size_t spectral = length / 2 + 1;
    auto real = fftwArray<double>(length);
    auto lineSpectrum = fftwArray<fftw_complex>(spectral);
    auto kernelSpectrum = fftwArray<fftw_complex>(spectral);
    auto sum = fftwArray<fftw_complex>(spectral);
    const Plan forwardLines = forwardPlan(length, real.get(), lineSpectrum.get());
    const Plan forwardKernel = forwardPlan(length, real.get(), kernelSpectrum.get());
    const Plan backward = backwardPlan(length, sum.get(), real.get());
    std::fill_n(&sum[0][0], 2 * spectral, 0.0);
    const auto reachIndex = static_cast<std::size_t>(sticks.n + kHalfStencil);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        std::fill_n(real.get(), length, 0.0);
        for (std::size_t k : groups[g].lines)
            real[static_cast<std::size_t>(index[k])] += sticks.lines[k].intensity;
        fftw_execute(forwardLines.get());
        std::fill_n(real.get(), length, 0.0);
        real[0] = cut.to > 0 ? 0 : (*kernels[g])(0.0);
        for (std::size_t d = 1; d <= reachIndex; ++d) {
            const double u = static_cast<double>(d) * kPitch;
            const double step = smoothStep(u, cut.from, cut.to);
            real[d] = (*kernels[g])(u)*step;
            real[length - d] = (*kernels[g])(-u) * step;
        }
        fftw_execute(forwardKernel.get());
        for (std::size_t f = 0; f < spectral; ++f) {
            const double a = lineSpectrum[f][0], b = lineSpectrum[f][1];
            const double c = kernelSpectrum[f][0], d = kernelSpectrum[f][1];
            sum[f][0] += a * c - b * d;
            sum[f][1] += a * d + b * c;
        }
    }
    fftw_execute(backward.get());
    const double inverse = 1 / static_cast<double>(length);
    std::vector<double> lattice(length);
    for (std::size_t i = 0; i < length; ++i)
        lattice[i] = real[i] * inverse;
    return lattice;
}

// The lattice convolution read at the output fields (Lagrange through eight lattice points),
// with the centres cut out of it added line by line.
void addConvolution(std::vector<double>& y, const ProjectedSticks& sticks, const std::vector<double>& x,
                    const std::vector<std::int64_t>& index, std::size_t length, const std::vector<Group>& groups,
                    const Kernels& kernels)
{
    const Cut cut = cutOf(kernels);
    const std::vector<double> lattice = latticeConvolution(sticks, index, length, groups, kernels, cut);
    auto at = [&](std::int64_t m) {
        return lattice[static_cast<std::size_t>(m < 0 ? m + static_cast<std::int64_t>(length) : m)];
    };
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = (x[i] - sticks.gaussMin) * kPerGauss;
        const double below = std::floor(t);
        const double f = t - below;
        const auto m0 = static_cast<std::int64_t>(below);
        double value = 0;
        for (int j = 1 - kHalfStencil; j <= kHalfStencil; ++j) {
            double weight = 1;
            for (int k = 1 - kHalfStencil; k <= kHalfStencil; ++k)
                if (k != j)
                    weight *= (f - k) / (j - k);
            value += weight * at(m0 + j);
        }
        y[i] = value;
    }
    if (!(cut.to > 0))
        return;
    for (std::size_t g = 0; g < groups.size(); ++g)
        for (std::size_t k : groups[g].lines) {
            const ProjectedLine& line = sticks.lines[k];
            auto i = std::lower_bound(x.begin(), x.end(), line.field - cut.to) - x.begin();
            const auto end = std::upper_bound(x.begin(), x.end(), line.field + cut.to) - x.begin();
            for (; i < end; ++i) {
                const auto p = static_cast<std::size_t>(i);
                const double u = x[p] - line.field;
                y[p] += line.intensity * (*kernels[g])(u) * (1 - smoothStep(std::fabs(u), cut.from, cut.to));
            }
        }
}

double convolutionCost(std::size_t length, const std::vector<Group>& groups, const ProjectedSticks& sticks,
                       const std::vector<double>& x, const Cut& cut)
{
    const double lines = static_cast<double>(sticks.lines.size());
    const double points = static_cast<double>(x.size());
    const double spacing = (x.back() - x.front()) / std::max(points - 1, 1.0);
    const double nearPoints = cut.to > 0 ? std::min(points, 2 * cut.to / std::max(spacing, 1e-300) + 2) : 0;
    const auto l = static_cast<double>(length);
    return static_cast<double>(2 * groups.size() + 1) * l * std::log2(l) / 4 +
           static_cast<double>(groups.size()) * static_cast<double>(sticks.n) + lines * nearPoints * 2 + points * 8;
}

// The extent of one group's lines over the points.
BinnedExtent extentOf(const ProjectedSticks& sticks, const Group& group, const std::vector<double>& x)
{
    BinnedExtent e{group.lines.size(), 0, 0, x.size(), x.front(), x.back()};
    e.lineLow = e.lineHigh = sticks.lines[group.lines.front()].field;
    for (std::size_t k : group.lines) {
        e.lineLow = std::min(e.lineLow, sticks.lines[k].field);
        e.lineHigh = std::max(e.lineHigh, sticks.lines[k].field);
    }
    return e;
}

}  // namespace

LineSummer::LineSummer(double sigma, const LineShapeSettings& settings, const Detection& detection, double reach)
    : sigma_(sigma), settings_(settings), detection_(detection), reach_(reach)
{
}

const LineKernel& LineSummer::kernel(double gamma)
{
    for (const auto& [g, k] : kernels_)
        if (g == gamma)
            return k;
    kernels_.emplace_back(gamma, LineKernel(settings_.shape, sigma_, gamma, detection_, reach_));
    return kernels_.back().second;
}

long double LineSummer::magnitude(const std::vector<ProjectedLine>& lines, double x)
{
    long double sum = 0;
    double gamma = 0;
    const LineKernel* k = nullptr;
    for (const ProjectedLine& line : lines) {
        const double g = lineGamma(settings_, line.m);
        if (!k || g != gamma) {
            gamma = g;
            k = &kernel(g);
        }
        sum += std::fabs(static_cast<long double>(line.intensity) * (*k)(x - line.field));
    }
    return sum;
}

std::vector<double> LineSummer::sum(const ProjectedSticks& sticks, const std::vector<double>& x, SumMethod method)
{
    std::vector<double> y(x.size(), 0.0);
    if (x.empty() || sticks.lines.empty())
        return y;

    const std::vector<Group> groups = groupsByWidth(sticks, settings_);
    Kernels kernels;
    for (const Group& g : groups)
        kernels.push_back(&kernel(g.gamma));

    // The convolution needs the lines on the lattice and the points within it.
    const std::vector<std::int64_t> index = latticeIndices(sticks);
    const bool onLattice = !index.empty() && x.front() >= sticks.gaussMin - kPitch / 2 &&
                           x.back() <= sticks.gaussMin + (static_cast<double>(sticks.n) + 0.5) * kPitch;
    const std::size_t length = fftLength(static_cast<std::size_t>(2 * (sticks.n + kHalfStencil) + 1));
    const bool latticeUsable = onLattice && length <= kMaxLatticeLength;

    if (method == SumMethod::Cheapest) {
        const double direct = kDirectTerm * static_cast<double>(sticks.lines.size()) * static_cast<double>(x.size());
        const double convolution = latticeUsable ? convolutionCost(length, groups, sticks, x, cutOf(kernels))
                                                 : std::numeric_limits<double>::infinity();
        double binned = 0;
        for (std::size_t g = 0; g < groups.size(); ++g)
            binned += binnedSumCost(extentOf(sticks, groups[g], x), kernels[g]->scale(), kernels[g]->sweep(),
                                    kernels[g]->reach());
        method = direct <= std::min(convolution, binned) ? SumMethod::Direct
                 : convolution <= binned                 ? SumMethod::Convolution
                                                         : SumMethod::Binned;
    }
    if (method == SumMethod::Convolution && !latticeUsable)
        method = SumMethod::Binned;
    switch (method) {
    case SumMethod::Direct:
        addDirect(y, sticks, x, groups, kernels);
        break;
    case SumMethod::Convolution:
        addConvolution(y, sticks, x, index, length, groups, kernels);
        break;
    case SumMethod::Binned:
    case SumMethod::Cheapest:
        addBinned(y, sticks, x, groups, kernels);
        break;
    }
    return y;
}

std::vector<double> lineSum(const ProjectedSticks& sticks, const std::vector<double>& x, double sigma,
                            const LineShapeSettings& settings, const Detection& detection, SumMethod method)
{
    if (x.empty() || sticks.lines.empty())
        return std::vector<double>(x.size(), 0.0);
    const double low = std::min(x.front(), sticks.lines.front().field);
    const double high = std::max(x.back(), sticks.lines.back().field);
    LineSummer summer(sigma, settings, detection, high - low + 2 * kHalfStencil * kPitch);
    return summer.sum(sticks, x, method);
}

std::vector<long double> exactLineSum(const ProjectedSticks& sticks, const std::vector<double>& x, double sigma,
                                      const LineShapeSettings& settings, const Detection& detection)
{
    std::vector<long double> y(x.size(), 0.0L);
    for (std::size_t i = 0; i < x.size(); ++i)
        for (const ProjectedLine& line : sticks.lines) {
            const long double gamma = lineGamma(settings, line.m);
            const long double u = static_cast<long double>(x[i]) - line.field;
            long double term = 0;
            if (settings.shape == LineShape::Lorentzian && detection.plain()) {
                const long double q = u * u + gamma * gamma;
                term = -2 * gamma * u / (std::numbers::pi_v<long double> * q * q);
            } else {
                term =
                    detectedLine(settings.shape, sigma, static_cast<double>(gamma), detection, static_cast<double>(u));
            }
            y[i] += term * line.intensity;
        }
    return y;
}

double lineSumCost(const BinnedExtent& extent, LineShape shape, double sigma, double gammaLow, std::size_t groups,
                   const Detection& detection)
{
    const double span = std::max(extent.x1, extent.lineHigh) - std::min(extent.x0, extent.lineLow);
    const double build =
        static_cast<double>(groups) * LineKernel::buildCost(shape, sigma, gammaLow, detection, span) * 20;
    const double direct = kDirectTerm * static_cast<double>(extent.lines) * static_cast<double>(extent.points);
    const double binned = binnedSumCost(extent, shapeScale(shape, sigma, gammaLow), detection.modAmp / 2,
                                        LineKernel::reachOf(shape, sigma, detection));
    return build + std::min(direct, static_cast<double>(groups) * binned);
}

}  // namespace velmora
