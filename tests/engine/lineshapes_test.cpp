/*
 * Checks the Gaussian, Lorentzian and Voigt line shapes against independent numerical work, and
 * the settings check that guards them. Widths are compared with a numerical search for the
 * derivative's extreme, areas with Simpson sums plus an analytic tail, and Voigt derivatives with
 * finite differences. The remaining tests follow the width formula gamma + B*m + C*m^2: lineGamma
 * evaluates it for one projection m, and lineShapeError must reject settings that give some line
 * of the chosen row an impossible width.
 */
#include "engine/lineshapes.h"
#include "engine/difgau.h"
#include "tests/support/tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

using namespace velmora;
using velmora::testing::makeTable;
using velmora::testing::nitrogen;
using velmora::testing::proton;
using velmora::testing::Row;

namespace {

// Field of the lowest value of f on (0, hi], by golden section after a coarse scan.
double lowestAt(const std::function<double(double)>& f, double hi)
{
    // The scan picks the best of 1000 equal steps, so a dip narrower than hi / 1000 could be
    // missed. Zero itself is left out.
    double best = hi / 1000;
    for (int i = 1; i <= 1000; ++i)
        if (f(hi * i / 1000) < f(best))
            best = hi * i / 1000;
    // The bracket reaches one scan step to each side of the best point, which encloses the minimum
    // if f has a single dip there.
    double a = best - hi / 1000, b = best + hi / 1000;
    const double r = (std::sqrt(5.0) - 1) / 2;
    // Each pass keeps about 0.618 of the bracket, [a, d] when c is lower and [c, b] otherwise, so
    // 200 passes shrink it to rounding level. Since f is flat at its minimum, the position itself
    // is good only to roughly the square root of double precision, which the caller's 1e-6
    // tolerance allows for.
    for (int i = 0; i < 200; ++i) {
        const double c = b - r * (b - a), d = a + r * (b - a);
        (f(c) < f(d) ? b : a) = f(c) < f(d) ? d : c;
    }
    return (a + b) / 2;
}

// Simpson's rule over [a, b] with an even number of intervals.
double integral(const std::function<double(double)>& f, double a, double b, int intervals)
{
    // The weights run 1, 4, 2, 4, ..., 4, 1. With an odd number of intervals the last inner point
    // would get weight 2 and the sum would be wrong.
    const double h = (b - a) / intervals;
    double sum = f(a) + f(b);
    for (int i = 1; i < intervals; ++i)
        sum += (i % 2 ? 4 : 2) * f(a + i * h);
    return sum * h / 3;
}

}  // namespace

// The read-out is twice the distance from the centre to the derivative's extreme: the Gaussian
// is checked against the calculation's own line shape, so 2 sigma means what the sigma box means.
struct WidthCase {
    LineShape shape;
    double sigma, gamma;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WidthCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const WidthCase& c, std::ostream* os)
{
    *os << "sigma " << c.sigma << " gamma " << c.gamma;
}
class PeakToPeakTest : public ::testing::TestWithParam<WidthCase> {};
TEST_P(PeakToPeakTest, isTheDistanceBetweenTheDerivativesExtremes)
{
    const WidthCase c = GetParam();
    // The lambdas capture c by reference, which holds because c outlives every call in this test
    // body.
    std::function<double(double)> derivative;
    switch (c.shape) {
    case LineShape::Gaussian:
        derivative = [&](double x) { return dif_gau(c.sigma, x, 0); };
        break;
    case LineShape::Lorentzian:
        derivative = [&](double x) { return lorentzianDerivative(c.gamma, x); };
        break;
    case LineShape::Voigt:
        derivative = [&](double x) { return voigtLine(c.sigma, c.gamma, x).first; };
        break;
    }
    // Right of the centre the absorption falls, so the derivative is negative and its lowest value
    // is the extreme. That lies at sigma for a Gaussian and at gamma / sqrt 3 for a Lorentzian,
    // well inside 4 (sigma + gamma).
    const double extreme = lowestAt(derivative, 4 * (c.sigma + c.gamma));
    EXPECT_NEAR(peakToPeakWidth(c.shape, c.sigma, c.gamma), 2 * extreme, 1e-6 * (c.sigma + c.gamma));
}
// The second Gaussian case carries a gamma and the second Lorentzian case a sigma, to show that
// each shape ignores the other's width. Two Voigt cases sit close to the pure shapes.
INSTANTIATE_TEST_SUITE_P(
    Shapes, PeakToPeakTest,
    ::testing::Values(WidthCase{LineShape::Gaussian, 1.0, 0}, WidthCase{LineShape::Gaussian, 0.3, 0.2},
                      WidthCase{LineShape::Lorentzian, 0, 0.2}, WidthCase{LineShape::Lorentzian, 1.0, 2.5},
                      WidthCase{LineShape::Voigt, 0.3, 0.2}, WidthCase{LineShape::Voigt, 1.0, 0.01},
                      WidthCase{LineShape::Voigt, 0.01, 1.0}, WidthCase{LineShape::Voigt, 2.0, 3.0}));

