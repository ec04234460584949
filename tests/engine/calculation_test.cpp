/*
 * Checks the calculation from coupling table to spectrum, stage by stage and as the whole command.
 * rangePass cleans the table and derives the field range as two texts, stickSpectrum splits a line
 * of intensity 100 through the rows within that range, and lineShape draws derivative lines at the
 * sticks and scales the largest value to 100. Calculator holds the last result, so several tests
 * call it repeatedly to see what survives a stop. Expected values are worked out by hand or
 * recomputed plainly inside the test.
 */
#include "engine/calculation.h"
#include "engine/difgau.h"
#include "engine/numtext.h"
#include "tests/support/tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

using namespace velmora;
using velmora::testing::makeTable;
using velmora::testing::nitrogen;
using velmora::testing::proton;
using velmora::testing::Row;
using velmora::testing::unfilled;

namespace {

struct Range {
    std::string min, max;
};

// rangePass edits the table it is given, so the table is taken by value and the caller's stays
// whole.
Range rangeOf(CouplingTable t, const std::string& scale = "1.5")
{
    const RangePassResult r = rangePass(t, scale);
    return {r.gauss_min.value_or("unchanged"), r.gauss_max.value_or("unchanged")};
}

StickResult sticksOf(const CouplingTable& t)
{
    CouplingTable copy = t;
    const RangePassResult r = rangePass(copy, "1.5");
    // A range exists only when the table has a usable row and readable cells, so callers must pass
    // such a table.
    return stickSpectrum(copy, *r.gauss_min, *r.gauss_max);
}

}  // namespace

struct RangeCase {
    std::vector<Row> rows;
    std::string scale, min, max;
};
class RangePassTest : public ::testing::TestWithParam<RangeCase> {};
TEST_P(RangePassTest, fieldRangeIsSymmetricAndRoundedHalfToEven)
{
    const RangeCase& c = GetParam();
    const Range r = rangeOf(makeTable(c.rows), c.scale);
    EXPECT_EQ(r.min, c.min);
    EXPECT_EQ(r.max, c.max);
}
// The half width is the sum of count * 2I / 2 * coupling over the rows, times the scale, rounded
// half to even, plus 1. One proton of 10 G gives 5 * 1.5 = 7.5, rounded to 8, so 9. Two protons of
// 10 G and a nitrogen of 5 G give 10 + 5 = 15 at scale 1, so 16. With zero couplings the added 1
// still leaves a range from -1 to 1.
INSTANTIATE_TEST_SUITE_P(Tables, RangePassTest,
                         ::testing::Values(RangeCase{{proton()}, "1.5", "-9", "9"},  // 7.5 rounds to 8
                                           RangeCase{{nitrogen()}, "1.5", "-16", "16"},
                                           RangeCase{{proton("14")}, "1.5", "-11", "11"},  // 10.5 rounds to 10, not 11
                                           RangeCase{{proton("0"), nitrogen("0")}, "1.5", "-1", "1"},
                                           RangeCase{{proton("10", "2"), nitrogen("5")}, "1", "-16", "16"},
                                           RangeCase{{proton("15.3"), Row{"", "", "0", "", ""}}, "1.5", "-12", "12"}));

TEST(RangePass, purgesUnfilledRowsAndCountsUsableOnes)
{
    CouplingTable t = makeTable({unfilled(), proton(), unfilled(), nitrogen()});
    const RangePassResult r = rangePass(t, "1.5");
    EXPECT_EQ(r.ncheck, 2);
    ASSERT_EQ(t.rowCount(), 3);
    EXPECT_EQ(t.cell(ColNucleus, 1), "1H (I=1/2)");
    EXPECT_EQ(t.cell(ColNucleus, 2), "14N (I=1)");
    EXPECT_EQ(t.cell(ColRow, 1), "1");
    EXPECT_EQ(t.cell(ColRow, 2), "2");
    // The second unfilled row began as row 3 and had moved up to 2 once row 1 was gone, so the
    // purge works from the top down.
    EXPECT_EQ(t.row_selected, 2);  // the last row it deleted
}

