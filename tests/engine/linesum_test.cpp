#include "engine/calculation.h"
#include "engine/linesum.h"
#include "engine/numtext.h"
#include "tests/support/tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace velmora;
using velmora::testing::makeTable;
using velmora::testing::nitrogen;
using velmora::testing::proton;
using velmora::testing::Row;

namespace {

struct Calculation {
    ProjectedSticks sticks;
    std::vector<double> x;  // the output grid of the calculation
    std::string gaussMin, gaussMax;
};

Calculation calculationOf(const std::vector<Row>& rows, int points, int row = 0)
{
    CouplingTable t = makeTable(rows);
    const RangePassResult r = rangePass(t, "1.5");
    Calculation s{projectedStickSpectrum(t, *r.gauss_min, *r.gauss_max, row).sticks, {}, *r.gauss_min, *r.gauss_max};
    const double lo = *parseReal(s.gaussMin), range = *parseReal(s.gaussMax) - lo;
    for (int i = 0; i <= points; ++i)
        s.x.push_back(static_cast<double>(lo + static_cast<long double>(i) * range / points));
    return s;
}

// Scaled as the calculation normalises: the largest value becomes 100.
template <typename T>
std::vector<double> normalised(const std::vector<T>& y)
{
    const T top = *std::max_element(y.begin(), y.end());
    std::vector<double> out;
    for (T v : y)
        out.push_back(static_cast<double>(v * 100 / top));
    return out;
}

double largestDifference(const std::vector<double>& a, const std::vector<double>& b)
{
    double d = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        d = std::max(d, std::fabs(a[i] - b[i]));
    return d;
}

}  // namespace

// Every value within 1e-3 of the direct extended-precision sum, on the +-100 scale, summed
// directly or convolved, with shapes wide enough for the lattice or narrower (centres cut out).
// The methods hold 1e-6, which is checked, so that a loss of accuracy shows long before it
// matters.
struct SumCase {
    const char* name;
    std::vector<Row> rows;
    LineShapeSettings settings;
    double sigma;
    int points;
};
void PrintTo(const SumCase& c, std::ostream* os)
{
    *os << c.name;
}
class LineSumTest : public ::testing::TestWithParam<SumCase> {};
TEST_P(LineSumTest, matchesTheDirectSumOverEveryLineAndPoint)
{
    const SumCase& c = GetParam();
    const Calculation s = calculationOf(c.rows, c.points, c.settings.widthVariation.row);
    ASSERT_FALSE(lineShapeError(c.settings, makeTable(c.rows)));
    const auto exact = normalised(exactLineSum(s.sticks, s.x, c.sigma, c.settings));
    for (SumMethod method : {SumMethod::Cheapest, SumMethod::Direct, SumMethod::Convolution, SumMethod::Binned}) {
        const auto fast = normalised(lineSum(s.sticks, s.x, c.sigma, c.settings, {}, method));
        EXPECT_LE(largestDifference(fast, exact), 1e-6) << "method " << static_cast<int>(method);
    }
}
constexpr auto L = LineShape::Lorentzian;
constexpr auto V = LineShape::Voigt;
INSTANTIATE_TEST_SUITE_P(
    Cases, LineSumTest,
    ::testing::Values(
        SumCase{"naphthaleneLorentzian", {proton("4.90", "4"), proton("1.83", "4")}, {L, 0.2, {}}, 0, 2000},
        SumCase{"naphthaleneVoigt", {proton("4.90", "4"), proton("1.83", "4")}, {V, 0.2, {}}, 0.3, 2000},
        SumCase{"manyLinesLorentzian",
                {nitrogen("15.0"), nitrogen("3.10", "2"), proton("2.55", "4"), proton("0.45", "2")},
                {L, 0.2, {}},
                0,
                10000},
        SumCase{
            "manyLinesVoigt", {nitrogen("15.0"), nitrogen("3.10", "2"), proton("2.55", "4")}, {V, 0.2, {}}, 0.3, 4000},
        SumCase{"narrowLorentzian", {proton("4.90", "4"), proton("1.83", "2")}, {L, 0.01, {}}, 0, 10000},
        SumCase{"narrowVoigt", {proton("4.90", "4"), proton("1.83", "2")}, {V, 0.01, {}}, 0.02, 10000},
        SumCase{"narrowGaussianPart", {proton("4.90", "4"), proton("1.83", "2")}, {V, 0.01, {}}, 0.3, 10000},
        SumCase{"narrowLorentzianPart", {proton("4.90", "4"), proton("1.83", "2")}, {V, 0.3, {}}, 0.01, 10000},
        SumCase{"atTheSmoothnessEdge", {proton("4.90", "4"), proton("1.83", "2")}, {V, 0.079, {}}, 0.05, 10000},
        SumCase{"wide", {proton("4.90", "4"), proton("1.83", "4")}, {V, 2.5, {}}, 3, 500},
        SumCase{"coarseGrid", {proton("4.90", "4"), proton("1.83", "4")}, {V, 0.05, {}}, 0.05, 100},
        SumCase{"widthVariationLorentzian", {nitrogen("13"), proton("2.2", "2")}, {L, 0.3, {1, 0.1, 0.05}}, 0, 3000},
        SumCase{"widthVariationVoigt", {proton("2.2", "2"), nitrogen("13")}, {V, 0.3, {2, -0.2, 0.05}}, 0.2, 3000},
        SumCase{"zeroWidthVoigtLines", {nitrogen("13")}, {V, 0.3, {1, 0.3, 0}}, 0.2, 3000},
        SumCase{"wideRangeFewLines", {proton("400")}, {V, 0.5, {}}, 0.4, 10000}),
    [](const auto& info) { return std::string(info.param.name); });

