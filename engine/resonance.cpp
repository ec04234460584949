#include "engine/resonance.h"

#include <cmath>
#include <limits>

namespace velmora {

long double centreField(long double g, long double frequencyGHz)
{
    return kPlanck * (frequencyGHz * 1e9L) / (g * kBohrMagneton) * kGaussPerTesla;
}

long double gFromField(long double fieldGauss, long double frequencyGHz)
{
    return kPlanck * (frequencyGHz * 1e9L) / (kBohrMagneton * fieldGauss / kGaussPerTesla);
}

std::optional<long double> breitRabiField(const ManifoldCoupling& m, int twiceM, long double g, long double b0)
{
    // Energies divided by g muB are fields in gauss: the electron Zeeman term is B, the nuclear
    // one r B, the hyperfine constant the coupling itself, and h nu is b0.
    const long double r = m.g_n * kNuclearMagneton / (g * kBohrMagneton);
    const long double a = m.coupling;
    const long double mF = twiceM / 2.0L;
    const long double half = (m.twiceF + 1) / 2.0L;  // F + 1/2

    // Square root term of the Breit-Rabi level with total projection M, and its slope in B.
    auto root = [&](long double B, long double M, long double& slope) {
        const long double zeeman = (1 + r) * B + a * M;
        const long double s = std::sqrt(zeeman * zeeman + a * a * (half * half - M * M));
        slope = s > 0 ? (1 + r) * zeeman / s : (1 + r);
        return s;
    };
    // The upper level (M_S = +1/2, M = M_F + 1/2) minus the lower (M_S = -1/2, M = M_F - 1/2)
    // less h nu; the common -a/4 cancels.
    auto mismatch = [&](long double B, long double& slope) {
        long double su = 0, sl = 0;
        const long double upper = root(B, mF + 0.5L, su);
        const long double lower = root(B, mF - 0.5L, sl);
        slope = -r + (su + sl) / 2;
        return -r * B + (upper + lower) / 2 - b0;
    };

    long double B = b0 - a * mF;
    for (int it = 0; it < 100; ++it) {
        if (!(B > 0) || !std::isfinite(B))
            return std::nullopt;
        long double slope = 0;
        const long double f = mismatch(B, slope);
        if (!(slope > 0))
            return std::nullopt;
        const long double step = f / slope;
        B -= step;
        // Well inside 1e-9 G, or the last digits of B itself at very high fields.
        if (std::fabs(step) <= 1e-11L + 16 * std::numeric_limits<long double>::epsilon() * B) {
            // The levels must still be ordered as at high field at the solution.
            if (!(B > 0) || (1 + r) * B + a * (mF - 0.5L) <= 0 || (1 + r) * B + a * (mF + 0.5L) <= 0)
                return std::nullopt;
            return B;
        }
    }
    return std::nullopt;
}

}  // namespace velmora
