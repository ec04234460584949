#pragma once
// The line shape: dif_gau, and a fast evaluation of it that returns exactly the double that
// dif_gau returns. The fast one evaluates the exponential by table and polynomial in extended
// precision, and whenever that value lies too close to a rounding boundary of double to be sure
// of the rounding, dif_gau itself decides.

#include <cstdint>

namespace velmora {

// The constant under the root of the line shape: 2 x 3.1415926, not 2 pi to full precision.
// Everything that computes the line shape uses this one value, so that all of them agree.
inline constexpr long double kLineShapeTwoPi = 6.2831852L;

// First derivative, with respect to field, of a unit-area Gaussian of standard deviation `sig`
// centred at `xpos`, evaluated at `x1` (all in gauss), computed in extended precision.
double dif_gau(double sig, double x1, double xpos);

class DifGauEvaluator {
public:
    explicit DifGauEvaluator(double sig);
    // Same result as dif_gau(sig, x1, xpos), bit for bit.
    double operator()(double x1, double xpos) const;

    // How many evaluations fell back to the reference (for tests and benchmarks).
    mutable std::uint64_t fallbacks = 0;

private:
    double sig_;
    long double minusInvDen_;  // -1 / (sqrt(kLineShapeTwoPi) * sig^3)
    long double twoSigSq_;     // 2 * sig^2
};

}  // namespace velmora
