/*
 * Turns groups of equivalent nuclei into a fixed list of lines, then sums broadened derivative
 * lines on a uniform field grid and scales the sum to a peak of 100. Building does the
 * combinatorial work once: it stores an intensity per line and a field offset per line and group,
 * so a change of couplings costs only a matrix-like product in lineFields. Gaussian lines take a
 * fast windowed path, Lorentzian and Voigt lines a full sum over points and lines. Both paths add
 * the broad component before normalise, because it can move or change the peak that everything is
 * divided by. The evaluation methods are const and write to the caller's buffers.
 */
#include "fit/spectrummodel.h"

#include "engine/difgau.h"

#include <cmath>
#include <cstdint>

namespace velmora {

namespace {

// The same constant under the root as dif_gau, so that the model and Calculate agree; the model
// works in double precision.
const double kRootTwoPi = std::sqrt(static_cast<double>(kLineShapeTwoPi));

// exp(-z) is below 1e-26 of the line's largest value from here on (about 11 widths out): the
// line adds nothing that a double sum of lines of similar size could hold.
constexpr double kNegligibleExponent = 60.0;
// Grid points between two fresh exponentials in the Gaussian loop; a larger value saves exp calls
// but lets the rounding of the repeated products grow.
constexpr std::ptrdiff_t kExactEvery = 32;

// Distribution of the summed offsets of `count` equivalent nuclei, in units of half the
// coupling: value v at index v + count * spin2.
std::vector<double> groupPattern(const NucleusGroup& g)
{
    const int d = g.spin2;
    // One nucleus first: its projections fall on every second index, 0 to 2d, which leaves index d
    // for the share that does not split. With spin2 = 1 and abundance 0.9 this gives 0.45, 0.1,
    // 0.45. For even spin2, index d also holds the projection 0, hence the addition there instead
    // of an assignment.
    std::vector<double> nucleus(static_cast<std::size_t>(2 * d + 1), 0.0);
    for (int j = 0; j <= d; ++j)
        nucleus[static_cast<std::size_t>(2 * j)] += g.abundance / (d + 1);
    if (g.abundance != 1.0)
        nucleus[static_cast<std::size_t>(d)] += 1.0 - g.abundance;

    // Convolves the single-nucleus distribution with itself once per nucleus. Two nuclei with
    // spin2 = 1 and abundance 1 give 0.25, 0, 0.5, 0, 0.25, the 1:2:1 triplet; the zeros are
    // offsets that cannot occur and are dropped in build. A count of 0 would leave one unshifted
    // line.
    std::vector<double> pattern{1.0};
    for (int n = 0; n < g.count; ++n) {
        std::vector<double> next(pattern.size() + nucleus.size() - 1, 0.0);
        for (std::size_t a = 0; a < pattern.size(); ++a) {
            if (pattern[a] == 0.0)
                continue;
            for (std::size_t b = 0; b < nucleus.size(); ++b)
                next[a + b] += pattern[a] * nucleus[b];
        }
        pattern = std::move(next);
    }
    return pattern;
}

}  // namespace

double FieldGrid::at(int i) const
{
    // Multiplying before dividing keeps the step's rounding from being scaled up by i. With the
    // default grid, i = 1000 gives -50 + 1000 * 100 / 2000 = 0.
    return static_cast<double>(static_cast<long double>(gaussMin) + static_cast<long double>(i) * range / intervals);
}

std::optional<SpectrumModel> SpectrumModel::build(const std::vector<NucleusGroup>& groups, std::size_t maxLines)
{
    // One distinct offset of a group. The factor one half is already in halfSteps, so it is the
    // summed projection, in gauss of shift per gauss of coupling.
    struct Term {
        double weight;
        double halfSteps;
    };
    // Each group gives at least count * 2I + 1 distinct offsets: refuse before building them.
    std::size_t atLeast = 1;
    for (const NucleusGroup& g : groups) {
        const std::size_t offsets = static_cast<std::size_t>(g.count) * static_cast<std::size_t>(g.spin2) + 1;
        // Comparing with the quotient tests atLeast * offsets > maxLines without forming a product
        // that could overflow. With maxLines = 20000 and offsets = 3, atLeast may be 6666 at most.
        if (atLeast > maxLines / offsets)
            return std::nullopt;
        atLeast *= offsets;
    }

    std::vector<std::vector<Term>> terms;
    std::size_t lines = 1;
    for (const NucleusGroup& g : groups) {
        const std::vector<double> pattern = groupPattern(g);
        // Index of the zero offset in the pattern. For two nuclei with spin2 = 1 it is 2, so the
        // indices 0, 2 and 4 become the offsets -1, 0 and +1.
        const std::int64_t shift = static_cast<std::int64_t>(g.count) * g.spin2;
        std::vector<Term> t;
        for (std::size_t i = 0; i < pattern.size(); ++i)
            if (pattern[i] != 0.0)
                t.push_back({pattern[i], 0.5 * static_cast<double>(static_cast<std::int64_t>(i) - shift)});
        // The exact count is tested again because a partial abundance adds offsets: one nucleus
        // with spin2 = 1 and abundance 0.9 has three terms, where the first estimate assumed two.
        if (t.empty() || lines > maxLines / t.size())
            return std::nullopt;
        lines *= t.size();
        terms.push_back(std::move(t));
    }

    SpectrumModel m;
    m.groups_ = static_cast<int>(groups.size());
    // Starting from 100 and multiplying by one share per group makes the intensities add up to 100
    // when each group's shares add up to 1.
    m.weights_.assign(lines, 100.0);
    m.halfSteps_.assign(lines * groups.size(), 0.0);
    // Line l picks term (l / stride) % size of every group: a mixed-radix count.
    std::size_t stride = 1;
    for (std::size_t g = 0; g < terms.size(); ++g) {
        const std::size_t size = terms[g].size();
        for (std::size_t l = 0; l < lines; ++l) {
            const Term& t = terms[g][(l / stride) % size];
            m.weights_[l] *= t.weight;
            m.halfSteps_[l * groups.size() + g] = t.halfSteps;
        }
        stride *= size;
    }
    return m;
}

std::vector<double> SpectrumModel::lineFields(std::span<const double> couplings) const
{
    // Fields are relative to the centre of the pattern, so zero couplings put all lines at 0 G.
    // The span must hold at least one coupling per group; its length is not checked here.
    const std::size_t g = static_cast<std::size_t>(groups_);
    std::vector<double> fields(weights_.size(), 0.0);
    for (std::size_t l = 0; l < fields.size(); ++l)
        for (std::size_t r = 0; r < g; ++r)
            fields[l] += couplings[r] * halfSteps_[l * g + r];
    return fields;
}

bool SpectrumModel::evaluate(std::span<const double> couplings, double sigma, const FieldGrid& grid,
                             const BroadComponent& broad, bool withDerivatives, ModelSpectrum& out) const
{
    return evaluateGaussian(couplings, sigma, grid, broad, withDerivatives, out) && normalise(out, withDerivatives);
}

bool SpectrumModel::evaluateGaussian(std::span<const double> couplings, double sigma, const FieldGrid& grid,
                                     const BroadComponent& broad, bool withDerivatives, ModelSpectrum& out) const
{
    const std::size_t g = static_cast<std::size_t>(groups_);
    const std::size_t params = g + 1;  // couplings, then sigma
    const std::size_t points = static_cast<std::size_t>(grid.intervals) + 1;
    const std::vector<double> fields = lineFields(couplings);

    out.parameterCount = static_cast<int>(params);
    out.field.resize(points);
    out.value.assign(points, 0.0);
    if (withDerivatives)
        out.derivative.assign(points * params, 0.0);
    else
        out.derivative.clear();

    const double inv2s2 = 1.0 / (2.0 * sigma * sigma);
    const double invS2 = 1.0 / (sigma * sigma);
    // Prefactor of the first derivative of a unit-area Gaussian, -u * exp(-u^2 / 2 sigma^2) /
    // (sqrt(2 pi) * sigma^3).
    const double c3 = 1.0 / (kRootTwoPi * sigma * sigma * sigma);
    const double broadC3 = broad.on ? 1.0 / (kRootTwoPi * broad.sigma * broad.sigma * broad.sigma) : 0.0;

    for (std::size_t i = 0; i < points; ++i)
        out.field[i] = grid.at(static_cast<int>(i));
    // Each line only where it is not negligible: a window of grid points around its field.
    const double reach = std::sqrt(2.0 * kNegligibleExponent) * sigma;
    const double pitch = grid.range / grid.intervals;
    const auto lastIndex = static_cast<std::ptrdiff_t>(points) - 1;
    for (std::size_t l = 0; l < fields.size(); ++l) {
        // The bounds stay in double until the line is known to touch the grid, since converting a
        // value outside the integer's range is undefined. The extra point on each side covers
        // rounding in the division.
        const double from = std::floor((fields[l] - reach - grid.gaussMin) / pitch) - 1;
        const double to = std::ceil((fields[l] + reach - grid.gaussMin) / pitch) + 1;
        if (to < 0 || from > static_cast<double>(lastIndex))
            continue;
        const std::ptrdiff_t first = std::max<std::ptrdiff_t>(0, static_cast<std::ptrdiff_t>(from));
        const std::ptrdiff_t last = std::min<std::ptrdiff_t>(lastIndex, static_cast<std::ptrdiff_t>(to));
        const double w = weights_[l];
        const double* steps = &halfSteps_[l * g];
        // exp(-u^2 / 2 sigma^2) from point to point by two products, the grid being uniform;
        // taken afresh every kExactEvery points so that rounding cannot build up.
        double e = 0, ratio = 0;
        // One grid step changes the exponent by -(2 u pitch + pitch^2) / 2 sigma^2, and that
        // change itself shifts by -pitch^2 / sigma^2 per step. With sigma = 0.1, pitch = 0.05 and
        // u = 0, e runs through 1, exp(-0.125) and exp(-0.5), which matches the direct formula at
        // u = 0.1.
        const double step = std::exp(-pitch * pitch * invS2);
        for (std::ptrdiff_t k = first; k <= last; ++k) {
            const auto i = static_cast<std::size_t>(k);
            const double u = out.field[i] - fields[l];
            const double z = u * u * inv2s2;
            if ((k - first) % kExactEvery == 0) {
                e = std::exp(-z);
                ratio = std::exp(-(2 * u * pitch + pitch * pitch) * inv2s2);
            } else {
                e *= ratio;
                ratio *= step;
            }
            // This test must come after the update of e and ratio: skipping a point earlier would
            // leave the recurrence one step behind for the points that follow.
            if (z > kNegligibleExponent)
                continue;
            const double shape = -u * e * c3;
            out.value[i] += w * shape;
            if (withDerivatives) {
                double* d = &out.derivative[i * params];
                // d shape / d line field, then through the line field to each coupling.
                const double byField = w * e * c3 * (1.0 - u * u * invS2);
                for (std::size_t r = 0; r < g; ++r)
                    d[r] += byField * steps[r];
                // Slope in sigma: the exponential contributes u^2 / sigma^3 and the prefactor -3 /
                // sigma, both times the line's own value.
                d[g] += w * shape * (u * u * invS2 - 3.0) / sigma;
            }
        }
    }
    // Only the values change: the broad component depends on neither the couplings nor the fitted
    // sigma, so its derivatives are zero. It still acts on them later through the peak.
    if (broad.on)
        for (std::size_t i = 0; i < points; ++i) {
            const double x = out.field[i];
            out.value[i] += broad.weight * (-x * broadC3 * std::exp(-x * x / (2.0 * broad.sigma * broad.sigma)));
        }

    return true;
}

bool SpectrumModel::normalise(ModelSpectrum& out, bool withDerivatives) const
{
    const std::size_t points = out.value.size();
    const std::size_t params = static_cast<std::size_t>(out.parameterCount);
    // The first largest value becomes 100, as in Calculate.
    std::size_t top = 0;
    // The strict comparison keeps the first of equal maxima.
    for (std::size_t i = 1; i < points; ++i)
        if (out.value[i] > out.value[top])
            top = i;
    const double peak = out.value[top];
    // Written as a negation so that a NaN peak is refused along with zero and negative ones.
    if (!(peak > 0.0))
        return false;

    if (withDerivatives) {
        // The peak's derivatives are copied because the loop overwrites that row too. This block
        // must run before the values are rescaled, as it needs them in the peak's units. By the
        // quotient rule, value 2, peak 4, slope 3 and peak slope 2 give 100 * (3 - 0.5 * 2) / 4 =
        // 50; at the peak itself the result is 0.
        std::vector<double> peakDerivative(out.derivative.begin() + static_cast<std::ptrdiff_t>(top * params),
                                           out.derivative.begin() + static_cast<std::ptrdiff_t>((top + 1) * params));
        for (std::size_t i = 0; i < points; ++i) {
            const double ratio = out.value[i] / peak;
            double* d = &out.derivative[i * params];
            for (std::size_t p = 0; p < params; ++p)
                d[p] = 100.0 * (d[p] - ratio * peakDerivative[p]) / peak;
        }
    }
    for (std::size_t i = 0; i < points; ++i)
        out.value[i] = out.value[i] * 100.0 / peak;
    // Set outright because the multiplication and division above may round to a neighbour of 100.
    out.value[top] = 100.0;
    return true;
}


bool SpectrumModel::lorentzianSum(std::span<const double> fields, const LineWidths& widths, const FieldGrid& grid,
                                  std::vector<double>& value, std::vector<double>* byCoupling) const
{
    const std::size_t g = static_cast<std::size_t>(groups_);
    const std::size_t points = static_cast<std::size_t>(grid.intervals) + 1;
    const bool voigt = widths.shape == LineShape::Voigt;
    std::vector<double> gammas(fields.size());
    for (std::size_t l = 0; l < fields.size(); ++l) {
        // The line lies at +a m; width variation counts m_I = +I at low field.
        const double m = widths.variationGroup >= 0 ? -projection(l, widths.variationGroup) : 0.0;
        // With gamma = 1, B = 0.2 and C = 0.1, a line of projection -1 has m = +1 and width 1.3,
        // one of projection +1 has width 0.9.
        gammas[l] = widths.gamma + widths.B * m + widths.C * m * m;
        // A Voigt line may have zero Lorentzian width, but a Lorentzian may not: q would be 0 at
        // the line's centre and divide by zero. All widths are checked before the output is
        // touched.
        if (!std::isfinite(gammas[l]) || gammas[l] < 0 || (!voigt && gammas[l] == 0))
            return false;
    }
    if (voigt && !(widths.sigma > 0))
        return false;
    value.assign(points, 0.0);
    if (byCoupling)
        byCoupling->assign(points * g, 0.0);
    constexpr double kPi = 3.14159265358979323846;
    // No window here, unlike the Gaussian sum: Lorentzian wings fall off only as a power of the
    // distance. The cost is points times lines.
    for (std::size_t i = 0; i < points; ++i) {
        const double x = grid.at(static_cast<int>(i));
        double y = 0;
        double* d = byCoupling ? &(*byCoupling)[i * g] : nullptr;
        for (std::size_t l = 0; l < fields.size(); ++l) {
            const double u = x - fields[l];
            double first, second;
            if (voigt) {
                const VoigtValues v = voigtLine(widths.sigma, gammas[l], u);
                first = v.first;
                second = v.second;
            } else {
                const double gam = gammas[l];
                const double q = u * u + gam * gam;
                // First and second derivatives in u of the unit-area Lorentzian gam / (pi * (u^2 +
                // gam^2)).
                first = -2 * gam * u / (kPi * q * q);
                second = -2 * gam * (gam * gam - 3 * u * u) / (kPi * q * q * q);
            }
            const double w = weights_[l];
            y += w * first;
            if (d) {
                const double* steps = &halfSteps_[l * g];
                // The minus sign comes from u = x - field: raising a coupling moves the line by
                // steps[r] and lowers u by the same amount.
                for (std::size_t r = 0; r < g; ++r)
                    d[r] -= w * second * steps[r];
            }
        }
        value[i] = y;
    }
    return true;
}

bool SpectrumModel::evaluate(std::span<const double> couplings, const LineWidths& widths, const FieldGrid& grid,
                             const BroadComponent& broad, bool withDerivatives, ModelSpectrum& out) const
{
    const std::size_t g = static_cast<std::size_t>(groups_);
    const std::size_t params = g + 4;
    const std::size_t points = static_cast<std::size_t>(grid.intervals) + 1;
    if (widths.shape == LineShape::Gaussian) {
        // The Gaussian result has g + 1 derivative columns per point and is spread into g + 4
        // here. The columns for gamma, B and C stay zero, so callers see one layout for all
        // shapes. Normalising waits until after the copy.
        ModelSpectrum gaussian;
        if (!evaluateGaussian(couplings, widths.sigma, grid, broad, withDerivatives, gaussian))
            return false;
        out.field = std::move(gaussian.field);
        out.value = std::move(gaussian.value);
        out.parameterCount = static_cast<int>(params);
        out.derivative.clear();
        if (withDerivatives) {
            out.derivative.assign(points * params, 0.0);
            for (std::size_t i = 0; i < points; ++i)
                for (std::size_t p = 0; p <= g; ++p)
                    out.derivative[i * params + p] = gaussian.derivative[i * (g + 1) + p];
        }
        return normalise(out, withDerivatives);
    }

    const std::vector<double> fields = lineFields(couplings);
    std::vector<double> byCoupling;
    out.parameterCount = static_cast<int>(params);
    out.field.resize(points);
    for (std::size_t i = 0; i < points; ++i)
        out.field[i] = grid.at(static_cast<int>(i));
    if (!lorentzianSum(fields, widths, grid, out.value, withDerivatives ? &byCoupling : nullptr))
        return false;
    const double broadC3 = broad.on ? 1.0 / (kRootTwoPi * broad.sigma * broad.sigma * broad.sigma) : 0.0;
    if (broad.on)
        for (std::size_t i = 0; i < points; ++i) {
            const double x = out.field[i];
            out.value[i] += broad.weight * (-x * broadC3 * std::exp(-x * x / (2.0 * broad.sigma * broad.sigma)));
        }
    out.derivative.clear();
    if (withDerivatives) {
        out.derivative.assign(points * params, 0.0);
        for (std::size_t i = 0; i < points; ++i)
            for (std::size_t r = 0; r < g; ++r)
                out.derivative[i * params + r] = byCoupling[i * g + r];
        // The widths by central differences: the Voigt line has no cheap closed-form slope in
        // its widths, and few lines are fitted with it.
        for (std::size_t p = 0; p < 4; ++p) {
            // Differences are taken on the unnormalised sums, like the coupling slopes, so that
            // the single normalise call at the end applies the quotient rule to all columns alike.
            LineWidths up = widths, down = widths;
            double* upValue = p == 0 ? &up.sigma : p == 1 ? &up.gamma : p == 2 ? &up.B : &up.C;
            double* downValue = p == 0 ? &down.sigma : p == 1 ? &down.gamma : p == 2 ? &down.B : &down.C;
            // Skipped parameters keep the zero column from the assign above: a Lorentzian does not
            // use sigma, and B and C have no effect without a variation group.
            if (p == 0 && widths.shape != LineShape::Voigt)
                continue;
            if ((p == 2 || p == 3) && widths.variationGroup < 0)
                continue;
            // The step follows the larger width, with a floor for very narrow lines: sigma 0.5 and
            // gamma 0.2 give h = 5e-6, and h never falls below 1e-7.
            const double h = 1e-5 * std::max(0.01, std::max(widths.sigma, widths.gamma));
            *upValue += h;
            *downValue -= h;
            std::vector<double> yUp, yDown;
            double span = 2 * h;
            // A downward step can leave the allowed range, for instance a Voigt gamma of 0. The
            // unshifted widths then stand in, and with a valid upward step the slope becomes a
            // one-sided difference over h.
            if (!lorentzianSum(fields, down, grid, yDown, nullptr)) {
                if (!lorentzianSum(fields, widths, grid, yDown, nullptr))
                    return false;
                span = h;
            }
            if (!lorentzianSum(fields, up, grid, yUp, nullptr)) {
                if (!lorentzianSum(fields, widths, grid, yUp, nullptr))
                    return false;
                span -= h;
            }
            for (std::size_t i = 0; i < points; ++i)
                out.derivative[i * params + g + p] = (yUp[i] - yDown[i]) / span;
        }
    }
    return normalise(out, withDerivatives);
}

}  // namespace velmora