// With the Lorentzian part gone the Voigt line is the calculation's Gaussian, whose constant
// under the root differs from 2 pi only in the eighth digit and cancels in the normalisation.
TEST(LineSumLimits, vanishingGammaGivesTheGaussian)
{
    const std::vector<Row> rows{proton("4.90", "4"), proton("1.83", "4")};
    const Calculation s = calculationOf(rows, 2000);
    CalcSettings gaussian;
    gaussian.sigma = "0.3";
    CouplingTable t = makeTable(rows);
    const StickResult plain = stickSpectrum(t, s.gaussMin, s.gaussMax);
    const LineShapeResult reference = lineShape(plain.sticks, s.gaussMin, s.gaussMax, gaussian);
    ASSERT_TRUE(reference.spectrum);
    const auto voigt = normalised(lineSum(s.sticks, s.x, 0.3, {V, 1e-9, {}}));
    EXPECT_LE(largestDifference(voigt, reference.spectrum->y_sum), 1e-6);
}

TEST(LineSumLimits, vanishingSigmaGivesTheLorentzian)
{
    const Calculation s = calculationOf({proton("4.90", "4"), proton("1.83", "4")}, 2000);
    const auto voigt = normalised(lineSum(s.sticks, s.x, 1e-5, {V, 0.3, {}}));
    const auto lorentzian = normalised(lineSum(s.sticks, s.x, 0, {L, 0.3, {}}));
    EXPECT_LE(largestDifference(voigt, lorentzian), 1e-6);
}

