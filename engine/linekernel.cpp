/*
 * Evaluates the detected line of one shape at any offset u from its centre, quickly enough for
 * repeated calls. The constructor samples the line and its slope at knots over non-negative
 * distances and turns them into cubic pieces; operator() finds the piece for |u|, evaluates it and
 * restores the side by symmetry. Absorption and dispersion parts are tabulated apart because they
 * have opposite parity. An unmodulated Lorentzian skips the table, and distances past the last
 * piece are computed by direct().
 */
#include "engine/linekernel.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace velmora {

namespace {

constexpr double kPiecesPerWidth = 96;  // table pieces per scale() over the centre and the sweep
constexpr double kCoreWidths = 4;       // the uniform part reaches this many scale() past the sweep
constexpr int kOctaveBits = 7;          // 128 pieces per doubling of the distance beyond
// A Gaussian line without dispersion is below 1e-20 of its largest value this many sigma out.
constexpr double kGaussianWidths = 10.5;

// Quadrature nodes per evaluation of a modulated line (see detectedComplexLine).
double nodesPerValue(LineShape shape, double sigma, double gamma, const Detection& detection)
{
    const double a = detection.modAmp / 2;
    const double width = shapeScale(shape, sigma, gamma);
    if (!(a > 0) || shape == LineShape::Lorentzian || a < 0.01 * width)
        return 1;
    // The node count grows with the sweep measured in line widths: a = 0.5 and width 0.1 give 16 +
    // 80 = 96.
    return 16 + std::ceil(16 * a / width);
}

// Knots of the table: the uniform core, then whole octaves out to `reach`.
struct Layout {
    double pitch, edge, start;
    std::size_t core, octaves;
};
// `reach` must be finite, since it sets the number of octaves. With scale 1, sweep 0 and reach 20
// the core has 384 pieces and ends at 4; 20.2 / 4 needs 3 octaves, one more is added, and the
// table ends at 64.
Layout layoutOf(double scale, double sweep, double reach)
{
    Layout l{};
    l.pitch = scale / kPiecesPerWidth;
    // The 1e-6 keeps a rounding error just above a whole number from adding a piece.
    l.core =
        static_cast<std::size_t>(std::ceil(sweep / scale * kPiecesPerWidth + kCoreWidths * kPiecesPerWidth - 1e-6));
    l.edge = l.pitch * static_cast<double>(l.core);
    l.start = l.edge - sweep;
    const double beyond = std::max(reach * 1.01 - sweep, l.start);
    l.octaves = static_cast<std::size_t>(std::ceil(std::log2(beyond / l.start))) + 1;
    return l;
}

}  // namespace

double LineKernel::reachOf(LineShape shape, double sigma, const Detection& detection)
{
    const bool dispersion = std::sin(detection.phase * std::numbers::pi / 180) != 0;
    return shape == LineShape::Gaussian && !dispersion ? detection.modAmp / 2 + kGaussianWidths * sigma
                                                       : std::numeric_limits<double>::infinity();
}

// Knots times nodes per knot, from the same layoutOf the constructor uses, so the estimate follows
// the table as long as both get the same reach.
double LineKernel::buildCost(LineShape shape, double sigma, double gamma, const Detection& detection, double reach)
{
    if (shape == LineShape::Lorentzian && detection.modAmp == 0)
        return 1;
    const Layout l = layoutOf(shapeScale(shape, sigma, gamma), detection.modAmp / 2, reach);
    const double knots = static_cast<double>(l.core + (l.octaves << kOctaveBits) + 1);
    return knots * nodesPerValue(shape, sigma, gamma, detection);
}

