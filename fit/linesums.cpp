/*
 * Adds the derivative line shapes of a batch of lines to a uniform grid, with optional slopes in
 * the line fields and, for plain Gaussian lines, in sigma. addLineBatch() picks one of two routes:
 * a recurrence for plain Gaussian lines, or a LineKernel for other shapes and detections. Both
 * limit each line to a window of grid points, add its values, keep its slope in the field, and let
 * addSlopes() spread that slope over the derivative columns. lineBatchCost() estimates the work
 * from the same reach rules without summing anything.
 */
#include "fit/linesums.h"

#include "engine/difgau.h"
#include "engine/linekernel.h"
#include "engine/linesum.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmora {

namespace {

// A Gaussian line adds less than 1e-12 of its largest value from here on (about 7.7 widths out).
constexpr double kNegligibleExponent = 30.0;
// The exponential is taken afresh this often along the grid, so that rounding cannot build up.
constexpr std::ptrdiff_t kExactEvery = 32;
// Lorentzian and Voigt derivative lines fall as (width / u)^3: beyond this many widths a line
// adds less than 1e-10 of its largest value.
constexpr double kTailWidths = 2000;
// Step of the slope of a Voigt line, as a share of its width.
constexpr double kSlopeStep = 1e-3;
// Lines summed between two looks at the cancel flag.
constexpr std::size_t kCancelEvery = 256;

const double kRootTwoPi = std::sqrt(static_cast<double>(kLineShapeTwoPi));

// Both ends are included, so first = last = 0 is a window of one point; that is why emptiness
// needs its own flag.
struct Window {
    std::size_t first = 0, last = 0;
    bool empty = true;
};

Window windowOf(double field, double reach, const FieldGrid& grid)
{
    const double pitch = grid.range / grid.intervals;
    // One extra point on each side covers rounding. With the grid starting at 0, a pitch of 0.5, a
    // field of 5 and a reach of 1, the window runs from 7 to 13.
    const double from = std::floor((field - reach - grid.gaussMin) / pitch) - 1;
    const double to = std::ceil((field + reach - grid.gaussMin) / pitch) + 1;
    Window w;
    // Decided while the ends are still doubles, since a negative one could not be converted to an
    // unsigned index.
    if (to < 0 || from > grid.intervals)
        return w;
    w.first = static_cast<std::size_t>(std::max(0.0, from));
    w.last = static_cast<std::size_t>(std::min(static_cast<double>(grid.intervals), to));
    w.empty = false;
    return w;
}

bool cancelled(const std::atomic<bool>* cancel, std::size_t line)
{
    return cancel && line % kCancelEvery == 0 && cancel->load(std::memory_order_relaxed);
}

// Adds byField[i - first] (the slope of point i's value in the line's field) times each slope
// of the line's field to that value's column.
void addSlopes(const LineBatch& batch, GridSums& sums, std::size_t line, const Window& win,
               const std::vector<double>& byField, std::size_t points)
{
    const double* slopes = batch.fieldSlopes->data() + line * batch.slopeCount;
    const std::size_t n = win.last - win.first + 1;
    for (std::size_t j = 0; j < batch.slopeCount; ++j) {
        // The factor enters the derivatives only; the values are summed without it.
        const double f = sums.factor * slopes[j];
        if (f == 0)
            continue;
        double* d = sums.derivative->data() + (*sums.columns)[j] * points + win.first;
        for (std::size_t i = 0; i < n; ++i)
            d[i] += f * byField[i];
    }
}

bool addGaussian(const LineBatch& batch, const FieldGrid& grid, GridSums& sums, const std::atomic<bool>* cancel)
{
    const double sigma = batch.sigma;
    // Written as a negation so that a NaN sigma is refused too.
    if (!(sigma > 0) || !std::isfinite(sigma))
        return false;
    const double inv2s2 = 1.0 / (2.0 * sigma * sigma), invS2 = 1.0 / (sigma * sigma);
    const double c3 = 1.0 / (kRootTwoPi * sigma * sigma * sigma);
    const double reach = std::sqrt(2.0 * kNegligibleExponent) * sigma;
    const double pitch = grid.range / grid.intervals;
    // The ratio between neighbouring points itself changes by this constant factor. For sigma 1
    // and pitch 0.1, starting at u = 0, the ratios are exp(-0.005) and exp(-0.015), whose product
    // exp(-0.02) is the exact value at u = 0.2.
    const double step = std::exp(-pitch * pitch * invS2);
    const auto points = static_cast<std::size_t>(grid.intervals) + 1;
    const bool slopes = batch.fieldSlopes && sums.derivative;
    const bool bySigma = sums.sigmaColumn && sums.derivative;
    double* value = sums.value->data();
    double* sigmaSlope = bySigma ? sums.derivative->data() + *sums.sigmaColumn * points : nullptr;
    std::vector<double> byField;
    for (std::size_t l = 0; l < batch.fields->size(); ++l) {
        if (cancelled(cancel, l))
            return false;
        const double field = (*batch.fields)[l], w = (*batch.intensities)[l];
        const Window win = windowOf(field, reach, grid);
        if (win.empty)
            continue;
        byField.assign(win.last - win.first + 1, 0.0);
        double e = 0, ratio = 0, u = 0;
        // Zero makes the first point of each window exact. After that, 31 points follow by
        // products before the next exact one.
        int fresh = 0;
        for (std::size_t i = win.first; i <= win.last; ++i) {
            // exp(-u^2 / 2 sigma^2) from point to point by two products on the uniform grid.
            if (fresh-- == 0) {
                u = grid.gaussMin + static_cast<double>(i) * pitch - field;
                e = std::exp(-u * u * inv2s2);
                ratio = std::exp(-(2 * u * pitch + pitch * pitch) * inv2s2);
                fresh = kExactEvery - 1;
            } else {
                u += pitch;
                e *= ratio;
                ratio *= step;
            }
            const double shape = -u * e * c3;
            value[i] += w * shape;
            // The line's field enters as u = x - field, so this is minus the slope of the shape in
            // u. The intensity is included here, and the factor follows in addSlopes().
            byField[i - win.first] = w * e * c3 * (1.0 - u * u * invS2);
            // From d/dsigma of u exp(-u^2 / 2 sigma^2) / sigma^3: the exponential gives u^2 /
            // sigma^3 and the prefactor gives -3 / sigma.
            if (bySigma)
                sigmaSlope[i] += sums.factor * w * shape * (u * u * invS2 - 3.0) / sigma;
        }
        if (slopes)
            addSlopes(batch, sums, l, win, byField, points);
    }
    return true;
}

// Slope in u of the first derivative of a unit-area Lorentzian. At the centre it is -2 / (pi
// gamma^3), and it changes sign at u = gamma / sqrt(3).
double lorentzianSlope(double gamma, double u)
{
    const double q = u * u + gamma * gamma;
    return -2 * gamma * (gamma * gamma - 3 * u * u) / (std::numbers::pi * q * q * q);
}

// The shape the kernel evaluates: a Voigt line of sigma 0 is Lorentzian.
LineShape kernelShape(const LineBatch& batch)
{
    if (batch.shape == LineShape::Voigt && !(batch.sigma > 0))
        return LineShape::Lorentzian;
    return batch.shape;
}

// Expects the shape from kernelShape(): a Voigt line of sigma 0 arrives as Lorentzian and so needs
// gamma above 0, while one with sigma above 0 may have gamma 0. Both widths must be finite and not
// negative even when the shape uses just one.
bool kernelWidthsUsable(const LineBatch& batch, LineShape shape)
{
    if (!std::isfinite(batch.gamma) || !std::isfinite(batch.sigma) || batch.sigma < 0 || batch.gamma < 0)
        return false;
    if (shape == LineShape::Gaussian)
        return batch.sigma > 0;
    return shape == LineShape::Voigt || batch.gamma > 0;
}

// How far from its centre a line is summed: derivative harmonics without dispersion fall as
// (width / u)^3 or faster past the modulation sweep, an absorption or a dispersion only as
// width / u, so those are summed over the whole grid.
double kernelReach(const LineBatch& batch, LineShape shape, double tabulated, double sweep, const FieldGrid& grid)
{
    const double width = shapeScale(shape, batch.sigma, batch.gamma);
    double reach = std::min(tabulated, 2 * grid.range + 1);
    // The phase is compared exactly, because even a small one mixes in dispersion with its slow
    // tail.
    if (batch.detection.harmonic > 0 && batch.detection.phase == 0)
        reach = std::min(reach, kTailWidths * width + sweep);
    return reach;
}

bool addKernelLines(const LineBatch& batch, const FieldGrid& grid, GridSums& sums, const std::atomic<bool>* cancel)
{
    const LineShape shape = kernelShape(batch);
    if (!kernelWidthsUsable(batch, shape))
        return false;
    const auto [lowest, highest] = std::minmax_element(batch.fields->begin(), batch.fields->end());
    // For an empty batch the iterators point at the end and must not be read.
    const double spread = batch.fields->empty() ? 0.0 : *highest - *lowest;
    // One kernel serves the whole batch, so its range takes in the grid and the spread of the line
    // fields.
    const LineKernel kernel(shape, batch.sigma, batch.gamma, batch.detection, grid.range + spread + 1);
    const double width = shapeScale(shape, batch.sigma, batch.gamma);
    const double reach = kernelReach(batch, shape, kernel.reach(), kernel.sweep(), grid);
    // The closed form describes the plain first derivative only; other cases take two more kernel
    // values per point.
    const bool closedSlope = shape == LineShape::Lorentzian && batch.detection.plain();
    const double h = kSlopeStep * width;
    const double pitch = grid.range / grid.intervals;
    const auto points = static_cast<std::size_t>(grid.intervals) + 1;
    const bool slopes = batch.fieldSlopes && sums.derivative;
    double* value = sums.value->data();
    std::vector<double> byField;
    for (std::size_t l = 0; l < batch.fields->size(); ++l) {
        if (cancelled(cancel, l))
            return false;
        const double field = (*batch.fields)[l], w = (*batch.intensities)[l];
        const Window win = windowOf(field, reach, grid);
        if (win.empty)
            continue;
        byField.assign(win.last - win.first + 1, 0.0);
        for (std::size_t i = win.first; i <= win.last; ++i) {
            const double u = grid.gaussMin + static_cast<double>(i) * pitch - field;
            value[i] += w * kernel(u);
            // The minus sign turns the slope in u into the slope in the line's field.
            if (slopes)
                byField[i - win.first] =
                    -w * (closedSlope ? lorentzianSlope(batch.gamma, u) : (kernel(u + h) - kernel(u - h)) / (2 * h));
        }
        if (slopes)
            addSlopes(batch, sums, l, win, byField, points);
    }
    return true;
}

}  // namespace