TEST(PeakToPeak, followsTheClosedFormsAndTheirLimits)
{
    EXPECT_DOUBLE_EQ(peakToPeakWidth(LineShape::Gaussian, 0.7, 5), 1.4);
    EXPECT_DOUBLE_EQ(peakToPeakWidth(LineShape::Lorentzian, 0.7, 0.3), 0.6 / std::sqrt(3.0));
    // A Voigt line with one part almost gone must approach the closed form of the other: 2 * 0.7 =
    // 1.4 here, and 2 * 0.3 / sqrt 3 below.
    EXPECT_NEAR(peakToPeakWidth(LineShape::Voigt, 0.7, 1e-9), 1.4, 1e-8);
    EXPECT_NEAR(peakToPeakWidth(LineShape::Voigt, 1e-7, 0.3), 0.6 / std::sqrt(3.0), 1e-8);
    // The convolution is wider than either of its parts, narrower than both together.
    const double voigt = peakToPeakWidth(LineShape::Voigt, 0.3, 0.2);
    EXPECT_GT(voigt, 0.6);
    EXPECT_LT(voigt, 0.6 + 0.4 / std::sqrt(3.0));
}

// Unit area: what the Lorentzian tails hold beyond +-X is 2 gamma / (pi X) to first order, and
// for the Voigt line the Gaussian changes that only by terms of order sigma^2 gamma / X^3.
TEST(LineArea, lorentzianAndVoigtAbsorptionHaveUnitArea)
{
    const double gamma = 0.2, X = 2000;
    auto lorentzian = [&](double x) { return gamma / (std::numbers::pi * (x * x + gamma * gamma)); };
    // Both tails together, exact for the Lorentzian: at X = 2000 and gamma = 0.2 they hold about
    // 6.4e-5, far more than the 1e-9 tolerance, so they cannot be dropped.
    auto tail = [&](double x) { return 2 / std::numbers::pi * std::atan(gamma / x); };
    for (double sigma : {0.05, 0.3, 2.0}) {
        auto voigt = [&](double x) { return voigtLine(sigma, gamma, x).value; };
        // The line is even, so half is integrated and doubled. Splitting at 20 gives steps of 1e-4
        // over the narrow centre and about 0.01 over the smooth remainder.
        const double inside = 2 * (integral(voigt, 0, 20, 200000) + integral(voigt, 20, X, 200000));
        EXPECT_NEAR(inside + tail(X), 1.0, 1e-9) << "sigma " << sigma;
    }
    const double inside = 2 * (integral(lorentzian, 0, 20, 200000) + integral(lorentzian, 20, X, 200000));
    EXPECT_NEAR(inside + tail(X), 1.0, 1e-9);
}

// The derivatives agree with the values they are the derivatives of.
TEST(VoigtLine, derivativesMatchDifferencesOfTheValue)
{
    for (double x : {-3.0, -0.4, 0.0, 0.25, 1.7, 12.7263, 40.0}) {  // |z| = 30 near 12.7263
        // Central differences err by order h^2 in truncation and by rounding divided by h; at 1e-5
        // both are far below the tolerances.
        const double h = 1e-5;
        const VoigtValues v = voigtLine(0.3, 0.2, x);
        const double first = (voigtLine(0.3, 0.2, x + h).value - voigtLine(0.3, 0.2, x - h).value) / (2 * h);
        // The second derivative is differenced from the first, not from the value twice, which
        // would divide the rounding error by h^2.
        const double second = (voigtLine(0.3, 0.2, x + h).first - voigtLine(0.3, 0.2, x - h).first) / (2 * h);
        EXPECT_NEAR(v.first, first, 1e-7 * (1 + std::fabs(first))) << x;
        EXPECT_NEAR(v.second, second, 1e-6 * (1 + std::fabs(second))) << x;
    }
    // Far out the line is Lorentzian, smoothed: the slope grows by about 6 (sigma / x)^2.
    EXPECT_NEAR(voigtLine(0.3, 0.2, 60).first / lorentzianDerivative(0.2, 60), 1 + 6 * 0.3 * 0.3 / 3600, 1e-6);
}

TEST(LineGamma, growsWithTheProjectionOfTheChosenRow)
{
    // Row 2, B = 0.1 and C = 0.05: m = -1 gives 0.3 - 0.1 + 0.05 = 0.25 and m = 1 gives 0.3 + 0.1
    // + 0.05 = 0.45.
    LineShapeSettings s{LineShape::Voigt, 0.3, {2, 0.1, 0.05}};
    EXPECT_DOUBLE_EQ(lineGamma(s, -1), 0.25);
    EXPECT_DOUBLE_EQ(lineGamma(s, 0), 0.3);
    EXPECT_DOUBLE_EQ(lineGamma(s, 1), 0.45);
    // Row 0 means no row is chosen, so B and C are ignored although they are still set.
    s.widthVariation.row = 0;
    EXPECT_DOUBLE_EQ(lineGamma(s, 1), 0.3);
}