TEST(RangePass, onlyUnfilledOrZeroCountRowsLeaveTheRangeAlone)
{
    CouplingTable t = makeTable({unfilled()});
    RangePassResult r = rangePass(t, "1.5");
    EXPECT_EQ(r.ncheck, 0);
    EXPECT_EQ(t.rowCount(), 1);
    EXPECT_FALSE(r.gauss_min);

    // A count of 0 takes the row out of use, so its blank cells are no error; with a count of 2,
    // as in the next test, they stop the pass.
    CouplingTable zero = makeTable({Row{"", "", "0", "", ""}});
    r = rangePass(zero, "1.5");
    EXPECT_EQ(r.ncheck, 0);
    EXPECT_EQ(zero.rowCount(), 2);  // neither deleted nor counted
}

TEST(RangePass, cellThatIsNotANumberStopsWithItsTextAndRow)
{
    CouplingTable t = makeTable({proton(), Row{"", "", "2", "", ""}});
    const RangePassResult r = rangePass(t, "1.5");
    ASSERT_TRUE(r.error);
    EXPECT_NE(r.error->find("row 2"), std::string::npos) << *r.error;
    // The range stays unset although the valid proton row came first.
    EXPECT_FALSE(r.gauss_min);
}

struct Stick {
    double field, intensity;
};
struct StickCase {
    std::vector<Row> rows;
    std::vector<Stick> lines;
};
class StickSpectrumTest : public ::testing::TestWithParam<StickCase> {};
TEST_P(StickSpectrumTest, linesSitWhereTheSplittingPutsThem)
{
    const StickResult s = sticksOf(makeTable(GetParam().rows));
    ASSERT_FALSE(s.error);
    EXPECT_TRUE(s.messages.empty());
    ASSERT_EQ(s.sticks.npeaks(), static_cast<int>(GetParam().lines.size()));
    for (std::size_t k = 0; k < GetParam().lines.size(); ++k) {
        EXPECT_DOUBLE_EQ(s.sticks.lines[k].field, GetParam().lines[k].field) << k;
        EXPECT_NEAR(s.sticks.lines[k].intensity, GetParam().lines[k].intensity, 1e-12) << k;
    }
}
// Each row splits the lines left by the rows before it. The proton gives 50 at -5 and 5; a
// nitrogen of 5 G turns each into three of 16.67, and the two that meet at 0 add up to 33.33. At
// 33.8 % abundance 16.9 goes to either side and 66.2 stays in the middle.
INSTANTIATE_TEST_SUITE_P(
    Tables, StickSpectrumTest,
    ::testing::Values(StickCase{{proton()}, {{-5, 50}, {5, 50}}},
                      StickCase{{proton("10", "2")}, {{-10, 25}, {0, 50}, {10, 25}}},
                      StickCase{{nitrogen()}, {{-10, 100.0 / 3}, {0, 100.0 / 3}, {10, 100.0 / 3}}},
                      StickCase{{proton(), Row{"14N (I=1)", "2", "1", "5"}},
                                {{-10, 100.0 / 6}, {-5, 100.0 / 6}, {0, 100.0 / 3}, {5, 100.0 / 6}, {10, 100.0 / 6}}},
                      StickCase{{Row{"195Pt (I=1/2)", "1", "1", "10", "33.8"}}, {{-5, 16.9}, {0, 66.2}, {5, 16.9}}},
                      StickCase{{proton("0")}, {{0, 100}}},
                      StickCase{{proton(), Row{"1H (I=1/2)", "1", "0", "3"}}, {{-5, 50}, {5, 50}}}));

