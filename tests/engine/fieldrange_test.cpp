/*
 * Checks how a field range setting, whether automatic, custom or taken from an observed sweep,
 * becomes the grid a spectrum is calculated on. A test builds a small coupling table, passes it
 * with the settings to a Calculator, then reads the outcome for the range as text and asks the
 * same Calculator for the spectrum and sticks it holds. Settings that cannot be used must come
 * back as one message and a stop code while the previous spectrum stays in place. The same wording
 * is expected from fieldRangeRefusal, which needs no calculation, and from the lattice for a range
 * that is too wide.
 */
#include "engine/calculation.h"
#include "engine/difgau.h"
#include "engine/fieldrange.h"
#include "tests/support/tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace velmora;
using velmora::testing::makeTable;
using velmora::testing::nitrogen;
using velmora::testing::proton;

namespace {

// The bounds go in as text, the form in which an outcome reports its range, so a reported range
// can be handed straight back in.
CalcSettings custom(const std::string& from, const std::string& to)
{
    CalcSettings s;
    s.fieldRange.mode = FieldRangeMode::Custom;
    s.fieldRange.from = from;
    s.fieldRange.to = to;
    return s;
}

// Index of the largest value.
std::size_t peakAt(const Spectrum& sp)
{
    // On a tie max_element gives the first, so the lowest field wins. An empty spectrum would give
    // 0, which is then no valid index.
    return static_cast<std::size_t>(std::max_element(sp.y_sum.begin(), sp.y_sum.end()) - sp.y_sum.begin());
}

}  // namespace

TEST(FieldRange, singletIsCalculatedOverTheWholeCustomRange)
{
    CouplingTable table = makeTable({proton("0")});
    Calculator calc;
    const CalcOutcome out = calc.calculate(table, custom("-25", "25"));
    ASSERT_TRUE(out.drawn);
    EXPECT_EQ(out.gauss_min, "-25");
    EXPECT_EQ(out.gauss_max, "25");
    const Spectrum& sp = calc.spectrum();
    // 2001 points over 50 G lie 0.025 G apart, so index 1000 is the field 0 and index 960 the
    // field -1. The size is asserted because a shorter vector would make the index 1000 below run
    // past its end.
    ASSERT_EQ(sp.x_real.size(), 2001u);
    EXPECT_EQ(sp.x_real.front(), -25);
    EXPECT_EQ(sp.x_real.back(), 25);
    // The derivative line sits at the centre: its maximum one sigma below it, zero at it.
    EXPECT_EQ(sp.x_real[peakAt(sp)], -1);
    EXPECT_EQ(sp.y_sum[1000], 0);
    EXPECT_TRUE(out.messages.empty());
}

TEST(FieldRange, automaticRangeOfASingletStaysAsBefore)
{
    CouplingTable table = makeTable({proton("0")});
    Calculator calc;
    const CalcOutcome out = calc.calculate(table, CalcSettings{});
    ASSERT_TRUE(out.drawn);
    EXPECT_EQ(out.gauss_min, "-1");
    EXPECT_EQ(out.gauss_max, "1");
    EXPECT_EQ(calc.spectrum().dxmin, -1);
    EXPECT_EQ(calc.spectrum().dxmax, 1);
    // The lattice has 200 steps per gauss, and -1 to 1 is 2 G wide.
    EXPECT_EQ(calc.sticks().n, 400);
}

TEST(FieldRange, customRangeEqualToTheAutomaticOneGivesTheSameSpectrum)
{
    for (const auto& rows : {std::vector{proton()}, std::vector{nitrogen("15.3"), proton("3.1", "2")}}) {
        // Each calculation gets a table of its own, so nothing the first does to its rows can
        // reach the second.
        CouplingTable a = makeTable(rows), b = makeTable(rows);
        Calculator automatic, chosen;
        const CalcOutcome outA = automatic.calculate(a, CalcSettings{});
        ASSERT_TRUE(outA.drawn);
        // The range texts are optional and stay empty after a refusal, so the check of outA.drawn
        // has to come before they are dereferenced.
        const CalcOutcome outB = chosen.calculate(b, custom(*outA.gauss_min, *outA.gauss_max));
        ASSERT_TRUE(outB.drawn);
        EXPECT_EQ(automatic.spectrum().x_real, chosen.spectrum().x_real);
        EXPECT_EQ(automatic.spectrum().y_sum, chosen.spectrum().y_sum);
    }
}

// Lines outside a narrow or one-sided range are still placed at their fields: no line is
// lost, and their tails reach the grid.
TEST(FieldRange, asymmetricRangeKeepsLinesAtTheirFields)
{
    CouplingTable table = makeTable({proton()});  // lines at -5 and +5 G
    Calculator calc;
    const CalcOutcome out = calc.calculate(table, custom("-4", "14"));
    ASSERT_TRUE(out.drawn);
    EXPECT_EQ(out.peakNotFound, 0);
    const Spectrum& sp = calc.spectrum();
    EXPECT_EQ(sp.x_real.front(), -4);
    EXPECT_EQ(sp.x_real.back(), 14);
    std::vector<double> expected;
    double top = 0;
    for (double x : sp.x_real) {
        // One proton splits the intensity of 100 into two lines of 50. The line at -5 has its
        // centre 1 G below the grid, so just its upper flank falls on it.
        expected.push_back(dif_gau(1.0, x, -5) * 50 + dif_gau(1.0, x, 5) * 50);
        // Scaling goes by the highest positive value on the grid, not by the largest magnitude.
        // Here it lies near 4 G, one sigma below the line at 5.
        top = std::max(top, expected.back());
    }
    for (std::size_t i = 0; i < sp.y_sum.size(); i += 50)
        EXPECT_NEAR(sp.y_sum[i], expected[i] * 100 / top, 1e-9) << "at " << sp.x_real[i] << " G";
}