struct RefusalCase {
    const char* name;
    LineShapeSettings settings;
    std::vector<Row> rows;
    std::string message;  // empty: accepted
};
void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}
class LineShapeRefusalTest : public ::testing::TestWithParam<RefusalCase> {};
TEST_P(LineShapeRefusalTest, namesWhatIsWrongBeforeAnyWork)
{
    const RefusalCase& c = GetParam();
    // An accepted case returns no message, which value_or turns into the empty string that the
    // case expects.
    EXPECT_EQ(lineShapeError(c.settings, makeTable(c.rows)).value_or(""), c.message);
}
constexpr auto L = LineShape::Lorentzian;
constexpr auto V = LineShape::Voigt;
// A single nitrogen has m = -1, 0, 1 and two have -2 to 2. The dip case shows why the ends are not
// enough: 0.1 - 0.4 m + 0.2 m^2 is 0.1 at m = 2 but -0.1 at m = 1. A width of exactly zero passes
// for Voigt, where the Gaussian part remains, and fails for Lorentzian. A row with count 0 has
// only m = 0, so even B = 5 changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Settings, LineShapeRefusalTest,
    ::testing::Values(
        RefusalCase{"gaussianIgnoresTheRest", {LineShape::Gaussian, -1, {9, 0, -5}}, {proton()}, ""},
        RefusalCase{"lorentzian", {L, 0.2, {}}, {proton()}, ""},
        RefusalCase{
            "zeroGamma", {V, 0, {}}, {proton()}, "gamma, the half width of the Lorentzian line, must be above 0 G."},
        RefusalCase{"negativeGamma",
                    {L, -0.1, {}},
                    {proton()},
                    "gamma, the half width of the Lorentzian line, must be above 0 G."},
        RefusalCase{"notANumber",
                    {L, std::nan(""), {}},
                    {proton()},
                    "gamma, the half width of the Lorentzian line, must be above 0 G."},
        RefusalCase{"infiniteB",
                    {L, 0.2, {1, INFINITY, 0}},
                    {proton()},
                    "The width variation B and C must be numbers (gauss)."},
        RefusalCase{"noSuchRow",
                    {L, 0.2, {3, 0.1, 0}},
                    {proton(), nitrogen()},
                    "Width variation: there is no row 3 in the coupling table."},
        RefusalCase{"unreadableRow",
                    {L, 0.2, {1, 0.1, 0}},
                    {Row{"1H (I=1/2)", "1", "two", "5"}},
                    "Width variation: the spin or the count of row 1 is not a valid number."},
        RefusalCase{"tripletStaysPositive", {L, 0.3, {1, 0.2, 0.05}}, {nitrogen()}, ""},
        RefusalCase{"tripletLowEndNegative",
                    {V, 0.2, {1, 0.3, 0}},
                    {nitrogen()},
                    "Width variation: the lines of row 1 with m = -1 would have a width of -0.1 G "
                    "(gamma + B*m + C*m^2 must be zero or more)."},
        RefusalCase{"zeroWidthVoigtLine", {V, 0.2, {1, 0.2, 0}}, {nitrogen()}, ""},
        RefusalCase{"zeroWidthLorentzianLine",
                    {L, 0.2, {1, 0.2, 0}},
                    {nitrogen()},
                    "Width variation: the lines of row 1 with m = -1 would have a width of 0 G "
                    "(gamma + B*m + C*m^2 must be above zero for Lorentzian lines)."},
        RefusalCase{"negativeCurvatureAtTheEnds",
                    {L, 0.1, {2, 0, -0.05}},
                    {proton(), nitrogen("3", "2")},
                    "Width variation: the lines of row 2 with m = -2 would have a width of -0.1 G "
                    "(gamma + B*m + C*m^2 must be above zero for Lorentzian lines)."},
        RefusalCase{"dipBetweenTheEnds",
                    {V, 0.1, {1, -0.4, 0.2}},
                    {nitrogen("3", "2")},
                    "Width variation: the lines of row 1 with m = 1 would have a width of -0.1 G "
                    "(gamma + B*m + C*m^2 must be zero or more)."},
        RefusalCase{"halfIntegerOnlyWithNonMagneticShare",
                    {V, 0.2, {1, 0.5, 0}},
                    {Row{"13C", "1", "1", "5", "1.1"}},
                    "Width variation: the lines of row 1 with m = -0.5 would have a width of -0.05 G "
                    "(gamma + B*m + C*m^2 must be zero or more)."},
        RefusalCase{
            "zeroCountRowHasOnlyTheCentre", {L, 0.2, {2, 5, 0}}, {proton(), Row{"1H (I=1/2)", "1", "0", "5"}}, ""}),
    [](const auto& info) { return std::string(info.param.name); });
