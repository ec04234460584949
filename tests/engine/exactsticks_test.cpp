/*
 * Tests the exact stick spectrum, whose line fields are measured from the centre field and whose
 * intensities add up to 1. Small tables are checked against known line positions and shares, and a
 * very high frequency is used to compare the exact lines with the independent lattice calculation.
 * Further tests cover rows that take no part, unknown labels, refused input and the variant that
 * follows one row's projection. Tables pass either straight to the list function or through
 * exactRows first, when a test needs the rows themselves.
 */
#include "engine/exactsticks.h"

#include "engine/calculation.h"
#include "engine/resonance.h"
#include "tests/support/tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

using namespace velmora;
using velmora::testing::makeTable;
using velmora::testing::nitrogen;
using velmora::testing::proton;
using velmora::testing::Row;

namespace {

// With this g and frequency the centre field is about 3390 G, which sets the size of the
// second-order shifts expected below.
constexpr long double kG = 2.0023L;
constexpr long double kNu = 9.5L;

double total(const std::vector<StickLine>& lines)
{
    return std::accumulate(lines.begin(), lines.end(), 0.0,
                           [](double s, const StickLine& l) { return s + l.intensity; });
}

TEST(ExactSticks, twoNitrogensSplitTheCentreLineIntoThree)
{
    const ExactStickList list = exactStickList(makeTable({nitrogen("9", "2")}), kG, kNu);
    ASSERT_FALSE(list.error);
    std::vector<StickLine> centre;
    // Only the M_F = 0 lines lie within 1 G of the centre; the others sit near multiples of the 9
    // G coupling.
    for (const StickLine& l : list.lines)
        if (std::fabs(l.field) < 1)
            centre.push_back(l);
    ASSERT_EQ(centre.size(), 3u);
    // To second order an M_F = 0 line shifts by -A^2 F(F+1) / (2 B0). Here 81 / 6780 is about
    // 0.012 G, giving -0.072 for F = 2, -0.024 for F = 1 and 0 for F = 0. Indexing the lines this
    // way relies on the list being in ascending field.
    EXPECT_NEAR(centre[0].field, -0.072, 5e-4);
    EXPECT_NEAR(centre[1].field, -0.024, 5e-4);
    EXPECT_NEAR(centre[2].field, 0.0, 1e-12);
    for (const StickLine& l : centre)
        EXPECT_NEAR(l.intensity, 1.0 / 9, 1e-15);
    EXPECT_EQ(list.lines.size(), 9u);  // F = 2, 1, 0: 5 + 3 + 1 lines
    EXPECT_NEAR(total(list.lines), 1, 1e-15);
}

TEST(ExactSticks, manganeseGivesTheSixUnequallySpacedLines)
{
    const ExactStickList list = exactStickList(makeTable({{"55Mn (I=5/2)", "5", "1", "90"}}), kG, kNu);
    ASSERT_FALSE(list.error);
    ASSERT_EQ(list.lines.size(), 6u);
    // The gaps widen from 85.23 to 94.80 G in steps of about 2.4 G, which is A^2 / B0 = 8100 /
    // 3390. Equal 90 G gaps would mean that only the first-order splitting was applied.
    const double expected[] = {-228.03, -142.80, -55.18, 34.84, 127.25, 222.05};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_NEAR(list.lines[i].field, expected[i], 0.005);
        EXPECT_NEAR(list.lines[i].intensity, 1.0 / 6, 1e-15);
    }
    EXPECT_TRUE(list.notes.empty());
}

TEST(ExactSticks, theNonMagneticShareStaysAtTheCentre)
{
    const ExactStickList list = exactStickList(makeTable({{"13C (I=1/2)", "1", "1", "10", "1.07"}}), kG, kNu);
    ASSERT_FALSE(list.error);
    ASSERT_EQ(list.lines.size(), 3u);
    EXPECT_EQ(list.lines[1].field, 0.0);
    // An abundance of 1.07 percent leaves 1 - 0.0107 = 0.9893 unsplit, and the two lines of the
    // doublet share the remaining 0.0107 equally.
    EXPECT_NEAR(list.lines[1].intensity, 0.9893, 1e-15);
    EXPECT_NEAR(list.lines[0].intensity, 0.00535, 1e-15);
    EXPECT_NEAR(list.lines[2].intensity, 0.00535, 1e-15);
}

