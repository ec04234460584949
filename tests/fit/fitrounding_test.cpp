/*
 * Checks how fitted numbers become the short texts and whole-number overlay controls that a user
 * sees. Tables of input and expected result drive the tests, each with a PrintTo so that a failure
 * shows the case readably. Coupling texts are rounded to hundredths and held at 0 or above, sigma
 * texts to tenths and held at 0.1 or above. The overlay cases turn an exact centre, scale and
 * offset into a point number and three bounded integers.
 */
#include "fit/fitrounding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>

using namespace velmora;

namespace {

struct TextCase {
    double value;
    std::string text;
    friend void PrintTo(const TextCase& c, std::ostream* os) { *os << c.value << " -> " << c.text; }
};

}  // namespace

class CouplingTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(CouplingTexts, roundToHundredthsAndNeverGoNegative)
{
    EXPECT_EQ(couplingText(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Values, CouplingTexts,
                         ::testing::Values(TextCase{4.90213, "4.9"}, TextCase{12.3461, "12.35"},
                                           TextCase{1.8349, "1.83"}, TextCase{15.0000001, "15"}, TextCase{0.004, "0"},
                                           TextCase{-0.3, "0"}, TextCase{-0.001, "0"},  // not "-0"
                                           TextCase{87.396, "87.4"}, TextCase{0.2003, "0.2"}));

TEST(CouplingTexts, holdOnlyDigitsAndOnePoint)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-1.0, 2000.0);
    for (int i = 0; i < 2000; ++i) {
        const double v = value(random);
        const std::string text = couplingText(v);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.find_first_not_of("0123456789."), std::string::npos) << text;
        EXPECT_LE(std::count(text.begin(), text.end(), '.'), 1) << text;
        // The tolerance is half a hundredth, the most that rounding can move a value, plus slack
        // for binary fractions. A negative draw must come out as 0, however far below it lies.
        EXPECT_NEAR(roundedCoupling(v), v < 0 ? 0.0 : v, 0.005 + 1e-9) << text;
    }
}

class SigmaTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(SigmaTexts, roundToTenthsNotBelowOneTenth)
{
    EXPECT_EQ(sigmaText(GetParam().value), GetParam().text);
}

// 0.149 reaches 0.1 by plain rounding, while 0.04 and 0.02 would round to 0 and are lifted to the
// least width.
INSTANTIATE_TEST_SUITE_P(Values, SigmaTexts,
                         ::testing::Values(TextCase{1.26, "1.3"}, TextCase{0.199, "0.2"}, TextCase{0.149, "0.1"},
                                           TextCase{0.04, "0.1"}, TextCase{0.02, "0.1"}, TextCase{2.01, "2"},
                                           TextCase{12.98, "13"}));

namespace {

struct OverlayCase {
    const char* name;
    double centre, scale, offset;
    Overlay expected;
    friend void PrintTo(const OverlayCase& c, std::ostream* os) { *os << c.name; }
};

}  // namespace

class RoundedOverlays : public ::testing::TestWithParam<OverlayCase> {};

TEST_P(RoundedOverlays, pickTheNearestPointAndKeepControlsInTheirBounds)
{
    ObservedSpectrum o;
    // Four points half a gauss apart. Points count from 1, so 3400.5 is point 2.
    o.assign({{3400, 0}, {3400.5, 0}, {3401, 0}, {3401.5, 0}});
    const OverlayCase& c = GetParam();
    const Overlay r = roundedOverlay(o, c.centre, c.scale, c.offset);
    EXPECT_EQ(r.obsCenter, c.expected.obsCenter);
    EXPECT_EQ(r.fieldFine, c.expected.fieldFine);
    EXPECT_EQ(r.yScale, c.expected.yScale);
    EXPECT_EQ(r.yOffset, c.expected.yOffset);
}

// What the nearest point leaves over goes to the fine field in whole gauss: 3404.4 lies 2.9 beyond
// 3401.5, which gives point 4 and 3. For 3370 the rest is -30, held at -20.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoundedOverlays,
    ::testing::Values(OverlayCase{"nearestPoint", 3400.6, 98.4, -3.6, {2, 0, 98, -4}},
                      OverlayCase{"tieGoesToTheFirstPoint", 3400.75, 100, 0, {2, 0, 100, 0}},
                      OverlayCase{"beyondTheLastPointByWholeGauss", 3404.4, 100, 0, {4, 3, 100, 0}},
                      OverlayCase{"fieldFineStopsAtItsBound", 3370, 100, 0, {1, -20, 100, 0}},
                      OverlayCase{"scaleHalfToEven", 3400, 120.5, 0.5, {1, 0, 120, 0}},
                      OverlayCase{"scaleAndOffsetStopAtTheirBounds", 3400, 0.2, -180, {1, 0, 1, -100}},
                      OverlayCase{"largeScaleAndOffset", 3400, 25000, 140, {1, 0, 10000, 100}}),
    [](const ::testing::TestParamInfo<OverlayCase>& info) { return std::string(info.param.name); });
