#pragma once
// Fast evaluation of dif_gau that returns exactly the double that dif_gau returns: the
// exponential is evaluated by table and polynomial in extended precision, and whenever that
// value lies too close to a rounding boundary of double to be sure of the rounding, the
// reference evaluation decides.

#include <cstdint>

namespace velmora {

class DifGauEvaluator {
public:
    explicit DifGauEvaluator(double sig);
    // Same result as dif_gau(sig, x1, xpos), bit for bit.
    double operator()(double x1, double xpos) const;

    // How many evaluations fell back to the reference (for tests and benchmarks).
    mutable std::uint64_t fallbacks = 0;

private:
    double sig_;
    long double minusInvDen_;  // -1 / (sqrt(6.2831852) * sig^3)
    long double twoSigSq_;  // 2 * sig^2
};

} // namespace velmora