LineKernel::LineKernel(LineShape shape, double sigma, double gamma, const Detection& detection, double reach)
    : shape_(shape), sigma_(sigma), gamma_(gamma), detection_(detection), scale_(shapeScale(shape, sigma, gamma)),
      sweep_(detection.modAmp / 2)
{
    const double phase = detection.phase * std::numbers::pi / 180;
    cosPhase_ = std::cos(phase);
    sinPhase_ = std::sin(phase);
    odd_ = detection.harmonic % 2 == 1;
    // How far the line itself extends, possibly infinite; the `reach` argument only sizes the
    // table.
    reach_ = reachOf(shape, sigma, detection);
    closedForm_ = shape == LineShape::Lorentzian && detection.modAmp == 0;
    if (closedForm_) {
        // The step is a fraction of gamma, so gamma must be positive for the loop to end.
        for (double u = 0; u <= 8 * gamma; u += gamma / 64)
            peak_ = std::max({peak_, std::fabs(direct(u)), std::fabs(direct(-u))});
        return;
    }
    const Layout l = layoutOf(scale_, sweep_, reach);
    core_ = l.core;
    invPitch_ = 1 / l.pitch;
    edge_ = l.edge;
    start_ = l.start;
    invStart_ = 1 / start_;
    std::vector<double> knots;
    knots.reserve(core_ + (l.octaves << kOctaveBits) + 1);
    for (std::size_t k = 0; k <= core_; ++k)
        knots.push_back(l.pitch * static_cast<double>(k));
    const std::size_t perOctave = std::size_t{1} << kOctaveBits;
    for (std::size_t o = 0; o < l.octaves; ++o) {
        const double from = std::ldexp(start_, static_cast<int>(o));
        // j starts at 1 because the place for j = 0 is already the previous knot, edge_ for the
        // first octave.
        for (std::size_t j = 1; j <= perOctave; ++j)
            knots.push_back(sweep_ + from * (1 + static_cast<double>(j) / static_cast<double>(perOctave)));
    }
    struct Knot {
        double p, dp, q, dq;
    };
    std::vector<Knot> at;
    at.reserve(knots.size());
    for (double u : knots) {
        if (shape == LineShape::Voigt && detection.plain()) {
            const VoigtValues v = voigtLine(sigma, gamma, u);
            at.push_back({v.first, v.second, 0, 0});
        } else {
            const DetectedValues v = detectedComplexLine(shape, sigma, gamma, detection, u, true);
            at.push_back({cosPhase_ * v.value.real(), cosPhase_ * v.slope.real(), sinPhase_ * v.value.imag(),
                          sinPhase_ * v.slope.imag()});
        }
        // p + q is the value at +u and p - q, up to sign, the value at -u, so both sides count
        // towards the peak.
        peak_ = std::max({peak_, std::fabs(at.back().p + at.back().q), std::fabs(at.back().p - at.back().q)});
    }
    coef_.reserve(8 * (knots.size() - 1));
    for (std::size_t k = 0; k + 1 < knots.size(); ++k) {
        const double h = knots[k + 1] - knots[k];
        const Knot& a = at[k];
        const Knot& b = at[k + 1];
        for (const auto& [f0, s0, f1, s1] : {std::array{a.p, a.dp, b.p, b.dp}, std::array{a.q, a.dq, b.q, b.dq}}) {
            // Slopes are taken per piece, as t runs from 0 to 1. Neighbouring pieces share value
            // and slope at their knot, so the curve has no kinks. Values 0 and 1 with flat ends
            // give 0, 0, 3, -2, which is 1 at t = 1.
            const double d0 = s0 * h, d1 = s1 * h;
            coef_.insert(coef_.end(), {f0, d0, 3 * (f1 - f0) - 2 * d0 - d1, 2 * (f0 - f1) + d0 + d1});
        }
    }
}

double LineKernel::direct(double u) const
{
    if (detection_.plain()) {
        if (shape_ == LineShape::Lorentzian)
            return lorentzianDerivative(gamma_, u);
        if (shape_ == LineShape::Voigt)
            return voigtLine(sigma_, gamma_, u).first;
    }
    return detectedLine(shape_, sigma_, gamma_, detection_, u);
}

double LineKernel::operator()(double u) const
{
    if (closedForm_)
        return direct(u);
    const double a = std::fabs(u);
    std::size_t piece;
    double t;
    if (a < edge_) {
        const double s = a * invPitch_;
        // Rounding can lift s to core_ just below the edge; the clamp keeps the last core piece,
        // with t at its end.
        piece = std::min(static_cast<std::size_t>(s), core_ - 1);
        t = s - static_cast<double>(piece);
    } else {
        // Octave and place within it straight from the bits of the distance past the sweep over
        // the start of the octaves (at least 1).
        const auto bits = std::bit_cast<std::uint64_t>(std::max((a - sweep_) * invStart_, 1.0));
        // The exponent is the octave, the top 7 mantissa bits the piece and the rest t: a ratio of
        // 3 = 2 * 1.5 gives octave 1, piece 64, t = 0. A ratio below 1 would make the octave wrap
        // around, hence the max above.
        const auto octave = static_cast<std::size_t>((bits >> 52) - 1023);
        const std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
        constexpr int shift = 52 - kOctaveBits;
        piece = core_ + (octave << kOctaveBits) + static_cast<std::size_t>(mantissa >> shift);
        constexpr double unit = 1.0 / static_cast<double>(std::uint64_t{1} << shift);
        t = static_cast<double>(mantissa & ((std::uint64_t{1} << shift) - 1)) * unit;
    }
    if (8 * piece + 7 >= coef_.size())
        return direct(u);
    const double* c = &coef_[8 * piece];
    const double p = c[0] + t * (c[1] + t * (c[2] + t * c[3]));
    const double q = c[4] + t * (c[5] + t * (c[6] + t * c[7]));
    if (u >= 0)
        return p + q;
    // p has the parity of the harmonic and q the opposite one: p = 3, q = 1 give 4 at +u, and at
    // -u they give -2 for an odd harmonic, 2 for an even one.
    return odd_ ? q - p : p - q;
}

}  // namespace velmora
