/*
 * Checks the resonance fields against figures obtained in other ways: the centre field and its
 * inverse, worked offsets for a nucleus of spin 5/2, a closed form for spin 1/2, and the limits of
 * zero and excessive coupling. The line tests first get the centre field from g and the frequency,
 * then pass it to the Breit-Rabi solver.
 */
#include "engine/resonance.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velmora;

namespace {

constexpr long double kG = 2.0023L;
constexpr long double kNu = 9.5L;
constexpr long double kMnGn = 1.3813L;  // 55Mn

TEST(Resonance, centreFieldOfFreeElectronAtXBand)
{
    EXPECT_NEAR(static_cast<double>(centreField(kG, kNu)), 3389.869, 5e-4);
}

TEST(Resonance, gOfTheCentreFieldIsTheGItCameFrom)
{
    for (const long double g : {1.95L, 2.0023L, 2.1L, 4.3L})
        EXPECT_NEAR(static_cast<double>(gFromField(centreField(g, kNu), kNu)), static_cast<double>(g), 1e-15);
}

struct ManganeseLine {
    // Doubled so that half-integers stay whole: 5 stands for M = 5/2.
    int twiceM;
    double offset;  // gauss from B0
};

class ManganeseLines : public ::testing::TestWithParam<ManganeseLine> {};

TEST_P(ManganeseLines, lieWhereTheWorkedFiguresPutThem)
{
    const long double b0 = centreField(kG, kNu);
    const auto field = breitRabiField({5, 90, kMnGn}, GetParam().twiceM, kG, b0);
    ASSERT_TRUE(field);
    // To first order M = 5/2 at 90 G lies at -225 G and M = -5/2 at +225 G. The table has -228.03
    // and 222.05, both about 3 G lower through the higher orders.
    EXPECT_NEAR(static_cast<double>(*field - b0), GetParam().offset, 0.005);
}

INSTANTIATE_TEST_SUITE_P(OneMn55At90G, ManganeseLines,
                         ::testing::Values(ManganeseLine{5, -228.03}, ManganeseLine{3, -142.80},
                                           ManganeseLine{1, -55.18}, ManganeseLine{-1, 34.84},
                                           ManganeseLine{-3, 127.25}, ManganeseLine{-5, 222.05}));

// One nucleus of spin 1/2: the resonance condition reduces to a quadratic in u = (1 + r) B,
// r = g_n muN / (g muB). With K = 2 B0 -+ a for M_I = +-1/2 and k = (1 - r) / (1 + r):
// (1 - k^2) u^2 + 2 K k u + a^2 - K^2 = 0, of which the root near K is taken.
long double closedFormField(long double a, long double gn, int twiceM, long double g, long double b0)
{
    const long double r = gn * kNuclearMagneton / (g * kBohrMagneton);
    const long double K = 2 * b0 - (twiceM > 0 ? a : -a);
    const long double k = (1 - r) / (1 + r);
    // The root is written with the square root in the denominator. For g_n = 0, k is 1 and the
    // factor 1 - k^2 vanishes; the usual form would divide by it, while this one gives (K^2 - a^2)
    // / (2K).
    const long double u = (K * K - a * a) / (K * k + std::sqrt(K * K * k * k + (1 - k * k) * (K * K - a * a)));
    return u / (1 + r);
}

struct SpinHalfCase {
    double coupling;
    double g_n;
    int twiceM;
};

class SpinHalf : public ::testing::TestWithParam<SpinHalfCase> {};

TEST_P(SpinHalf, matchesTheClosedForm)
{
    const SpinHalfCase c = GetParam();
    const long double b0 = centreField(kG, kNu);
    // The leading 1 is twice the spin.
    const auto field = breitRabiField({1, c.coupling, c.g_n}, c.twiceM, kG, b0);
    ASSERT_TRUE(field);
    EXPECT_NEAR(static_cast<double>(*field), static_cast<double>(closedFormField(c.coupling, c.g_n, c.twiceM, kG, b0)),
                1e-9);
}

INSTANTIATE_TEST_SUITE_P(Table, SpinHalf,
                         ::testing::Values(SpinHalfCase{10, 0, 1}, SpinHalfCase{10, 0, -1},
                                           SpinHalfCase{500, 5.58569468, 1}, SpinHalfCase{500, 5.58569468, -1},
                                           SpinHalfCase{1500, -4.25499544, 1}, SpinHalfCase{1500, -4.25499544, -1},
                                           SpinHalfCase{0.17, 1.4048236, 1}));

TEST(Resonance, withoutCouplingTheLineStaysAtTheCentre)
{
    const long double b0 = centreField(kG, kNu);
    // Compared exactly: g_n is not zero here, yet without coupling it must not move the line at
    // all.
    EXPECT_EQ(*breitRabiField({4, 0, 0.4}, 2, kG, b0), b0);
}

TEST(Resonance, aCouplingBeyondTheFieldHasNoResonance)
{
    const long double b0 = centreField(kG, kNu);
    // To first order this line would lie 2.5 * 20000 = 50000 G below a centre of about 3390 G, so
    // no positive field is left for it.
    EXPECT_FALSE(breitRabiField({5, 20000, kMnGn}, 5, kG, b0));
}

}  // namespace