// A position beyond the field range is lost and reported, on the lattice and off it alike: every
// position of a line before its first placed one once, those after it silently.
struct LostCase {
    const char* name;
    Row row;
    std::size_t messages;
    int lines;
};
void PrintTo(const LostCase& c, std::ostream* os)
{
    *os << c.name;
}
class LostPositions : public ::testing::TestWithParam<LostCase> {};
TEST_P(LostPositions, areReportedBeforeTheFirstPlacedOneOnly)
{
    CouplingTable t = makeTable({GetParam().row});
    // The range is given here instead of derived, since rangePass would make it wide enough for
    // these rows. A proton of 10 G needs -5 and 5, both outside.
    const StickResult s = stickSpectrum(t, "-4", "4");
    ASSERT_FALSE(s.error) << *s.error;
    EXPECT_EQ(s.messages.size(), GetParam().messages);
    EXPECT_EQ(s.peakNotFound, static_cast<std::int64_t>(GetParam().messages));
    for (const std::string& m : s.messages)
        EXPECT_EQ(m, kPeakNotFoundMessage);
    EXPECT_EQ(s.sticks.npeaks(), GetParam().lines);
}
INSTANTIATE_TEST_SUITE_P(Rows, LostPositions,
                         ::testing::Values(LostCase{"protonBothPositions", proton("10"), 2, 0},
                                           LostCase{"protonOffTheLatticeBothPositions", proton("10.0001"), 2, 0},
                                           // j = 0 fails and is reported, j = 1 lands, j = 2 fails silently.
                                           LostCase{"nitrogenOuterPositions", nitrogen("5"), 1, 1},
                                           LostCase{"nitrogenOffTheLatticeOuterPositions", nitrogen("5.0001"), 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Couplings with more decimals than the lattice holds keep every line, at its own field: the sum
// of m_I a_I, with the intensities of the lattice split.
struct OffLatticeCase {
    const char* name;
    std::vector<Row> rows;
    std::vector<Stick> lines;
};
void PrintTo(const OffLatticeCase& c, std::ostream* os)
{
    *os << c.name;
}
class OffLatticeStickTest : public ::testing::TestWithParam<OffLatticeCase> {};
TEST_P(OffLatticeStickTest, keepsEveryLineAtItsOwnField)
{
    const StickResult s = sticksOf(makeTable(GetParam().rows));
    ASSERT_FALSE(s.error) << *s.error;
    EXPECT_TRUE(s.messages.empty());
    ASSERT_EQ(s.sticks.npeaks(), static_cast<int>(GetParam().lines.size()));
    for (std::size_t k = 0; k < GetParam().lines.size(); ++k) {
        // A field rounded to the lattice would fail by a wide margin: -5.00005 taken as -5 is off
        // by 0.00005 G.
        EXPECT_NEAR(s.sticks.lines[k].field, GetParam().lines[k].field, 1e-12) << k;
        EXPECT_NEAR(s.sticks.lines[k].intensity, GetParam().lines[k].intensity, 1e-12) << k;
    }
}
// In the case of rows that meet, the two equal protons give -3.0001, 0 and 3.0001 with 25, 50 and
// 25. The third, of 10 G, halves these and moves them by 5 either way, which gives -8.0001, -5 and
// -1.9999 and their mirror images.
INSTANTIATE_TEST_SUITE_P(
    Tables, OffLatticeStickTest,
    ::testing::Values(
        OffLatticeCase{"proton", {proton("10.0001")}, {{-5.00005, 50}, {5.00005, 50}}},
        OffLatticeCase{
            "nitrogenOf43MHz", {nitrogen("15.593")}, {{-15.593, 100.0 / 3}, {0, 100.0 / 3}, {15.593, 100.0 / 3}}},
        // A single-precision value as a program would hand it on: 15.593 rounded to float.
        OffLatticeCase{"nitrogenOfAFloat",
                       {nitrogen("15.593000411987305")},
                       {{-15.593000411987305, 100.0 / 3}, {0, 100.0 / 3}, {15.593000411987305, 100.0 / 3}}},
        // 5.125 G: a half coupling of 2.5625 G is off the lattice for a proton.
        OffLatticeCase{"protonsOfFiveAndAnEighth", {proton("5.125", "2")}, {{-5.125, 25}, {0, 50}, {5.125, 25}}},
        // Equal couplings in two rows meet; the one on the lattice splits alike.
        OffLatticeCase{"rowsThatMeet",
                       {proton("3.0001"), proton("3.0001"), proton("10")},
                       {{-8.0001, 12.5}, {-5, 25}, {-1.9999, 12.5}, {1.9999, 12.5}, {5, 25}, {8.0001, 12.5}}},
        OffLatticeCase{"partialAbundance",
                       {Row{"13C (I=1/2)", "1", "1", "7.0001", "20"}},
                       {{-3.50005, 10}, {0, 80}, {3.50005, 10}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StickSpectrum, hugeRangeIsRefusedBeforeAnythingIsAllocated)
{
    Calculator calc;
    CouplingTable ok = makeTable({proton()});
    ASSERT_TRUE(calc.calculate(ok, {}).drawn);
    const Spectrum before = calc.spectrum();

    CouplingTable huge = makeTable({proton("1000000000")});
    const CalcOutcome out = calc.calculate(huge, {});
    EXPECT_FALSE(out.drawn);
    ASSERT_EQ(out.messages.size(), 1u);
    // Half the coupling times 1.5, plus 1, is 750000001, so the message names the lower end of the
    // refused range.
    EXPECT_NE(out.messages[0].find("-750000001"), std::string::npos) << out.messages[0];
    EXPECT_EQ(calc.spectrum().y_sum, before.y_sum);
}

TEST(LineShape, singleCentredLineRunsFromPlusToMinusHundred)
{
    Calculator calc;
    // With no splitting the line sits at 0 and the range is -1 to 1. A Gaussian derivative has its
    // extremes one sigma from the centre, so with a sigma of 1 they fall on the first and last
    // points.
    CouplingTable t = makeTable({proton("0")});
    ASSERT_TRUE(calc.calculate(t, {}).drawn);
    const Spectrum& s = calc.spectrum();
    // This counts intervals, not samples: the indices run from 0 to 2000.
    ASSERT_EQ(s.no_points(), 2000);
    EXPECT_EQ(s.x_real[1], -1 + 1.0 / 1000);
    EXPECT_EQ(s.y_sum[0], 100);
    EXPECT_EQ(s.y_sum[1000], 0);
    EXPECT_EQ(s.y_sum[2000], -100);
    EXPECT_EQ(s.dxmin, -1);
    EXPECT_EQ(s.dxmax, 1);
    EXPECT_EQ(s.dymin, -100);
    EXPECT_EQ(s.dymax, 100);
}

TEST(LineShape, protonDoubletIsAntisymmetricWithItsExtremesAtTheLineMinusSigma)
{
    Calculator calc;
    CouplingTable t = makeTable({proton()});
    ASSERT_TRUE(calc.calculate(t, {}).drawn);
    const Spectrum& s = calc.spectrum();
    for (int i = 0; i <= 2000; ++i)
        EXPECT_NEAR(s.y_sum[2000 - i], -s.y_sum[i], 2e-12) << i;
    // 18 G over 2000 steps is 0.009 G a step, so index 333 lies at -9 + 2.997 = -6.003. That is
    // the sample nearest to -6, one sigma below the line at -5; 1667 is its mirror image.
    EXPECT_EQ(s.y_sum[333], 100);
    EXPECT_EQ(s.y_sum[1667], -100);
    EXPECT_NEAR(s.x_real[333], -6.003, 1e-12);
    // Every value sits on the 1e-12 grid.
    for (double y : s.y_sum)
        EXPECT_EQ(y, roundToDecimals(y, 12));
}

TEST(LineShape, broadComponentOnThenOffRestoresTheSpectrumExactly)
{
    Calculator calc;
    CouplingTable t = makeTable({proton()});
    calc.calculate(t, {});
    const std::vector<double> plain = calc.spectrum().y_sum;
    CalcSettings broad;
    broad.broad = true;
    calc.calculate(t, broad);
    EXPECT_NE(calc.spectrum().y_sum, plain);
    // The same calculator runs a third time; exact equality shows that the broad term leaves
    // nothing behind in it.
    calc.calculate(t, {});
    EXPECT_EQ(calc.spectrum().y_sum, plain);
}

TEST(LineShape, largestSampledValueIsHundredForEveryPointCount)
{
    Calculator calc;
    CouplingTable t = makeTable({proton("4.9", "4"), proton("1.83", "4")});
    // The scale comes from the largest sample, not from the true peak, so the maximum is exactly
    // 100 even on a coarse grid that misses the peak.
    for (int n : {100, 777, 2000, 10000}) {
        CalcSettings s;
        s.no_points = n;
        ASSERT_TRUE(calc.calculate(t, s).drawn);
        EXPECT_EQ(*std::max_element(calc.spectrum().y_sum.begin(), calc.spectrum().y_sum.end()), 100) << n;
    }
}

TEST(Calculator, noUsableRowSaysSoAndKeepsThePreviousSpectrum)
{
    Calculator calc;
    CouplingTable empty;
    CalcOutcome out = calc.calculate(empty, {});
    EXPECT_EQ(out.messages, std::vector<std::string>{kNoCouplingMessage});
    EXPECT_FALSE(out.drawn);
    EXPECT_FALSE(calc.hasSpectrum());
}

TEST(Calculator, everyLineGoneMeansNothingToNormaliseAndNothingToSave)
{
    Calculator calc;
    CouplingTable good = makeTable({proton()});
    calc.calculate(good, {});
    ASSERT_TRUE(calc.hasSpectrum());

    // A negative 2I splits a line into no position at all.
    CouplingTable bad = makeTable({Row{"X", "-1", "1", "-10"}});
    const CalcOutcome out = calc.calculate(bad, {});
    ASSERT_EQ(out.messages.size(), 1u);
    EXPECT_NE(out.messages[0].find("Nothing to normalise"), std::string::npos);
    EXPECT_FALSE(out.drawn);
    // Unlike a refused range or width, this stop discards the earlier spectrum.
    EXPECT_FALSE(calc.hasSpectrum());
    EXPECT_EQ(out.gauss_min, "-9");
}

// Independent check of the splitting: the stick spectrum of any table whose couplings have at
// most two decimals is the convolution of every nucleus' projection pattern, computed here on
// integer multiples of 0.005 G.
TEST(StickSpectrum, equalsTheClosedFormExpansionForRandomTables)
{
    // With a fixed seed the same tables come up on each run, so a failing trial number can be
    // looked up again.
    std::mt19937 rng(20261215);
    const int spins[] = {1, 2, 5};
    const char* abundances[] = {"100", "33.8", "100", "4.7"};
    for (int trial = 0; trial < 60; ++trial) {
        std::vector<Row> rows;
        // Keys are integer positions in units of 0.005 G, so lines that coincide merge without a
        // tolerance; the values are intensities.
        std::map<long long, long double> expected{{0, 100}};
        const int nrows = 1 + static_cast<int>(rng() % 3);
        for (int r = 0; r < nrows; ++r) {
            const int D = spins[rng() % 3];
            const int count = static_cast<int>(rng() % 4);
            const int hundredths = static_cast<int>(rng() % 2000);
            const char* ab = abundances[rng() % 4];
            rows.push_back(Row{"X", std::to_string(D), std::to_string(count), formatGeneral(hundredths / 100.0L), ab});
            const long double share = static_cast<long double>(*parseReal(ab)) / 100;
            for (int nucleus = 0; nucleus < count; ++nucleus) {
                std::map<long long, long double> next;
                for (auto [pos, inten] : expected) {
                    // The projection m is (2j - D) / 2, so m times the coupling is hundredths *
                    // (2j - D) units. For 10 G and D = 1 that is -1000 and 1000, or -5 and 5 G.
                    for (int j = 0; j <= D; ++j)
                        next[pos + static_cast<long long>(hundredths) * (2 * j - D)] += inten * share / (D + 1);
                    // Nuclei of other isotopes leave the line where it is: at 33.8 % a share of
                    // 0.662 stays. At 100 % no entry may be made, since a line of zero intensity
                    // would upset the count compared below.
                    if (share != 1)
                        next[pos] += (1 - share) * inten;
                }
                expected = std::move(next);
            }
        }
        CouplingTable t = makeTable(rows);
        CouplingTable copy = t;
        // When each row drew a count of 0 there is no range, and sticksOf needs one.
        if (rangePass(copy, "1.5").ncheck == 0)
            continue;
        const StickResult s = sticksOf(t);
        ASSERT_FALSE(s.error);
        ASSERT_TRUE(s.messages.empty()) << "trial " << trial;
        ASSERT_EQ(s.sticks.lines.size(), expected.size()) << "trial " << trial;
        std::size_t k = 0;
        // A std::map runs in ascending key order, and the sticks are expected in ascending field
        // order, so the two can be compared pairwise.
        for (auto [pos, inten] : expected) {
            EXPECT_NEAR(s.sticks.lines[k].field, pos * 0.005L, 1e-9) << "trial " << trial;
            EXPECT_NEAR(s.sticks.lines[k].intensity, inten, 1e-9) << "trial " << trial;
            ++k;
        }
    }
}

// The synthesis skips points where a line's term is exactly zero, evaluates the exponential
// its own way and splits the points between threads; none of that may change a single bit
// against the plain sum of every line at every point.
TEST(LineShape, equalsThePlainSumOverEveryLineAndPoint)
{
    CouplingTable t = makeTable({proton("4.90", "4"), proton("1.83", "4")});
    CouplingTable copy = t;
    const RangePassResult range = rangePass(copy, "1.5");
    const StickResult sticks = stickSpectrum(copy, *range.gauss_min, *range.gauss_max);
    CalcSettings s;
    s.sigma = "0.1";
    s.no_points = 3000;
    s.broad = true;
    s.sigma2 = "5";
    s.yFactor = "7";
    const LineShapeResult fast = lineShape(sticks.sticks, *range.gauss_min, *range.gauss_max, s);
    ASSERT_TRUE(fast.spectrum);

    const double gmin = *parseReal(*range.gauss_min);
    // The results are compared bit for bit below, so the places where long double is rounded to
    // double matter, here and in the loops that follow.
    const double x_range = static_cast<double>(static_cast<long double>(*parseReal(*range.gauss_max)) - gmin);
    std::vector<double> x(3001), y(3001, 0.0);
    for (int i = 0; i <= 3000; ++i)
        x[i] = static_cast<double>(gmin + static_cast<long double>(i) * x_range / 3000);
    // Floating-point sums depend on their order: the lines are added in stick order and the broad
    // term comes last.
    for (const StickLine& line : sticks.sticks.lines)
        for (int i = 0; i <= 3000; ++i)
            y[i] =
                static_cast<double>(y[i] + static_cast<long double>(dif_gau(0.1, x[i], line.field)) * line.intensity);
    for (int i = 0; i <= 3000; ++i)
        y[i] = static_cast<double>(y[i] + 7.0L * dif_gau(5, x[i], 0));
    double dymax = -1e10;
    for (double v : y)
        dymax = std::max(dymax, v);
    for (double& v : y)
        v = roundToDecimals(static_cast<double>(static_cast<long double>(v) * 100 / dymax), 12);

    EXPECT_EQ(fast.spectrum->x_real, x);
    EXPECT_EQ(fast.spectrum->y_sum, y);
}

// Line shapes through the whole command.

TEST(CalculateLineShape, refusedWidthStopsBeforeTheSticksAndKeepsThePreviousSpectrum)
{
    CouplingTable t = makeTable({nitrogen("15.3")});
    Calculator calc;
    ASSERT_TRUE(calc.calculate(t, {}).drawn);
    const Spectrum before = calc.spectrum();

    CalcSettings s;
    // The first number of the width variation is the table row it follows, here the nitrogen in
    // row 1, whose m = -1 lines the refusal names.
    s.lineShape = {LineShape::Lorentzian, 0.1, {1, 0.2, 0}};
    const CalcOutcome out = calc.calculate(t, s);
    EXPECT_EQ(out.stop, CalcStop::LineShapeRefused);
    EXPECT_FALSE(out.drawn);
    ASSERT_EQ(out.messages.size(), 1u);
    EXPECT_EQ(out.messages[0].rfind("Width variation: the lines of row 1 with m = -1", 0), 0u) << out.messages[0];
    // The range pass has run: the range texts are handed on as after any stop past it.
    EXPECT_EQ(out.gauss_min, "-24");
    EXPECT_EQ(calc.spectrum().y_sum, before.y_sum);
    // The shape on record belongs to the spectrum still held, not to the one just refused.
    EXPECT_EQ(calc.lineShapeUsed(), LineShapeSettings{});
    EXPECT_TRUE(calc.hasSpectrum());
}

// Gamma and a width variation have no part in Gaussian lines, even values that Lorentzian
// lines would refuse.
TEST(CalculateLineShape, gaussianIgnoresGammaAndWidthVariation)
{
    CouplingTable t = makeTable({nitrogen("15.3"), proton("2.2", "2")});
    Calculator plain, ignored;
    CalcSettings s;
    ASSERT_TRUE(plain.calculate(t, s).drawn);
    // Gamma is negative and the table has no row 9; neither may stop the calculation while the
    // shape is Gaussian.
    s.lineShape = {LineShape::Gaussian, -1, {9, 1e6, -1e6}};
    ASSERT_TRUE(ignored.calculate(t, s).drawn);
    EXPECT_EQ(ignored.spectrum().y_sum, plain.spectrum().y_sum);
}

// Lines that differ only in the followed row's m are broadened apart, but the stick spectrum
// shown and counted stays the one of the lattice; the broad component stays Gaussian.
TEST(CalculateLineShape, widthVariationKeepsTheStickSpectrumAndTheBroadComponent)
{
    // Equal couplings put lines with different m of row 2 on the same field; three combinations
    // meet at 0. They may differ in width in the Voigt sum, yet the sticks must still show them as
    // one line.
    CouplingTable t = makeTable({nitrogen("10"), nitrogen("10")});
    Calculator gaussian, voigt, voigtBroad;
    ASSERT_TRUE(gaussian.calculate(t, {}).drawn);
    CalcSettings s;
    s.sigma = "0.5";
    s.lineShape = {LineShape::Voigt, 0.2, {2, 0.05, 0.02}};
    ASSERT_TRUE(voigt.calculate(t, s).drawn);
    ASSERT_EQ(voigt.sticks().npeaks(), gaussian.sticks().npeaks());
    for (int k = 0; k < gaussian.sticks().npeaks(); ++k) {
        EXPECT_EQ(voigt.sticks().lines[k].field, gaussian.sticks().lines[k].field);
        EXPECT_NEAR(voigt.sticks().lines[k].intensity, gaussian.sticks().lines[k].intensity, 1e-12);
    }
    EXPECT_EQ(voigt.lineShapeUsed(), s.lineShape);

    // With a very broad, weak component the Voigt lines change only by that Gaussian term.
    s.broad = true;
    s.sigma2 = "100";
    s.yFactor = "1";
    ASSERT_TRUE(voigtBroad.calculate(t, s).drawn);
    EXPECT_NE(voigtBroad.spectrum().y_sum, voigt.spectrum().y_sum);
    double largest = 0;
    for (std::size_t i = 0; i < voigt.spectrum().y_sum.size(); ++i)
        largest = std::max(largest, std::fabs(voigtBroad.spectrum().y_sum[i] - voigt.spectrum().y_sum[i]));
    // On a scale where the largest value is 100, the weak term may move a sample by less than
    // 0.05, while the inequality above makes sure that it was added at all.
    EXPECT_LT(largest, 0.05);
}
