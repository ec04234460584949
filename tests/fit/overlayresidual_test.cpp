/*
 * Checks how observed points are placed over a calculated spectrum and how far they lie from it.
 * bracketOf locates a field between two grid points, overlayCurve centres, shifts and scales the
 * observed points, and overlayResidual reports the root mean square difference and the number of
 * points that counted. Input without a valid answer must yield an empty optional.
 */
#include "fit/overlayresidual.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

using namespace velmora;

namespace {

ObservedSpectrum observedOf(std::vector<ObservedPoint> points)
{
    ObservedSpectrum o;
    o.assign(std::move(points));
    return o;
}

// A straight calculated spectrum y = 10 x on -5..5 G, 10 intervals.
Spectrum line()
{
    // Linear interpolation is exact on a straight line, so the expected value at a field inside
    // the range is simply 10 times that field.
    Spectrum s;
    for (int i = 0; i <= 10; ++i) {
        s.x_real.push_back(-5 + i);
        s.y_sum.push_back(10.0 * (-5 + i));
    }
    s.dxmin = -5;
    s.dxmax = 5;
    return s;
}

// index names the lower grid point and fraction the way from it to the next; both are ignored when
// inside is false.
struct BracketCase {
    double field;
    bool inside;
    std::size_t index;
    double fraction;
    friend void PrintTo(const BracketCase& c, std::ostream* os) { *os << c.field; }
};

}  // namespace

class GridBrackets : public ::testing::TestWithParam<BracketCase> {};

TEST_P(GridBrackets, placeAFieldBetweenTwoGridPoints)
{
    const std::vector<double> grid{-2, -1, 0, 1, 2};
    const BracketCase& c = GetParam();
    const std::optional<GridBracket> b = bracketOf(grid, c.field);
    ASSERT_EQ(b.has_value(), c.inside);
    if (!c.inside)
        return;
    EXPECT_EQ(b->index, c.index);
    EXPECT_DOUBLE_EQ(b->fraction, c.fraction);
}

// -0.75 lies a quarter of the way from grid point 1 at -1 to point 2 at 0. The upper end gets
// fraction 1 in interval 3, so index + 1 is still a grid point.
INSTANTIATE_TEST_SUITE_P(Fields, GridBrackets,
                         ::testing::Values(BracketCase{-2.0001, false, 0, 0}, BracketCase{-2, true, 0, 0},  // lower end
                                           BracketCase{-0.75, true, 1, 0.25},
                                           BracketCase{0, true, 2, 0},  // on a grid point: the interval above it
                                           BracketCase{2, true, 3, 1},  // upper end: the last interval
                                           BracketCase{2.0001, false, 0, 0},
                                           BracketCase{std::numeric_limits<double>::quiet_NaN(), false, 0, 0}));

TEST(GridBrackets, needTwoPoints)
{
    EXPECT_FALSE(bracketOf(std::vector<double>{1.0}, 1.0));
    EXPECT_FALSE(bracketOf(std::vector<double>{}, 0.0));
}

struct CurveCase {
    const char* name;
    Overlay overlay;
    double field, intensity;  // of the point at 3401 G, intensity 80
    friend void PrintTo(const CurveCase& c, std::ostream* os) { *os << c.name; }
};

class OverlayCurves : public ::testing::TestWithParam<CurveCase> {};

TEST_P(OverlayCurves, placeThePointsAsTheOverlayDrawsThem)
{
    const ObservedSpectrum o = observedOf({{3400.25, -100}, {3401, 80}, {3402.5, 100}});
    const CurveCase& c = GetParam();
    const std::optional<OverlayCurve> curve = overlayCurve(o, c.overlay);
    ASSERT_TRUE(curve);
    ASSERT_EQ(curve->field.size(), 3u);
    EXPECT_DOUBLE_EQ(curve->field[1], c.field);
    EXPECT_DOUBLE_EQ(curve->intensity[1], c.intensity);
}

// An Overlay lists the centre point, the fine field, the scale in percent and the offset. Centre 1
// with fine field 2 puts the point at 3401 - 3400.25 - 2 = -1.25; scale 50 with offset 10 turns 80
// into 50. The names become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Controls, OverlayCurves,
                         ::testing::Values(CurveCase{"centredOnTheFirstPoint", {1, 0, 100, 0}, 0.75, 80},
                                           CurveCase{"centredOnItself", {2, 0, 100, 0}, 0, 80},
                                           CurveCase{"fieldFineMovesToLowerField", {1, 2, 100, 0}, -1.25, 80},
                                           CurveCase{"halfScale", {2, 0, 50, 0}, 0, 40},
                                           CurveCase{"scaleThenOffset", {2, 0, 50, 10}, 0, 50}),
                         [](const ::testing::TestParamInfo<CurveCase>& info) { return std::string(info.param.name); });

TEST(OverlayCurves, centreOutsideTheObservedPointsGivesNothing)
{
    // The centre counts from 1, so 0 comes before the first of these two points and 3 after the
    // last.
    const ObservedSpectrum o = observedOf({{1, 0}, {2, 0}});
    EXPECT_FALSE(overlayCurve(o, Overlay{0, 0, 100, 0}));
    EXPECT_FALSE(overlayCurve(o, Overlay{3, 0, 100, 0}));
}

TEST(OverlayResidual, interpolatesTheCalculatedSpectrumAndSkipsPointsOutsideItsRange)
{
    // Centred on the point at 100 G; fields -7, -2.5, 0, 4.5, 5, 6 relative to it.
    const ObservedSpectrum o = observedOf({{93, 55}, {97.5, -22}, {100, 3}, {104.5, 45}, {105, 50}, {106, 0}});
    const std::optional<OverlayResidual> r = overlayResidual(line(), o, Overlay{3, 0, 100, 0});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->points, 4);  // -7 and 6 lie outside -5..5
    // Differences: -22 - (-25) = 3, 3 - 0 = 3, 45 - 45 = 0, 50 - 50 = 0.
    EXPECT_NEAR(r->rms, std::sqrt((9.0 + 9.0) / 4), 1e-12);
}

TEST(OverlayResidual, usesTheOverlayControls)
{
    // Y_scale 50 and Y_offset -5 turn 60 into 25, the calculated value at 2.5 G.
    const ObservedSpectrum o = observedOf({{10, 60}, {12, 0}});
    // The first point becomes 60 * 0.5 - 5 = 25 and the second 0 * 0.5 - 5 = -5, so the
    // differences are 15 and -35 and the result is sqrt(725), about 26.9.
    const std::optional<OverlayResidual> r = overlayResidual(line(), o, Overlay{2, -3, 50, -5});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->points, 2);        // centre -3 + 12 = 9 G: fields 1 and 3
    const double first = 25 - 10;   // at 1 G the line gives 10
    const double second = -5 - 30;  // at 3 G it gives 30
    EXPECT_NEAR(r->rms, std::sqrt((first * first + second * second) / 2), 1e-12);
}

TEST(OverlayResidual, emptyWhenNoPointLiesInsideTheRange)
{
    const ObservedSpectrum o = observedOf({{100, 0}, {120, 0}});
    // With no point to average the result is empty, not an rms of 0 that would look like a perfect
    // match.
    EXPECT_FALSE(overlayResidual(line(), o, Overlay{1, -20, 100, 0}));  // fields 20 and 40 G
}
