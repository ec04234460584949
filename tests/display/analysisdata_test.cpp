/*
 * Tests the numbers behind the analysis plot, without drawing anything: tick positions and texts,
 * the g scale, the conversion between field offsets and axis values, the curves with their
 * residual, the visible ranges and the thinning of long curves. Spectra are made by hand from a
 * few points, so that every expected value can be worked out on paper. They go through
 * analysisCurves, whose result then feeds the interpolation, the text export and the range
 * functions.
 */
#include "display/analysisdata.h"
#include "display/axisticks.h"
#include "engine/resonance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace velmora;

// One span with the step it must get, which is 1, 2 or 5 times a power of ten, and the tick texts.
// All texts of an axis share the decimals of the step, so zero is 0.0 at step 0.1 but 0 at step
// 20.
struct TickCase {
    double low, high;
    double step;
    std::vector<std::string> texts;
};
class NiceTicks : public ::testing::TestWithParam<TickCase> {};
TEST_P(NiceTicks, fallOnRoundNumbersOfOneTwoOrFive)
{
    const TickCase& c = GetParam();
    const AxisTicks t = niceTicks(c.low, c.high);
    EXPECT_DOUBLE_EQ(t.step, c.step);
    EXPECT_EQ(t.texts, c.texts);
    // Ticks are multiples of the step inside the span, ends included: 0 to 0.5 has ticks on both
    // ends, while -45.5 to 54.5 with step 20 starts at -40 and stops at 40.
    for (double v : t.values) {
        EXPECT_GE(v, c.low);
        EXPECT_LE(v, c.high);
    }
}
INSTANTIATE_TEST_SUITE_P(
    Spans, NiceTicks,
    ::testing::Values(TickCase{-0.25, 0.25, 0.1, {"-0.2", "-0.1", "0.0", "0.1", "0.2"}},
                      TickCase{0, 0.5, 0.1, {"0.0", "0.1", "0.2", "0.3", "0.4", "0.5"}},
                      TickCase{-1, 1, 0.5, {"-1.0", "-0.5", "0.0", "0.5", "1.0"}},
                      TickCase{-9, 9, 5, {"-5", "0", "5"}},
                      TickCase{-25, 25, 10, {"-20", "-10", "0", "10", "20"}},
                      TickCase{-45.5, 54.5, 20, {"-40", "-20", "0", "20", "40"}},
                      TickCase{3300, 3400, 20, {"3300", "3320", "3340", "3360", "3380", "3400"}},
                      TickCase{332.5, 337.5, 1, {"333", "334", "335", "336", "337"}},
                      TickCase{-250, 250, 100, {"-200", "-100", "0", "100", "200"}},
                      TickCase{0, 1000, 200, {"0", "200", "400", "600", "800", "1000"}},
                      TickCase{-5000, 5000, 2000, {"-4000", "-2000", "0", "2000", "4000"}},
                      TickCase{0, 10000, 2000, {"0", "2000", "4000", "6000", "8000", "10000"}}));

TEST(NiceTicks, noWidthGivesNoTicks)
{
    // Equal ends, reversed ends and an infinite end all give an empty list, not an error.
    EXPECT_TRUE(niceTicks(5, 5).values.empty());
    EXPECT_TRUE(niceTicks(5, 4).values.empty());
    EXPECT_TRUE(niceTicks(0, INFINITY).values.empty());
}

TEST(GScale, ticksSitWhereTheirGResonates)
{
    // X band: g 2.0023 resonates near 3350 G at 9.4 GHz.
    const double nu = 9.4;
    const double b0 = static_cast<double>(centreField(kFreeElectronG, nu));
    const std::vector<GTick> ticks = gScaleTicks(b0 - 50, b0 + 50, nu);
    ASSERT_GE(ticks.size(), 2u);
    for (const GTick& t : ticks) {
        EXPECT_GE(t.field, b0 - 50);
        EXPECT_LE(t.field, b0 + 50);
        // Reading the text back must give the g of the tick's field almost exactly, so the text
        // has to be the tick's full g value and not a rounded one.
        EXPECT_NEAR(static_cast<double>(gFromField(t.field, nu)), std::stod(t.text), 1e-12) << t.text;
    }
    // Increasing field, falling g.
    EXPECT_LT(ticks.front().field, ticks.back().field);
    // At a fixed frequency g is proportional to 1 / field, so the two run in opposite directions.
    EXPECT_GT(std::stod(ticks.front().text), std::stod(ticks.back().text));
    // No g belongs to a field of zero or below, nor to a frequency of zero; both cases give no
    // ticks.
    EXPECT_TRUE(gScaleTicks(-5, 5, nu).empty());
    EXPECT_TRUE(gScaleTicks(3300, 3400, 0).empty());
}

