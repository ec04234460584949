/*
 * Checks observedFieldRange with a table of sweeps: each case's fields become a spectrum of points
 * at zero height, and the span returned must equal the expected one or be empty.
 */
#include "observed/observedrange.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

ObservedSpectrum sweep(std::vector<double> fields)
{
    std::vector<ObservedPoint> points;
    for (double f : fields)
        points.push_back({f, 0});
    ObservedSpectrum s;
    s.assign(std::move(points));
    return s;
}

}  // namespace

struct SweepCase {
    std::vector<double> fields;
    Overlay overlay;
    std::optional<FieldSpan> range;
};
class ObservedRange : public ::testing::TestWithParam<SweepCase> {};
TEST_P(ObservedRange, isTheSweepPlacedAsTheOverlayPlacesIt)
{
    EXPECT_EQ(observedFieldRange(sweep(GetParam().fields), GetParam().overlay), GetParam().range);
}
// The overlay's first number counts points from 1: in the first case centre 2 is 3350, so 3300 to
// 3400 becomes -50 to 50. One point, or two at the same field, span nothing and give no range.
INSTANTIATE_TEST_SUITE_P(
    Sweeps, ObservedRange,
    ::testing::Values(SweepCase{{3300, 3350, 3400}, {2, 0, 100, 0}, FieldSpan{-50, 50}},
                      SweepCase{{3300, 3350, 3400}, {1, 0, 100, 0}, FieldSpan{0, 100}},
                      // Field_Fine moves the observed curve towards lower field, and the range with it.
                      SweepCase{{3300, 3350, 3400}, {2, 5, 100, 0}, FieldSpan{-55, 45}},
                      // A centre beyond the points is held at the last one.
                      SweepCase{{3300, 3350, 3400}, {9, 0, 100, 0}, FieldSpan{-100, 0}},
                      SweepCase{{3300}, {1, 0, 100, 0}, std::nullopt},
                      SweepCase{{3300, 3300}, {1, 0, 100, 0}, std::nullopt}));