// At a very high frequency the second-order shifts vanish: summed near each lattice line, the
// exact lines must give the lattice spectrum (whose intensities add up to 100).
class HighFieldLimit : public ::testing::TestWithParam<std::vector<Row>> {};

TEST_P(HighFieldLimit, approachesTheLatticeSpectrum)
{
    CouplingTable table = makeTable(GetParam());
    // The range pass must come first, since its limits are dereferenced to set the span of the
    // lattice spectrum.
    const RangePassResult range = rangePass(table, "1.5");
    const StickResult lattice = stickSpectrum(table, *range.gauss_min, *range.gauss_max);
    ASSERT_TRUE(lattice.messages.empty());
    // At this frequency the centre field is above 3e8 G, so the second-order shifts of these
    // couplings fall far below the 0.002 G window used for matching.
    const ExactStickList exact = exactStickList(table, kG, 1e6L);
    ASSERT_FALSE(exact.error);
    EXPECT_NEAR(total(exact.lines), 1, 1e-12);
    double placed = 0;
    for (const StickLine& line : lattice.sticks.lines) {
        double near = 0;
        for (const StickLine& l : exact.lines)
            if (std::fabs(l.field - line.field) < 0.002)
                near += l.intensity;
        EXPECT_NEAR(near * 100, line.intensity, 1e-9) << "line at " << line.field;
        // An exact line outside every window would leave this sum below 1, and one caught by two
        // windows would push it above 1. The lattice lines of each table must therefore lie more
        // than 0.004 G apart.
        placed += near;
    }
    EXPECT_NEAR(placed, 1, 1e-12) << "every exact line lies near a lattice line";
}

// The tables cover a single row, mixed spins, couplings given to hundredths, partial abundance and
// a zero coupling. The instantiation applies to every TEST_P of this suite, including the one
// defined further down.
INSTANTIATE_TEST_SUITE_P(
    Tables, HighFieldLimit,
    ::testing::Values(std::vector<Row>{proton()}, std::vector<Row>{proton("10", "3"), nitrogen("5")},
                      std::vector<Row>{nitrogen("3.10", "2"), proton("2.55", "4")},
                      std::vector<Row>{{"13C (I=1/2)", "1", "2", "12.5", "1.07"}, proton("1.35", "2")},
                      std::vector<Row>{{"X", "3", "2", "4"}, proton("0", "2")}));

TEST(ExactSticks, rowsWithoutACountTakeNoPart)
{
    const ExactStickList with = exactStickList(makeTable({proton("10", "0"), nitrogen("9", "1")}), kG, kNu);
    const ExactStickList without = exactStickList(makeTable({nitrogen("9", "1")}), kG, kNu);
    ASSERT_EQ(with.lines.size(), without.lines.size());
    for (std::size_t i = 0; i < with.lines.size(); ++i)
        EXPECT_EQ(with.lines[i].field, without.lines[i].field);
    // With no nuclei left the spectrum is not empty: the whole intensity stays in one line at the
    // centre.
    const ExactStickList none = exactStickList(makeTable({proton("10", "0")}), kG, kNu);
    ASSERT_EQ(none.lines.size(), 1u);
    EXPECT_EQ(none.lines[0].field, 0.0);
    EXPECT_EQ(none.lines[0].intensity, 1.0);
}

TEST(ExactSticks, unknownLabelsAreNamedInOneNoteAndHaveNoNuclearZeeman)
{
    const ExactStickList list =
        exactStickList(makeTable({{"Xx", "1", "1", "500"}, proton("3"), {"", "1", "1", "2"}}), kG, kNu);
    ASSERT_FALSE(list.error);
    ASSERT_EQ(list.notes.size(), 1u);
    // A label is quoted in the note, while a row with a blank label can only be identified by its
    // number. The known 1H row between them must not be mentioned.
    EXPECT_NE(list.notes[0].find("\"Xx\""), std::string::npos) << list.notes[0];
    EXPECT_NE(list.notes[0].find("row 3"), std::string::npos) << list.notes[0];
    EXPECT_EQ(list.notes[0].find("1H"), std::string::npos) << list.notes[0];

    const ExactRowsRead rows = exactRows(makeTable({{"Xx", "1", "1", "500"}}));
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_FALSE(rows.rows[0].g_n);
    const long double b0 = centreField(kG, kNu);
    const ExactSticks own = exactRowLines(rows.rows[0], kG, b0);
    // The unknown nucleus must match the field solved with a nuclear g of 0. The solver returns an
    // absolute field, so the centre is subtracted before comparing.
    EXPECT_NEAR(own.lines[0].field, static_cast<double>(*breitRabiField({1, 500, 0}, 1, kG, b0) - b0), 1e-9);
}

