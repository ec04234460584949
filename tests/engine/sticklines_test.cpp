/*
 * Splits a table twice, once into plain stick lines and once into lines that also carry the
 * projection m of one followed row, and requires both to describe the same spectrum. Merging the
 * projected lines by field must give back the plain ones, whichever row is followed. Hand-worked
 * tables then fix the projections themselves, their limits for a row, and the errors, which must
 * match those of the plain calculation. Rows are counted from 1, and following row 0 means
 * following none.
 */
#include "engine/calculation.h"
#include "engine/sticklines.h"
#include "tests/support/tables.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace velmora;
using velmora::testing::makeTable;
using velmora::testing::nitrogen;
using velmora::testing::proton;
using velmora::testing::Row;

namespace {

// Stricter than ==, which takes 0.0 and -0.0 as equal.
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

struct Split {
    StickResult plain;
    ProjectedStickResult projected;
};

// rangePass may change the table, so it works on a copy and both calculations then see the same
// rows and range. The table needs a usable range, as its ends are read unchecked.
Split splitBoth(const CouplingTable& t, int row)
{
    CouplingTable copy = t;
    const RangePassResult r = rangePass(copy, "1.5");
    return {stickSpectrum(copy, *r.gauss_min, *r.gauss_max),
            projectedStickSpectrum(copy, *r.gauss_min, *r.gauss_max, row)};
}

}  // namespace

struct SplitCase {
    const char* name;
    std::vector<Row> rows;
};
// GoogleTest finds this function through the type's namespace, so both have to stay in the same
// one for failures to show the case's name.
void PrintTo(const SplitCase& c, std::ostream* os)
{
    *os << c.name;
}
class ProjectedSticksTest : public ::testing::TestWithParam<SplitCase> {};

