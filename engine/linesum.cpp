#include "engine/linesum.h"

#include <fftw3.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>

namespace velmora {

namespace {

constexpr double kPitch = 0.005;             // lattice of the stick spectrum, gauss
constexpr double kPerGauss = 200;            // its points per gauss
constexpr std::size_t kPiecesPerWidth = 96;  // table pieces per scale() over the centre
constexpr std::size_t kCoreWidths = 4;       // the uniform part of the table spans 4 scale()
constexpr int kOctaveBits = 7;               // 128 pieces per octave beyond
constexpr int kHalfStencil = 4;              // 8-point interpolation from the lattice
// A shape whose scale spans this many lattice pitches is smooth enough to interpolate from the
// lattice everywhere; narrower ones are cut out near their centre.
constexpr double kSmoothScale = 16 * kPitch;

}  // namespace

DerivativeKernel::DerivativeKernel(LineShape shape, double sigma, double gamma, double reach)
    : shape_(shape), sigma_(sigma), gamma_(gamma),
      scale_(shape == LineShape::Lorentzian ? gamma : std::max(sigma, gamma))
{
    if (shape_ != LineShape::Voigt)
        return;
    const double pitch = scale_ / kPiecesPerWidth;
    core_ = kPiecesPerWidth * kCoreWidths;
    invPitch_ = 1 / pitch;
    edge_ = pitch * static_cast<double>(core_);
    invEdge_ = 1 / edge_;
    std::vector<double> knots;
    for (std::size_t k = 0; k <= core_; ++k)
        knots.push_back(pitch * static_cast<double>(k));
    const std::size_t perOctave = std::size_t{1} << kOctaveBits;
    for (double start = edge_; knots.back() < reach * 1.01; start *= 2)
        for (std::size_t j = 1; j <= perOctave; ++j)
            knots.push_back(start * (1 + static_cast<double>(j) / static_cast<double>(perOctave)));
    std::vector<VoigtValues> at;
    at.reserve(knots.size());
    for (double u : knots)
        at.push_back(voigtLine(sigma_, gamma_, u));
    coef_.reserve(4 * (knots.size() - 1));
    for (std::size_t k = 0; k + 1 < knots.size(); ++k) {
        const double h = knots[k + 1] - knots[k];
        const double f0 = at[k].first, f1 = at[k + 1].first;
        const double d0 = at[k].second * h, d1 = at[k + 1].second * h;
        coef_.insert(coef_.end(), {f0, d0, 3 * (f1 - f0) - 2 * d0 - d1, 2 * (f0 - f1) + d0 + d1});
    }
}

double DerivativeKernel::operator()(double u) const
{
    if (shape_ == LineShape::Lorentzian)
        return lorentzianDerivative(gamma_, u);
    const double a = std::fabs(u);
    std::size_t piece;
    double t;
    if (a < edge_) {
        const double s = a * invPitch_;
        piece = std::min(static_cast<std::size_t>(s), core_ - 1);
        t = s - static_cast<double>(piece);
    } else {
        // Octave and place within it straight from the bits of a / edge (which is at least 1).
        const auto bits = std::bit_cast<std::uint64_t>(std::max(a * invEdge_, 1.0));
        const auto octave = static_cast<std::size_t>((bits >> 52) - 1023);
        const std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
        constexpr int shift = 52 - kOctaveBits;
        piece = core_ + (octave << kOctaveBits) + static_cast<std::size_t>(mantissa >> shift);
        constexpr double unit = 1.0 / static_cast<double>(std::uint64_t{1} << shift);
        t = static_cast<double>(mantissa & ((std::uint64_t{1} << shift) - 1)) * unit;
    }
    if (4 * piece + 3 >= coef_.size())
        return voigtLine(sigma_, gamma_, u).first;
    const double* c = &coef_[4 * piece];
    const double v = c[0] + t * (c[1] + t * (c[2] + t * c[3]));
    return u < 0 ? -v : v;
}

namespace {

// Smallest length of at least `need` whose factors are 2, 3, 5 and 7 (fast for FFTW), even.
std::size_t fftLength(std::size_t need)
{
    std::size_t best = std::bit_ceil(need);
    for (std::size_t p2 = 2; p2 < best; p2 *= 2)
        for (std::size_t p3 = p2; p3 < best; p3 *= 3)
            for (std::size_t p5 = p3; p5 < best; p5 *= 5)
                for (std::size_t p7 = p5; p7 < best; p7 *= 7)
                    if (p7 >= need)
                        best = p7;
    return best;
}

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

struct FftwFree {
    void operator()(void* p) const { fftw_free(p); }
};
template <typename T>
std::unique_ptr<T[], FftwFree> fftwArray(std::size_t n)
{
    return std::unique_ptr<T[], FftwFree>(static_cast<T*>(fftw_malloc(sizeof(T) * n)));
}

// FFTW's planner is not thread-safe (a fit may calculate beside the window); running a plan is.
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}
struct PlanFree {
    void operator()(fftw_plan_s* p) const
    {
        const std::lock_guard guard(plannerLock());
        fftw_destroy_plan(p);
    }
};
using Plan = std::unique_ptr<fftw_plan_s, PlanFree>;

Plan forwardPlan(std::size_t length, double* in, fftw_complex* out)
{
    const std::lock_guard guard(plannerLock());
    return Plan(fftw_plan_dft_r2c_1d(static_cast<int>(length), in, out, FFTW_ESTIMATE));
}
Plan backwardPlan(std::size_t length, fftw_complex* in, double* out)
{
    const std::lock_guard guard(plannerLock());
    return Plan(fftw_plan_dft_c2r_1d(static_cast<int>(length), in, out, FFTW_ESTIMATE));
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

// Every line at every point through the fast kernels.
void addDirect(std::vector<double>& y, const ProjectedSticks& sticks, const std::vector<double>& x,
               const std::vector<Group>& groups, const std::vector<DerivativeKernel>& kernels)
{
    for (std::size_t i = 0; i < x.size(); ++i) {
        long double sum = 0;
        for (std::size_t g = 0; g < groups.size(); ++g)
            for (std::size_t k : groups[g].lines)
                sum += static_cast<long double>(sticks.lines[k].intensity) * kernels[g](x[i] - sticks.lines[k].field);
        y[i] = static_cast<double>(sum);
    }
}

}  // namespace

std::vector<double> lineDerivativeSum(const ProjectedSticks& sticks, const std::vector<double>& x, double sigma,
                                      const LineShapeSettings& settings, SumMethod method)
{
    if (settings.shape == LineShape::Gaussian)
        return {};
    std::vector<double> y(x.size(), 0.0);
    if (x.empty() || sticks.lines.empty())
        return y;

    const std::vector<Group> groups = groupsByWidth(sticks, settings);
    const double lowField = std::min(x.front(), sticks.lines.front().field);
    const double highField = std::max(x.back(), sticks.lines.back().field);
    const double reach = highField - lowField + 2 * kHalfStencil * kPitch;
    std::vector<DerivativeKernel> kernels;
    for (const Group& g : groups)
        kernels.emplace_back(settings.shape, sigma, g.gamma, reach);

    // The convolution needs the lines on the lattice and the points within it.
    const std::vector<std::int64_t> index = latticeIndices(sticks);
    const std::int64_t n = sticks.n;
    const bool onLattice = !index.empty() && x.front() >= sticks.gaussMin - kPitch / 2 &&
                           x.back() <= sticks.gaussMin + (static_cast<double>(n) + 0.5) * kPitch;

    // Shapes narrower than the lattice can follow are cut out near the centre, from `cutFrom` to
    // `cutTo`, where a smooth step hands them over to the convolution.
    double cutFrom = 0;
    for (const DerivativeKernel& k : kernels)
        if (k.scale() < kSmoothScale)
            cutFrom = std::max({cutFrom, 16 * k.scale(), 64 * kPitch});
    const double cutTo = 2 * cutFrom;

    // Rough costs in evaluations of the kernel, to choose between the two ways.
    const double lines = static_cast<double>(sticks.lines.size());
    const double points = static_cast<double>(x.size());
    const std::size_t length = fftLength(static_cast<std::size_t>(2 * (n + kHalfStencil) + 1));
    const double spacing = (x.back() - x.front()) / std::max(points - 1, 1.0);
    const double nearPoints = cutTo > 0 ? std::min(points, 2 * cutTo / std::max(spacing, 1e-300) + 2) : 0;
    const double convolutionCost = static_cast<double>(2 * groups.size() + 1) * static_cast<double>(length) *
                                       std::log2(static_cast<double>(length)) / 4 +
                                   static_cast<double>(groups.size()) * static_cast<double>(n) +
                                   lines * nearPoints * 2 + points * 8;
    const double directCost = lines * points;
    const bool direct = method == SumMethod::Cheapest ? length > (std::size_t{1} << 22) || directCost <= convolutionCost
                                                      : method == SumMethod::Direct;
    if (!onLattice || direct) {
        addDirect(y, sticks, x, groups, kernels);
        return y;
    }

    // Convolution on the lattice, points -kHalfStencil .. n + kHalfStencil, by FFT: lines and
    // kernel transformed per width, products added, one transform back. Offsets and points
    // below zero wrap to the end; the length keeps every offset apart.
    const std::size_t spectral = length / 2 + 1;
    auto real = fftwArray<double>(length);
    auto lineSpectrum = fftwArray<fftw_complex>(spectral);
    auto kernelSpectrum = fftwArray<fftw_complex>(spectral);
    auto sum = fftwArray<fftw_complex>(spectral);
    const Plan forwardLines = forwardPlan(length, real.get(), lineSpectrum.get());
    const Plan forwardKernel = forwardPlan(length, real.get(), kernelSpectrum.get());
    const Plan backward = backwardPlan(length, sum.get(), real.get());
    std::fill_n(&sum[0][0], 2 * spectral, 0.0);
    const auto reachIndex = static_cast<std::size_t>(n + kHalfStencil);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        std::fill_n(real.get(), length, 0.0);
        for (std::size_t k : groups[g].lines)
            real[static_cast<std::size_t>(index[k])] += sticks.lines[k].intensity;
        fftw_execute(forwardLines.get());
        std::fill_n(real.get(), length, 0.0);
        for (std::size_t d = 1; d <= reachIndex; ++d) {
            const double u = static_cast<double>(d) * kPitch;
            const double far = kernels[g](u) * smoothStep(u, cutFrom, cutTo);
            real[d] = far;
            real[length - d] = -far;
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
    auto lattice = [&](std::int64_t m) {
        return real[static_cast<std::size_t>(m < 0 ? m + static_cast<std::int64_t>(length) : m)] * inverse;
    };

    // Lagrange interpolation through the eight lattice points around each output field.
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
            value += weight * lattice(m0 + j);
        }
        y[i] = value;
    }