TEST(FieldRange, observedSweepIsPlacedAroundItsCentrePoint)
{
    // Both ends are taken relative to the centre: 3300 - 3345.5 = -45.5 and 3400 - 3345.5 = 54.5.
    // A sweep without width, as in the last check of this group, gives no span.
    const auto sweep = observedSweep(3300, 3400, 3345.5);
    ASSERT_TRUE(sweep);
    EXPECT_EQ(*sweep, (FieldSpan{-45.5, 54.5}));
    EXPECT_FALSE(observedSweep(3300, 3300, 3300));

    CouplingTable table = makeTable({proton("0")});
    CalcSettings s;
    s.fieldRange.mode = FieldRangeMode::Observed;
    s.fieldRange.observed = sweep;
    // With 1000 steps over 100 G the points are 0.1 G apart, which puts the field 0 at index 455
    // (-45.5 + 45.5).
    s.no_points = 1000;
    Calculator calc;
    const CalcOutcome out = calc.calculate(table, s);
    ASSERT_TRUE(out.drawn);
    EXPECT_EQ(out.gauss_min, "-45.5");
    EXPECT_EQ(out.gauss_max, "54.5");
    EXPECT_EQ(calc.spectrum().dxmin, -45.5);
    EXPECT_EQ(calc.spectrum().dxmax, 54.5);
    EXPECT_EQ(calc.spectrum().x_real[455], 0);
    EXPECT_EQ(calc.spectrum().y_sum[455], 0);
    // The lattice holds the sweep whole, a whole number of gauss on either side.
    EXPECT_EQ(calc.sticks().gaussMin, -55);
}

struct Refusal {
    FieldRangeSetting setting;
    std::string message;
    CalcStop stop;
};
class FieldRangeRefusal : public ::testing::TestWithParam<Refusal> {};
TEST_P(FieldRangeRefusal, isReportedAndLeavesTheLastSpectrum)
{
    CouplingTable table = makeTable({proton()});
    Calculator calc;
    // A spectrum has to be there first, or the comparison at the end could pass on two empty ones.
    ASSERT_TRUE(calc.calculate(table, CalcSettings{}).drawn);
    // Held by value, so that a second calculation which did touch the calculator's spectrum would
    // show up as a difference.
    const Spectrum before = calc.spectrum();
    CalcSettings s;
    s.fieldRange = GetParam().setting;
    const CalcOutcome out = calc.calculate(table, s);
    EXPECT_FALSE(out.drawn);
    EXPECT_EQ(out.stop, GetParam().stop);
    EXPECT_FALSE(out.gauss_min);
    ASSERT_EQ(out.messages.size(), 1u);
    EXPECT_EQ(out.messages[0], GetParam().message);
    EXPECT_EQ(calc.spectrum().y_sum, before.y_sum);
    // The same words before any calculation, for a control that checks what it is given.
    EXPECT_EQ(fieldRangeRefusal(GetParam().setting), GetParam().message);
}
// Equal bounds are refused like reversed ones. In the Observed case From and To are usable numbers
// and still do not help, because that mode needs the span, which is empty here.
INSTANTIATE_TEST_SUITE_P(
    Settings, FieldRangeRefusal,
    ::testing::Values(
        Refusal{{FieldRangeMode::Custom, "5", "5", {}},
                "The field range needs From below To (Field range, From 5 G, To 5 G).",
                CalcStop::InvalidNumber},
        Refusal{{FieldRangeMode::Custom, "30", "-30", {}},
                "The field range needs From below To (Field range, From 30 G, To -30 G).",
                CalcStop::InvalidNumber},
        Refusal{{FieldRangeMode::Custom, "abc", "5", {}}, "'abc' is not a valid number (Field range, From).",
                CalcStop::InvalidNumber},
        Refusal{{FieldRangeMode::Custom, "-5", "", {}}, "'' is not a valid number (Field range, To).",
                CalcStop::InvalidNumber},
        Refusal{{FieldRangeMode::Custom, "-5", "60000", {}},
                "The field range from -5 G to 60000 G is too wide to calculate: the couplings may span at most "
                "50000 G on either side of the centre.",
                CalcStop::RangeTooWide},
        Refusal{{FieldRangeMode::Observed, "-25", "25", {}},
                "The field range cannot follow the observed spectrum: no observed spectrum with a sweep is loaded.",
                CalcStop::InvalidNumber}));

TEST(FieldRange, usableSettingsAreNotRefused)
{
    EXPECT_FALSE(fieldRangeRefusal({}));
    EXPECT_FALSE(fieldRangeRefusal({FieldRangeMode::Custom, "-0.5", "1e3", {}}));
    // The limit is inclusive: 50000 G on either side passes, while 60000 G is refused above.
    EXPECT_FALSE(fieldRangeRefusal({FieldRangeMode::Custom, "-50000", "50000", {}}));
    EXPECT_FALSE(fieldRangeRefusal({FieldRangeMode::Observed, "", "", FieldSpan{-45.5, 54.5}}));
}

TEST(FieldRange, tooWideMessageHasTheWordsOfTheLatticeRefusal)
{
    // Calling stickSpectrum directly goes round the settings check, so the lattice itself has to
    // refuse.
    const StickResult sticks = stickSpectrum(makeTable({proton()}), "-60000", "60000");
    ASSERT_TRUE(sticks.rangeTooWide);
    EXPECT_EQ(*sticks.error, rangeTooWideMessage("-60000", "60000"));
}
