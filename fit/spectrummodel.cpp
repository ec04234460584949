#include "fit/spectrummodel.h"

#include "engine/difgau.h"

#include <cmath>
#include <cstdint>

namespace velmora {

namespace {

// The same constant under the root as dif_gau, so that the model and Calculate agree; the model
// works in double precision.
const double kRootTwoPi = std::sqrt(static_cast<double>(kLineShapeTwoPi));

// exp(-z) is below the smallest double from here on; the line adds nothing to this point.
constexpr double kNegligibleExponent = 745.0;

// Distribution of the summed offsets of `count` equivalent nuclei, in units of half the
// coupling: value v at index v + count * spin2.
std::vector<double> groupPattern(const NucleusGroup& g)
{
    const int d = g.spin2;
    std::vector<double> nucleus(static_cast<std::size_t>(2 * d + 1), 0.0);
    for (int j = 0; j <= d; ++j)
        nucleus[static_cast<std::size_t>(2 * j)] += g.abundance / (d + 1);
    if (g.abundance != 1.0)
        nucleus[static_cast<std::size_t>(d)] += 1.0 - g.abundance;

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
    return static_cast<double>(static_cast<long double>(gaussMin) + static_cast<long double>(i) * range / intervals);
}

std::optional<SpectrumModel> SpectrumModel::build(const std::vector<NucleusGroup>& groups, std::size_t maxLines)
{
    struct Term {
        double weight;
        double halfSteps;
    };
    // Each group gives at least count * 2I + 1 distinct offsets: refuse before building them.
    std::size_t atLeast = 1;
    for (const NucleusGroup& g : groups) {
        const std::size_t offsets = static_cast<std::size_t>(g.count) * static_cast<std::size_t>(g.spin2) + 1;
        if (atLeast > maxLines / offsets)
            return std::nullopt;
        atLeast *= offsets;
    }

    std::vector<std::vector<Term>> terms;
    std::size_t lines = 1;
    for (const NucleusGroup& g : groups) {
        const std::vector<double> pattern = groupPattern(g);
        const std::int64_t shift = static_cast<std::int64_t>(g.count) * g.spin2;
        std::vector<Term> t;
        for (std::size_t i = 0; i < pattern.size(); ++i)
            if (pattern[i] != 0.0)
                t.push_back({pattern[i], 0.5 * static_cast<double>(static_cast<std::int64_t>(i) - shift)});
        if (t.empty() || lines > maxLines / t.size())
            return std::nullopt;
        lines *= t.size();
        terms.push_back(std::move(t));
    }

    SpectrumModel m;
    m.groups_ = static_cast<int>(groups.size());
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
    const double c3 = 1.0 / (kRootTwoPi * sigma * sigma * sigma);
    const double broadC3 = broad.on ? 1.0 / (kRootTwoPi * broad.sigma * broad.sigma * broad.sigma) : 0.0;

    for (std::size_t i = 0; i < points; ++i) {
        const double x = grid.at(static_cast<int>(i));
        out.field[i] = x;
        double y = 0;
        double* d = withDerivatives ? &out.derivative[i * params] : nullptr;
        for (std::size_t l = 0; l < fields.size(); ++l) {
            const double u = x - fields[l];
            const double z = u * u * inv2s2;
            if (z > kNegligibleExponent)
                continue;
            const double e = std::exp(-z);
            const double shape = -u * e * c3;
            const double w = weights_[l];
            y += w * shape;
            if (d) {
                // d shape / d line field, then through the line field to each coupling.
                const double byField = w * e * c3 * (1.0 - u * u * invS2);
                const double* steps = &halfSteps_[l * g];
                for (std::size_t r = 0; r < g; ++r)
                    d[r] += byField * steps[r];
                d[g] += w * shape * (u * u * invS2 - 3.0) / sigma;
            }
        }
        if (broad.on)
            y += broad.weight * (-x * broadC3 * std::exp(-x * x / (2.0 * broad.sigma * broad.sigma)));
        out.value[i] = y;
    }

    // The first largest value becomes 100, as in Calculate.
    std::size_t top = 0;
    for (std::size_t i = 1; i < points; ++i)
        if (out.value[i] > out.value[top])
            top = i;
    const double peak = out.value[top];
    if (!(peak > 0.0))
        return false;

    if (withDerivatives) {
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
    out.value[top] = 100.0;
    return true;
}

}  // namespace velmora