    // The centres cut out of the convolution, line by line.
    if (cutTo > 0) {
        for (std::size_t g = 0; g < groups.size(); ++g)
            for (std::size_t k : groups[g].lines) {
                const ProjectedLine& line = sticks.lines[k];
                auto i = std::lower_bound(x.begin(), x.end(), line.field - cutTo) - x.begin();
                const auto end = std::upper_bound(x.begin(), x.end(), line.field + cutTo) - x.begin();
                for (; i < end; ++i) {
                    const auto at = static_cast<std::size_t>(i);
                    const double u = x[at] - line.field;
                    y[at] += line.intensity * kernels[g](u) * (1 - smoothStep(std::fabs(u), cutFrom, cutTo));
                }
            }
    }
    return y;
}

std::vector<long double> exactLineDerivativeSum(const ProjectedSticks& sticks, const std::vector<double>& x,
                                                double sigma, const LineShapeSettings& settings)
{
    std::vector<long double> y(x.size(), 0.0L);
    for (std::size_t i = 0; i < x.size(); ++i)
        for (const ProjectedLine& line : sticks.lines) {
            const long double gamma = lineGamma(settings, line.m);
            const long double u = static_cast<long double>(x[i]) - line.field;
            long double term = 0;
            if (settings.shape == LineShape::Lorentzian) {
                const long double q = u * u + gamma * gamma;
                term = -2 * gamma * u / (std::numbers::pi_v<long double> * q * q);
            } else if (settings.shape == LineShape::Voigt) {
                term = voigtLine(sigma, static_cast<double>(gamma), static_cast<double>(u)).first;
            }
            y[i] += term * line.intensity;
        }
    return y;
}

}  // namespace velmora