// On false some lines may already have been added to the sums, so the caller has to discard them.
bool addLineBatch(const LineBatch& batch, const FieldGrid& grid, GridSums& sums, const std::atomic<bool>* cancel)
{
    if (batch.shape == LineShape::Gaussian && batch.detection.plain())
        return addGaussian(batch, grid, sums, cancel);
    return addKernelLines(batch, grid, sums, cancel);
}

double lineBatchCost(const LineBatch& batch, const FieldGrid& grid)
{
    const double pitch = grid.range / grid.intervals;
    const double lines = static_cast<double>(batch.fields->size());
    if (!batch.detection.plain()) {
        const LineShape shape = kernelShape(batch);
        // Works out the reach without building a kernel, with half the modulation amplitude as the
        // sweep.
        const double reach = kernelReach(batch, shape, LineKernel::reachOf(shape, batch.sigma, batch.detection),
                                         batch.detection.modAmp / 2, grid);
        // Matches the window: a reach of 1 and a pitch of 0.5 give 7 points, and a window never
        // exceeds the grid.
        const double points = std::min(static_cast<double>(grid.intervals) + 1, 2 * reach / pitch + 3);
        return points * lines + LineKernel::buildCost(shape, batch.sigma, batch.gamma, batch.detection, grid.range + 1);
    }
    // Plain lines are counted by their terms alone; neither the building of a kernel nor the slope
    // columns are added.
    const double width = batch.shape == LineShape::Gaussian ? std::sqrt(2.0 * kNegligibleExponent) * batch.sigma
                                                            : kTailWidths * std::max(batch.sigma, batch.gamma);
    const double points = std::min(static_cast<double>(grid.intervals) + 1, 2 * width / pitch + 3);
    return points * lines;
}

}  // namespace velmora