// The relative value is an offset from the centre in gauss, whatever unit the axis shows. With
// centre 3350 G, an offset of -12.5 becomes 3337.5 G or 333.75 mT; without a centre and frequency
// the offset itself is shown.
struct AxisCase {
    PlotAxis axis;
    double relative, shown;
    std::string title;
};
class FieldAxes : public ::testing::TestWithParam<AxisCase> {};
TEST_P(FieldAxes, placeAFieldAndBringItBack)
{
    const AxisCase& c = GetParam();
    EXPECT_DOUBLE_EQ(toAxis(c.axis, c.relative), c.shown);
    EXPECT_NEAR(fromAxis(c.axis, c.shown), c.relative, 1e-9);
    EXPECT_EQ(axisTitle(c.axis), c.title);
}
INSTANTIATE_TEST_SUITE_P(
    Units, FieldAxes,
    ::testing::Values(AxisCase{{FieldUnit::Gauss, {}, {}}, -12.5, -12.5, "Field from the centre (G)"},
                      AxisCase{{FieldUnit::Millitesla, {}, {}}, -12.5, -1.25, "Field from the centre (mT)"},
                      AxisCase{{FieldUnit::Gauss, 3350.0, 9.4}, -12.5, 3337.5, "Field (G)"},
                      AxisCase{{FieldUnit::Millitesla, 3350.0, 9.4}, -12.5, 333.75, "Field (mT)"}));

namespace {

// Needs at least one point, with x ascending, because the limits are taken from the first and last
// entries.
Spectrum line(std::vector<double> x, std::vector<double> y)
{
    Spectrum s;
    s.x_real = std::move(x);
    s.y_sum = std::move(y);
    // Read from the spectrum, since x has already been moved from.
    s.dxmin = s.x_real.front();
    s.dxmax = s.x_real.back();
    return s;
}

ObservedSpectrum observedOf(std::vector<ObservedPoint> points)
{
    ObservedSpectrum o;
    o.assign(std::move(points));
    return o;
}

}  // namespace

TEST(Residual, isObservedAsAlignedLessCalculatedWhereTheObservedCurveReaches)
{
    const Spectrum sp = line({-2, -1, 0, 1, 2}, {0, 100, 0, -100, 0});
    // Points at 3399.5 .. 3401.5 G with centre point 2 (3400 G): -0.5 .. 1.5 G on the plot.
    const ObservedSpectrum obs = observedOf({{3399.5, 10}, {3400, 20}, {3401, 40}, {3401.5, 50}});
    // The overlay counts points from one, scales in percent and then adds its offset: with 200 and
    // 5, an intensity of 10 becomes 10 x 2 + 5 = 25. The residual at 1 G is then 85 - (-100) =
    // 185.
    const AnalysisCurves c = analysisCurves(sp, &obs, Overlay{2, 0, 200, 5}, PlotAxis{});
    ASSERT_TRUE(c.observed && c.residual);
    EXPECT_EQ(c.observed->x, (std::vector<double>{-0.5, 0, 1, 1.5}));
    EXPECT_EQ(c.observed->y, (std::vector<double>{25, 45, 85, 105}));
    // Only 0 and 1 G lie within the observed sweep.
    EXPECT_EQ(c.residual->x, (std::vector<double>{0, 1}));
    EXPECT_EQ(c.residual->y, (std::vector<double>{45, 185}));

    // Values between points are interpolated linearly: halfway between 45 and 85 lies 65. Beyond
    // the ends there is no value, and the curve is not extended.
    EXPECT_EQ(valueAt(*c.observed, 0.5), 65);
    EXPECT_EQ(valueAt(c.calculated, -1.5), 50);
    EXPECT_FALSE(valueAt(*c.observed, -1));

    // Rows follow the calculated points from -1 to 1, ends included. At -1 G nothing was observed,
    // so those cells stay empty but keep their tabs.
    const std::string text = curvesText(c, PlotAxis{}, -1, 1);
    EXPECT_EQ(text, "Field from the centre (G)\tcalculated\tobserved\tresidual\n"
                    "-1\t100\t\t\n"
                    "0\t0\t45\t45\n"
                    "1\t-100\t85\t185\n");
}

TEST(Residual, isAbsentWithoutAnObservedCurve)
{
    const Spectrum sp = line({-1, 0, 1}, {100, 0, -100});
    const AnalysisCurves c = analysisCurves(sp, nullptr, Overlay{}, PlotAxis{FieldUnit::Millitesla, {}, {}});
    EXPECT_FALSE(c.observed);
    EXPECT_FALSE(c.residual);
    EXPECT_EQ(c.calculated.x, (std::vector<double>{-0.1, 0, 0.1}));
    // The heading and the tabs stay the same without an observed spectrum, so the columns do not
    // move.
    EXPECT_EQ(curvesText(c, PlotAxis{FieldUnit::Millitesla, {}, {}}, -1, 1),
              "Field from the centre (mT)\tcalculated\tobserved\tresidual\n-0.1\t100\t\t\n0\t0\t\t\n0.1\t-100\t\t\n");
}

