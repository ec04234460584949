/*
 * Checks how an observed spectrum is moved and scaled to lie over the calculated one. The field of
 * the centre point plus the fine shift is subtracted from a point's field, and its intensity is
 * multiplied by scale / 100 before the offset is added. The table feeds the same five points
 * through different overlay settings, and two separate tests cover the exact zero and the empty
 * spectrum.
 */
#include "display/spectrumpicture.h"

#include <gtest/gtest.h>

#include <ostream>

using velmora::CurvePoint;
using velmora::ObservedSpectrum;
using velmora::Overlay;
using velmora::observedCurve;

namespace {

// Five points, 2 G apart, with a field that has no exact binary value.
ObservedSpectrum fivePoints()
{
    ObservedSpectrum obs;
    obs.assign({{3340.1, -100}, {3342.1, -50}, {3344.1, 100}, {3346.1, 20}, {3348.1, 0}});
    return obs;
}

struct CurveCase {
    const char* what;
    Overlay overlay;
    int k;  // point checked, from 1
    double x, y;
};

// GoogleTest finds this by its name and prints the case's text; otherwise it would dump the bytes
// of the struct.
void PrintTo(const CurveCase& c, std::ostream* os)
{
    *os << c.what;
}

class ObservedCurveTest : public ::testing::TestWithParam<CurveCase> {};

TEST_P(ObservedCurveTest, shiftsAndScalesEveryPoint)
{
    const CurveCase& c = GetParam();
    const std::vector<CurvePoint> curve = observedCurve(fivePoints(), c.overlay);
    ASSERT_EQ(curve.size(), 5u);
    // The fields have no exact binary value, so their differences carry rounding errors; the
    // intensities come out exact enough for the stricter check.
    EXPECT_NEAR(curve[static_cast<std::size_t>(c.k - 1)].x, c.x, 1e-9) << c.what;
    EXPECT_DOUBLE_EQ(curve[static_cast<std::size_t>(c.k - 1)].y, c.y) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ObservedCurveTest,
    ::testing::Values(CurveCase{"centre point lies at field 0", {3, 0, 100, 0}, 3, 0, 100},
                      CurveCase{"others keep their distance", {3, 0, 100, 0}, 5, 4, 0},
                      CurveCase{"field fine 3 moves 3 G to lower field", {3, 3, 100, 0}, 3, -3, 100},
                      CurveCase{"offset 10 moves up", {3, 0, 100, 10}, 2, -2, -40},
                      CurveCase{"scale 50 halves", {3, 0, 50, 0}, 3, 0, 50},
                      CurveCase{"scale 200, offset -50: +100 at 150", {3, 0, 200, -50}, 3, 0, 150},
                      CurveCase{"scale 200, offset -50: -100 at -250", {3, 0, 200, -50}, 1, -4, -250},
                      CurveCase{"centre typed as 0 uses point 1", {0, 0, 100, 0}, 1, 0, -100},
                      CurveCase{"centre typed beyond nobs uses the last point", {9999, 0, 100, 0}, 5, 0, 0},
                      CurveCase{"negative centre uses point 1", {-7, 0, 100, 0}, 2, 2, -50}));

TEST(ObservedCurve, exactCentreShiftGivesExactZero)
{
    // x_obs[c] - (0 + x_obs[c]) must be exactly 0, so the centre point is drawn at field 0.
    const auto curve = observedCurve(fivePoints(), {4, 0, 100, 0});
    EXPECT_EQ(curve[3].x, 0.0);
}

TEST(ObservedCurve, nothingStoredGivesNoPoints)
{
    // With no points there is none to take as the centre.
    EXPECT_TRUE(observedCurve(ObservedSpectrum{}, Overlay{}).empty());
}

}  // namespace