// Followed or not, the lines added up by field are the stick spectrum; followed by no row they
// are it bit for bit, messages included.
TEST_P(ProjectedSticksTest, mergedByFieldTheyAreTheStickSpectrum)
{
    const CouplingTable table = makeTable(GetParam().rows);
    for (int row = 0; row < table.rowCount(); ++row) {
        SCOPED_TRACE("followed row " + std::to_string(row));
        const Split s = splitBoth(table, row);
        ASSERT_FALSE(s.plain.error);
        ASSERT_FALSE(s.projected.error);
        EXPECT_EQ(s.projected.messages, s.plain.messages);
        const StickSpectrum merged = mergedByField(s.projected.sticks);
        EXPECT_EQ(merged.gaussMin, s.plain.sticks.gaussMin);
        EXPECT_EQ(merged.n, s.plain.sticks.n);
        ASSERT_EQ(merged.lines.size(), s.plain.sticks.lines.size());
        for (std::size_t k = 0; k < merged.lines.size(); ++k) {
            EXPECT_TRUE(sameBits(merged.lines[k].field, s.plain.sticks.lines[k].field)) << k;
            // Following no row adds the intensities in the same order, so even the last bit must
            // agree. Following a row keeps lines apart by projection and adds them up only in the
            // merge; that other order can round differently, hence the small tolerance.
            if (row == 0)
                EXPECT_TRUE(sameBits(merged.lines[k].intensity, s.plain.sticks.lines[k].intensity)) << k;
            else
                EXPECT_NEAR(merged.lines[k].intensity, s.plain.sticks.lines[k].intensity, 1e-12) << k;
        }
        // With no row followed nothing is held apart: there are as many lines as in the plain
        // spectrum, and m stays 0.
        if (row == 0) {
            EXPECT_EQ(s.projected.sticks.lines.size(), s.plain.sticks.lines.size());
            for (const ProjectedLine& l : s.projected.sticks.lines)
                EXPECT_EQ(l.m, 0.0);
        }
    }
}
INSTANTIATE_TEST_SUITE_P(
    Tables, ProjectedSticksTest,
    ::testing::Values(SplitCase{"proton", {proton()}},
                      SplitCase{"naphthalene", {proton("4.90", "4"), proton("1.83", "4")}},
                      SplitCase{"coinciding", {proton("10"), proton("5", "2"), nitrogen("2.5")}},
                      SplitCase{"partialAbundance", {Row{"13C", "1", "2", "7.5", "33.8"}, nitrogen("3")}},
                      SplitCase{"zeroCoupling", {proton("0", "3"), nitrogen("4.4")}},
                      SplitCase{"offLattice", {proton("10.0001"), nitrogen("6")}},
                      // Lines of three projections meet at one point, then lose positions there.
                      SplitCase{"lostWhereProjectionsMeet",
                                {nitrogen("10"), proton("10", "2"), Row{"13C", "1", "1", "3.0001", "50"}}},
                      SplitCase{"zeroCountRow", {proton("3"), Row{"1H (I=1/2)", "1", "0", "9"}, nitrogen("12.1", "2")}},
                      SplitCase{"largeTable",
                                {nitrogen("15.0"), nitrogen("3.10", "2"), proton("2.55", "4"), proton("1.35", "4"),
                                 proton("0.45", "6"), proton("0.17")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProjectedSticks, nitrogenTripletCarriesItsProjections)
{
    const Split s = splitBoth(makeTable({nitrogen("10")}), 1);
    const auto& lines = s.projected.sticks.lines;
    ASSERT_EQ(lines.size(), 3u);
    // B = B0 - a m_I: m = +1 is the low-field line.
    const double fields[] = {-10, 0, 10}, ms[] = {1, 0, -1};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_DOUBLE_EQ(lines[k].field, fields[k]);
        EXPECT_EQ(lines[k].m, ms[k]);
        EXPECT_NEAR(lines[k].intensity, 100.0 / 3, 1e-12);
    }
}

// Row 1 splits by 10 G, row 2 by 5 G twice: the centre is reached from m = +1/2 (low field)
// and from m = -1/2 of row 1, and these two lines stay apart.
TEST(ProjectedSticks, linesThatDifferOnlyInProjectionAreNotMerged)
{
    // Each projection of row 1 holds 50, which the two protons of row 2 split 1:2:1 into 12.5, 25
    // and 12.5. Merged, the two centre lines would be one of 25.
    const Split s = splitBoth(makeTable({proton("10"), proton("5", "2")}), 1);
    std::vector<std::tuple<double, double, double>> got;
    for (const ProjectedLine& l : s.projected.sticks.lines)
        got.emplace_back(l.field, l.m, l.intensity);
    const std::vector<std::tuple<double, double, double>> want{{-10, 0.5, 12.5}, {-5, 0.5, 25},  {0, -0.5, 12.5},
                                                               {0, 0.5, 12.5},   {5, -0.5, 25}, {10, -0.5, 12.5}};
    // Exact comparison works because these values are binary fractions that a double holds without
    // rounding.
    EXPECT_EQ(got, want);
}

TEST(ProjectedSticks, unsplitShareOfNonMagneticIsotopeKeepsItsProjection)
{
    // At 20% abundance the doublet shares 20 between m = +1/2 and -1/2, while the other 80 stays
    // unsplit at the centre with m = 0.
    const Split s = splitBoth(makeTable({Row{"13C", "1", "1", "10", "20"}}), 1);
    std::vector<std::tuple<double, double>> got;
    for (const ProjectedLine& l : s.projected.sticks.lines)
        got.emplace_back(l.field, l.m);
    EXPECT_EQ(got, (std::vector<std::tuple<double, double>>{{-5, 0.5}, {0, 0}, {5, -0.5}}));
    EXPECT_NEAR(s.projected.sticks.lines[1].intensity, 80, 1e-12);
}

struct LimitCase {
    Row row;
    std::vector<double> limits;
};
void PrintTo(const LimitCase& c, std::ostream* os)
{
    *os << c.row.count << " x 2I=" << c.row.spin2 << " at " << c.row.abundance << "%";
}
class ProjectionLimitsTest : public ::testing::TestWithParam<LimitCase> {};
TEST_P(ProjectionLimitsTest, spanEveryProjectionALineCanHave)
{
    EXPECT_EQ(projectionLimits(makeTable({GetParam().row}), 1), GetParam().limits);
}
// At partial abundance some nuclei of a row are not magnetic. Three spin-1/2 nuclei reach 1.5 in
// half-integer steps, but two magnetic ones give the integers -1, 0 and 1, which need a second
// limit. For spin 1 all values are integers, so the one limit 2 covers them. A count of 0 leaves
// only m = 0, and an unreadable spin gives no limits.
INSTANTIATE_TEST_SUITE_P(Rows, ProjectionLimitsTest,
                         ::testing::Values(LimitCase{proton(), {0.5}}, LimitCase{proton("2", "3"), {1.5}},
                                           LimitCase{nitrogen("2", "2"), {2}},
                                           LimitCase{Row{"13C", "1", "3", "5", "1.1"},
                                                     {1.5, 1}},  // 2 magnetic nuclei give integers
                                           LimitCase{Row{"2H", "2", "2", "5", "0.015"}, {2}},
                                           LimitCase{Row{"1H (I=1/2)", "1", "0", "5"}, {0}},
                                           LimitCase{Row{"1H (I=1/2)", "x", "1", "5"}, {}}));

TEST(ProjectionLimits, rowOutsideTheTableHasNone)
{
    const CouplingTable t = makeTable({proton()});
    // The table has the single row 1, so 0 and 2 lie just outside on either side.
    EXPECT_TRUE(projectionLimits(t, 0).empty());
    EXPECT_TRUE(projectionLimits(t, 2).empty());
}

TEST(ProjectedSticks, refusesWhatTheStickSpectrumRefusesInTheSameWords)
{
    struct Refused {
        std::vector<Row> rows;
        std::string gaussMin, gaussMax;
    };
    // The cases spoil in turn the count, the spin, the abundance and the upper range end; the last
    // one asks for a range of 120000 G.
    for (const Refused& c : {Refused{{Row{"1H (I=1/2)", "1", "x", "5"}}, "-9", "9"},
                             Refused{{Row{"1H (I=1/2)", "a", "1", "5"}}, "-9", "9"},
                             Refused{{Row{"1H (I=1/2)", "1", "1", "5", "most"}}, "-9", "9"},
                             Refused{{proton()}, "-9", "nine"}, Refused{{proton()}, "-60000", "60000"}}) {
        const CouplingTable t = makeTable(c.rows);
        const StickResult plain = stickSpectrum(t, c.gaussMin, c.gaussMax);
        const ProjectedStickResult projected = projectedStickSpectrum(t, c.gaussMin, c.gaussMax, 1);
        // This has to come first: if neither calculation refused, two empty errors would compare
        // equal and the test would pass without checking anything.
        ASSERT_TRUE(plain.error);
        EXPECT_EQ(projected.error, plain.error);
        EXPECT_EQ(projected.rangeTooWide, plain.rangeTooWide);
    }
}