TEST(PlotRanges, zoomKeepsThePointUnderThePointerAndPanMovesBoth)
{
    const PlotRange r{-10, 10, -100, 100};
    // Distances from the fixed point are multiplied by the factor: -10 lies 15 left of 5 and moves
    // to 5 - 7.5 = -2.5. Factor 2 about the same point undoes it.
    EXPECT_EQ(zoomedAbout(r, 5, 0, 0.5), (PlotRange{-2.5, 7.5, -50, 50}));
    EXPECT_EQ(zoomedAbout(zoomedAbout(r, 5, 0, 0.5), 5, 0, 2), r);
    // Two opposite corners in any order give a range with its ends sorted.
    EXPECT_EQ(rectangleOf(3, 40, -2, -10), (PlotRange{-2, 3, -10, 40}));
    EXPECT_EQ(panned(r, 2.5, -10), (PlotRange{-7.5, 12.5, -110, 90}));
}

TEST(PlotRanges, fullRangeHoldsEveryCurveWithSpareIntensity)
{
    const Spectrum sp = line({-2, -1, 0, 1, 2}, {0, 100, 0, -100, 0});
    const ObservedSpectrum obs = observedOf({{3390, -150}, {3400, 0}, {3420, 50}});
    const AnalysisCurves c = analysisCurves(sp, &obs, Overlay{2, 0, 100, 0}, PlotAxis{});
    const PlotRange full = fullRange(c);
    // -162.5 .. 112.5 widened to steps of 20.
    EXPECT_EQ(full, (PlotRange{-10, 20, -180, 120}));
    // A calculation whose extremes moved a little keeps the axis.
    const Spectrum wider = line({-2, -1, 0, 1, 2}, {0, 103, 0, -100, 0});
    // With 103 the upper end is 103 + 5 % of 253 = 115.65, which still widens to 120.
    EXPECT_EQ(fullRange(analysisCurves(wider, &obs, Overlay{2, 0, 100, 0}, PlotAxis{})), full);
    // The residual reaches -115 at -1 G (observed -15, calculated 100): 5 % more, in steps of 20.
    const PlotRange strip = residualRange(c, full);
    // The strip takes its field range from the full range and is symmetric about zero: 115 x 1.05
    // = 120.75 widens to 140 on both sides, although the highest residual is only 102.5, at 1 G.
    EXPECT_EQ(strip, (PlotRange{-10, 20, -140, 140}));
}

TEST(Decimation, keepsEachColumnsFirstLowestHighestAndLastPoint)
{
    Curve c;
    for (int i = 0; i < 1000; ++i) {
        c.x.push_back(i / 100.0);  // 0 .. 9.99
        // The sine repeats about every 17 points and a column holds 60, so the extremes fall
        // inside the columns and not just at their ends.
        c.y.push_back(std::sin(i * 0.37) * 100 + i);
    }
    const Curve d = decimated(c, 2, 8, 10);
    // One point before 2 and one after 8, then at most four a column.
    EXPECT_EQ(d.x.front(), c.x[199]);
    EXPECT_EQ(d.x.back(), c.x[801]);
    // At most 46 points remain of 603. The last four leave room for the point at exactly 8, which
    // the column formula below puts at index 10, after the ten columns.
    EXPECT_LE(d.x.size(), 2u + 4 * 10 + 4);
    // The lowest and highest points of a column must come out in the order of their x, or the
    // drawn line would run backwards.
    EXPECT_TRUE(std::is_sorted(d.x.begin(), d.x.end()));
    // Every column's extremes are kept.
    for (int column = 0; column < 10; ++column) {
        double low = INFINITY, high = -INFINITY;
        for (std::size_t i = 0; i < c.x.size(); ++i)
            if (c.x[i] >= 2 && c.x[i] <= 8 && std::floor((c.x[i] - 2) * (10 / 6.0)) == column) {
                low = std::min(low, c.y[i]);
                high = std::max(high, c.y[i]);
            }
        // An exact search: the kept points must be original ones, not averages.
        EXPECT_NE(std::find(d.y.begin(), d.y.end(), low), d.y.end()) << column;
        EXPECT_NE(std::find(d.y.begin(), d.y.end(), high), d.y.end()) << column;
    }
    // A curve with few points in the range stays whole there.
    const Curve whole = decimated(c, 2, 2.2, 100);
    // Points 200 to 220 make 21, and one neighbour on each side makes 23.
    EXPECT_EQ(whole.x.size(), 23u);
    EXPECT_EQ(whole.x.front(), c.x[199]);
}