// A 14N triplet whose lines have half widths gamma + B + C (m = +1, low field), gamma and
// gamma - B + C is the sum of three Lorentzians of those widths; far apart, each line's
// extremes are 2 gamma_m / sqrt 3 apart.
TEST(WidthVariation, nitrogenTripletHasThreeWidths)
{
    const LineShapeSettings settings{L, 0.3, {1, 0.1, 0.05}};
    const double widths[] = {0.3 + 0.1 + 0.05, 0.3, 0.3 - 0.1 + 0.05};
    const Calculation s = calculationOf({nitrogen("20")}, 10000, 1);
    const auto y = lineSum(s.sticks, s.x, 0, settings);
    for (std::size_t i = 0; i < s.x.size(); i += 37) {
        long double want = 0;
        for (int k = 0; k < 3; ++k)
            want += 100.0L / 3 * lorentzianDerivative(widths[k], s.x[i] - 20.0 * (k - 1));
        EXPECT_NEAR(y[i], static_cast<double>(want), 1e-9) << s.x[i];
    }
    const double spacing = s.x[1] - s.x[0];
    for (int k = 0; k < 3; ++k) {
        const double centre = 20.0 * (k - 1);
        std::size_t top = 0, bottom = 0;
        for (std::size_t i = 0; i < s.x.size(); ++i) {
            if (std::fabs(s.x[i] - centre) > 5)
                continue;
            if (top == 0 || y[i] > y[top])
                top = i;
            if (bottom == 0 || y[i] < y[bottom])
                bottom = i;
        }
        EXPECT_NEAR(s.x[bottom] - s.x[top], 2 * widths[k] / std::sqrt(3.0), 2 * spacing) << "line " << k;
    }
}

// Integrating the summed derivative from the low end gives back each line's absorption: unit
// area times its intensity, here one Voigt line of intensity 100.
TEST(LineSumArea, runningIntegralIsTheAbsorptionOfUnitAreaTimesIntensity)
{
    const Calculation s = calculationOf({proton("0")}, 10000);
    const auto y = lineSum(s.sticks, s.x, 0.3, {V, 0.2, {}});
    long double running = 0;
    const double start = voigtLine(0.3, 0.2, s.x.front()).value;
    for (std::size_t i = 1; i < s.x.size(); ++i) {
        running += (s.x[i] - s.x[i - 1]) * (static_cast<long double>(y[i]) + y[i - 1]) / 2;
        if (i % 500 == 0) {
            EXPECT_NEAR(static_cast<double>(running), 100 * (voigtLine(0.3, 0.2, s.x[i]).value - start), 1e-4)
                << s.x[i];
        }
    }
}

// Lines off the lattice cannot be convolved on it; they are summed one by one.
TEST(LineSum, linesOffTheLatticeAreStillSummedExactly)
{
    ProjectedSticks sticks;
    sticks.gaussMin = -10;
    sticks.n = 4000;
    sticks.lines = {{-3.0001234, 40, 0}, {0.5, 20, 0}, {2.71828, 40, 0}};
    std::vector<double> x;
    for (int i = 0; i <= 2000; ++i)
        x.push_back(-10 + i * 0.01);
    for (const LineShapeSettings& settings : {LineShapeSettings{L, 0.2, {}}, LineShapeSettings{V, 0.2, {}}}) {
        const auto fast = normalised(lineSum(sticks, x, 0.3, settings));
        const auto exact = normalised(exactLineSum(sticks, x, 0.3, settings));
        EXPECT_LE(largestDifference(fast, exact), 1e-6);
    }
}

// The kernel's table against the Faddeeva function itself, across the centre and the tail.
TEST(LineKernel, voigtTableFollowsTheFaddeevaFunction)
{
    for (auto [sigma, gamma] : {std::pair{0.3, 0.2}, {0.02, 0.01}, {1.0, 0.0}, {0.01, 2.0}}) {
        const LineKernel kernel(V, sigma, gamma, {}, 500);
        const double peak = std::fabs(voigtLine(sigma, gamma, peakToPeakWidth(V, sigma, gamma) / 2).first);
        for (double u = -500; u <= 500; u += 0.0137 * std::max(sigma, gamma) + std::fabs(u) / 300) {
            const double want = voigtLine(sigma, gamma, u).first;
            ASSERT_NEAR(kernel(u), want, 1e-8 * peak) << "sigma " << sigma << " gamma " << gamma << " u " << u;
        }
    }
}
