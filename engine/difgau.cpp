#include "engine/difgau.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace velmora {

namespace {

// ln2/256 split so that k * kLn2By256Hi is exact for |k| < 2^19.
constexpr long double kLn2By256Hi = 0x1.62e42fefa3ap-9L;
constexpr long double kLn2By256Lo = -0x8654361c4c67fc0dp-120L;
constexpr long double kInvLn2By256 = 0xb8aa3b295c17f0bcp-55L;
// Adding and subtracting 1.5 * 2^63 rounds an extended value to an integer, ties to even.
constexpr long double kRoundShift = 0x1.8p63L;

const std::array<long double, 256>& powersOfTwo()
{
    static const std::array<long double, 256> table = [] {
        std::array<long double, 256> t{};
        for (int j = 0; j < 256; ++j)
            t[static_cast<std::size_t>(j)] = std::exp2(static_cast<long double>(j) / 256);
        return t;
    }();
    return table;
}

// 2^m for the extended format, built from its bits (cheaper than ldexp).
long double powerOfTwo(std::int64_t m)
{
    static_assert(std::numeric_limits<long double>::digits == 64, "x87 extended precision expected");
    unsigned char bytes[sizeof(long double)] = {};
    const std::uint64_t mantissa = 0x8000000000000000ULL;
    const auto exponent = static_cast<std::uint16_t>(16383 + m);
    std::memcpy(bytes, &mantissa, 8);
    std::memcpy(bytes + 8, &exponent, 2);
    long double out;
    std::memcpy(&out, bytes, sizeof out);
    return out;
}

// exp(a) for -1400 <= a <= 0, within a few units in the last place of extended precision.
long double expExtended(long double a)
{
    const long double shifted = a * kInvLn2By256 + kRoundShift;
    const long double kf = shifted - kRoundShift;
    // The integer sits in the low bits of the shifted value's mantissa.
    std::uint64_t mantissa;
    std::memcpy(&mantissa, &shifted, sizeof mantissa);
    const auto k = static_cast<std::int64_t>(mantissa - 0xC000000000000000ULL);
    const long double r = (a - kf * kLn2By256Hi) - kf * kLn2By256Lo;  // |r| <= ln2/512
    // Taylor series to r^5: the first omitted term is below 1e-20 relative.
    long double p = 1.0L / 120;
    p = p * r + 1.0L / 24;
    p = p * r + 1.0L / 6;
    p = p * r + 0.5L;
    p = p * r + 1;
    p = p * r + 1;
    const std::int64_t j = k & 255;
    return powersOfTwo()[static_cast<std::size_t>(j)] * p * powerOfTwo((k - j) / 256);
}

// Relative distance, in units of 2^-64, within which both evaluations are known to agree
// before the final rounding to double; generous against the error of either exponential.
constexpr long double kMargin = 64.0L / 18446744073709551616.0L;

}  // namespace

double dif_gau(double sig, double x1, double xpos)
{
    const long double d = static_cast<long double>(x1) - xpos;
    const long double s = sig;
    return static_cast<double>(-d / (std::sqrt(kLineShapeTwoPi) * (s * s * s)) * std::exp(-(d * d) / (2 * (s * s))));
}

DifGauEvaluator::DifGauEvaluator(double sig)
    : sig_(sig), minusInvDen_(-1 / (std::sqrt(kLineShapeTwoPi) * (static_cast<long double>(sig) * sig * sig))),
      twoSigSq_(2 * (static_cast<long double>(sig) * sig))
{
}

double DifGauEvaluator::operator()(double x1, double xpos) const
{
    const long double d = static_cast<long double>(x1) - xpos;
    const long double a = -(d * d) / twoSigSq_;
    if (!(a >= -1400.0L)) {
        ++fallbacks;
        return dif_gau(sig_, x1, xpos);
    }
    // A product instead of the division: a unit or two in the last place, well inside the
    // margin below.
    const long double v = d * minusInvDen_ * expExtended(a);
    // Where v is a normal double, the eleven extended bits below double precision decide the
    // rounding; well away from the half-way pattern both evaluations round alike. The slack
    // below is at most 64 of those last bits.
    std::uint64_t mantissa;
    std::uint16_t exponent;
    std::memcpy(&mantissa, &v, sizeof mantissa);
    std::memcpy(&exponent, reinterpret_cast<const unsigned char*>(&v) + 8, sizeof exponent);
    const int power = (exponent & 0x7FFF) - 16383;
    const auto low = static_cast<int>(mantissa & 0x7FF);
    if (power > -1022 && power < 1023 && (low < 0x400 - 64 || low > 0x400 + 64))
        return static_cast<double>(v);
    const long double slack = std::fabs(v) * kMargin;
    const double lo = static_cast<double>(v - slack);
    const double hi = static_cast<double>(v + slack);
    if (lo == hi)
        return lo;
    ++fallbacks;
    return dif_gau(sig_, x1, xpos);
}

}  // namespace velmora