TEST(ExactSticks, refusals)
{
    struct Case {
        std::vector<Row> rows;
        long double g, nu;
        const char* part;
    };
    const Case cases[] = {
        {{proton("20000")}, kG, kNu, "too large for a resonance"},
        {{proton("1.5", "30"), proton("2.5", "30"), proton("3.5", "30")}, kG, kNu, "more than 2000000 lines"},
        {{{"1H (I=1/2)", "1", "1", "ten"}}, kG, kNu, "'ten' is not a valid number (row 1"},
        {{{"1H (I=1/2)", "1", "1", "10", "x"}}, kG, kNu, "'x' is not a valid number"},
        {{{"Ta", "18", "31", "1"}}, kG, kNu, "more nuclear states"},
        {{proton()}, kG, 0, "frequency above 0"},
    };
    for (const Case& c : cases) {
        const ExactStickList list = exactStickList(makeTable(c.rows), c.g, c.nu);
        ASSERT_TRUE(list.error) << c.part;
        EXPECT_NE(list.error->find(c.part), std::string::npos) << *list.error;
        EXPECT_TRUE(list.lines.empty());
    }
}

}  // namespace

namespace {

// Following a row, every line keeps that row's M_F; at a very high frequency the lines summed
// near each lattice line and m give the projected lattice spectrum.
TEST_P(HighFieldLimit, followsTheProjectionOfTheFirstRowAsTheLattice)
{
    CouplingTable table = makeTable(GetParam());
    const RangePassResult range = rangePass(table, "1.5");
    const ProjectedStickResult lattice = projectedStickSpectrum(table, *range.gauss_min, *range.gauss_max, 1);
    const ExactRowsRead rows = exactRows(table);
    const ExactProjectedSticks exact = exactProjectedSticks(rows.rows, kG, 1e6L, 1);
    ASSERT_FALSE(exact.error);
    double placed = 0;
    for (const ProjectedLine& line : lattice.sticks.lines) {
        double near = 0;
        // The field alone is not enough here, because lines with different m can coincide, as they
        // do when a coupling is 0.
        for (const ProjectedLine& l : exact.lines)
            if (std::fabs(l.field - line.field) < 0.002 && l.m == line.m)
                near += l.intensity;
        EXPECT_NEAR(near * 100, line.intensity, 1e-9) << "line at " << line.field << ", m " << line.m;
        placed += near;
    }
    EXPECT_NEAR(placed, 1, 1e-12);
}

TEST(ExactSticks, withoutAFollowedRowTheProjectedLinesAreTheLines)
{
    const ExactRowsRead rows = exactRows(makeTable({nitrogen("9", "2"), proton("3", "2")}));
    const ExactSticks plain = exactSticks(rows.rows, kG, kNu);
    // Row 0 and a row beyond the two in the table both mean that nothing is followed, so m stays 0
    // and the fields and intensities must agree exactly.
    for (const int follow : {0, 7}) {
        const ExactProjectedSticks projected = exactProjectedSticks(rows.rows, kG, kNu, follow);
        ASSERT_EQ(projected.lines.size(), plain.lines.size());
        for (std::size_t i = 0; i < plain.lines.size(); ++i) {
            EXPECT_EQ(projected.lines[i].field, plain.lines[i].field);
            EXPECT_EQ(projected.lines[i].intensity, plain.lines[i].intensity);
            EXPECT_EQ(projected.lines[i].m, 0);
        }
    }
    // Two protons of 0 G: the lines of M_F = 1, 0, -1 share the centre, kept apart when followed.
    const ExactRowsRead zero = exactRows(makeTable({proton("0", "2")}));
    const ExactProjectedSticks apart = exactProjectedSticks(zero.rows, kG, kNu, 1);
    ASSERT_EQ(apart.lines.size(), 3u);
    EXPECT_EQ(apart.lines[0].m, -1);
    EXPECT_EQ(apart.lines[2].m, 1);
    EXPECT_EQ(apart.lines[1].m, 0);
    // Of the four spin states two have M_F = 0, one from F = 1 and one from F = 0, hence half the
    // intensity.
    EXPECT_EQ(apart.lines[1].intensity, 0.5);
    EXPECT_EQ(exactSticks(zero.rows, kG, kNu).lines.size(), 1u);
}

}  // namespace
