// Absurd tables end at once with a message naming the row; the faster purge and splitting give
// exactly what the one-row-at-a-time purge and the lattice walks gave, bit for bit.
#include "engine/calculation.h"
#include "engine/offlatticesticks.h"
#include "engine/tablecells.h"
#include "engine/numtext.h"
#include "engine/sticklines.h"
#include "tests/support/boundedchild.h"
#include "tests/support/tables.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <random>

#include <sys/resource.h>

namespace {

using namespace velmora;
using velmora::testing::makeTable;
using velmora::testing::nitrogen;
using velmora::testing::proton;
using velmora::testing::Row;
using velmora::testing::unfilled;
using ::testing::HasSubstr;

// --- The purge of unfilled rows ---------------------------------------------------------------

// The purge as first written: delete the first unfilled row, scan again from the top, until a
// scan finds none; a count that is not a number ends the scan.
struct PurgeOutcome {
    // Rows with a count above 0, from the last scan alone. It is reset before each scan, since a
    // row above a deleted one would otherwise be counted again.
    int ncheck = 0;
    // Set when a count cannot be read. ncheck then holds just the rows counted above that row.
    bool failed = false;
};
// The yardstick for rangePass. It edits the table in place, starts at row 1 because row 0 is no
// data row, and leaves row_selected as the last deletion left it. Each deletion restarts the scan,
// so the work grows with rows times deletions, which is bearable for the small tables it is used
// on.
PurgeOutcome purgeOneAtATime(CouplingTable& table)
{
    PurgeOutcome out;
    for (bool again = true; again;) {
        again = false;
        out.ncheck = 0;
        for (int r = 1; r < table.rowCount(); ++r) {
            // Both cells must be empty. A row with a nucleus but no count, or a count but no
            // nucleus, is kept and goes on to the count check.
            if (table.cellEmpty(ColNucleus, r) && table.cellEmpty(ColCount, r)) {
                // The selection moves to the row before it is deleted, so what the deletion leaves
                // selected is part of the result that rangePass has to match.
                table.row_selected = r;
                table.deleteRow(r);
                again = true;
                break;
            }
            const auto count = parseReal(table.cell(ColCount, r));
            if (!count) {
                // Leaving in the middle of the scan keeps unfilled rows below the bad count. Those
                // above it are already gone, because each scan begins at the top and meets them
                // first.
                out.failed = true;
                return out;
            }
            if (*count > 0)
                ++out.ncheck;
        }
    }
    return out;
}

TEST(Purge, removesTheSameRowsAndLeavesTheSameSelectionAsOneAtATime)
{
    // The fixed seed gives the same tables on each run, so a trial number in a failure message can
    // be reproduced.
    std::mt19937 rng(11);
    // The kinds differ in whether nucleus and count are empty, hold white space alone or hold
    // text, and include a count of zero and one that is no number. They cover the ways a row can
    // be dropped, kept without counting, or stop the pass.
    const std::vector<Row> kinds = {unfilled(),
                                    proton(),
                                    nitrogen("3", "0"),
                                    Row{"", "", "", "5", "100"},
                                    Row{" ", "1", "\t", "2", "100"},
                                    Row{"", "1", "x", "2", "100"},
                                    Row{"1H (I=1/2)", "1", "", "2", "100"}};
    for (int trial = 0; trial < 400; ++trial) {
        // 0 to 11 rows, so a table without data rows is among the trials.
        std::vector<Row> rows(rng() % 12);
        for (Row& row : rows)
            row = kinds[rng() % kinds.size()];
        // Rarely a table with a count that is not a number, where the purge stops.
        if (trial % 4 != 0)
            std::erase_if(rows, [](const Row& row) { return row.count == "x"; });
        CouplingTable expected = makeTable(rows);
        // Drawn from 0 to 10 without regard to the row count, so the selection can start beyond
        // the last row. It is set before the copy is taken, so both purges begin from the same
        // state.
        expected.row_selected = static_cast<int>(rng() % 11);
        CouplingTable actual = expected;

        const PurgeOutcome classic = purgeOneAtATime(expected);
        const RangePassResult pass = rangePass(actual, "1.5");
        // Asserted, because the loop that follows reads rows of both tables by the same index.
        ASSERT_EQ(actual.rowCount(), expected.rowCount()) << "trial " << trial;
        for (int r = 0; r < expected.rowCount(); ++r)
            ASSERT_EQ(actual.row(r), expected.row(r)) << "trial " << trial << ", row " << r;
        EXPECT_EQ(actual.row_selected, expected.row_selected) << "trial " << trial;
        EXPECT_EQ(pass.ncheck, classic.ncheck) << "trial " << trial;
        EXPECT_EQ(pass.error.has_value(), classic.failed) << "trial " << trial;
    }
}

TEST(Purge, namesTheCountThatIsNotANumberByItsRowAfterTheDeletions)
{
    CouplingTable table = makeTable({unfilled(), proton(), unfilled(), Row{"", "1", "x", "2"}, unfilled()});
    // Deleting row 1 moves the proton up to row 1 and the next unfilled row to row 2. Deleting
    // that one brings the bad count up to row 2, the number the message must give, and leaves 2
    // selected. Row 0 and three data rows make the row count of 4.
    const RangePassResult pass = rangePass(table, "1.5");
    ASSERT_TRUE(pass.error);
    EXPECT_EQ(*pass.error, "'x' is not a valid number (row 2, column \"No. of Coupled Nuclei\").");
    EXPECT_EQ(pass.ncheck, 1);
    EXPECT_EQ(table.rowCount(), 4);  // the unfilled row after it stays
    EXPECT_EQ(table.row_selected, 2);
}

TEST(Purge, aHundredThousandUnfilledRowsGoInOnePass)
{
    std::vector<Row> rows(100'000, unfilled());
    rows[50'000] = proton();
    CouplingTable table = makeTable(rows);
    // What comes back is a single status, so the three conditions are checked inside the lambda
    // and folded into 0 or 1.
    const int status = velmora::testing::runLimited(RLIMIT_CPU, 20, [&] {
        const RangePassResult pass = rangePass(table, "1.5");
        // Once the rows above are gone the proton is row 1, and each unfilled row below it is
        // deleted as row 2. The selection therefore ends at 2, although the last remaining row is
        // 1.
        return pass.ncheck == 1 && table.rowCount() == 2 && table.row_selected == 2 ? 0 : 1;
    });
    EXPECT_EQ(status, 0) << "-1: over 20 s of processor time";
}

// --- The splitting, bit for bit ---------------------------------------------------------------

// The splitting as first written: every nucleus collects the lines by walking the whole
// lattice, clears it whole and searches every split position from end to end.
std::vector<StickLine> splitByLatticeWalks(const CouplingTable& table, double gmin, double gmax)
{
    // The difference is formed in long double and rounded to double once. The results are compared
    // bit by bit, so the type and order of each operation in this function matter; a tidier
    // formula can change the last bit.
    const double x_range = static_cast<double>(static_cast<long double>(gmax) - gmin);
    // 200 steps per gauss: a range from -6 to 6 gives n = 2400 and 2401 points, 0.005 G apart.
    const std::int64_t n = *roundHalfEven(static_cast<long double>(x_range) * 200);
    std::vector<double> x_gau(static_cast<std::size_t>(n + 1)), y_int(x_gau.size(), 0.0);
    std::vector<char> x_pos(x_gau.size(), 0);
    // Each field is worked out from its index instead of by adding up steps, so no error builds
    // up. Rounding to 7 decimals lets it be compared for equality with a split position rounded
    // the same way.
    for (std::int64_t i = 0; i <= n; ++i)
        x_gau[static_cast<std::size_t>(i)] =
            roundToDecimals(gmin + static_cast<long double>(i) * x_range / (200.0L * x_range), 7);
    // Half of n, so for -6 to 6 this is index 1200, the field 0. The whole intensity of 100 starts
    // there as one line.
    const auto c = static_cast<std::size_t>(*roundHalfEven(static_cast<long double>(x_range) * 100));
    x_pos[c] = 1;
    y_int[c] = 100;
    for (int r = 1; r < table.rowCount(); ++r) {
        // An empty count cannot be parsed, and the optional below is dereferenced without a check.
        if (table.cellEmpty(ColCount, r))
            continue;
        const std::int64_t count = *parseInteger(table.cell(ColCount, r));
        const double abundance =
            static_cast<double>(static_cast<long double>(*parseReal(table.cell(ColAbundance, r))) / 100);
        for (std::int64_t nucleus = 0; nucleus < count; ++nucleus) {
            // The lines are copied out before the lattice is cleared, because the split lines are
            // written to the same arrays. Collecting them from low to high field also fixes the
            // order in which intensities are added, and with it their last bits.
            std::vector<std::size_t> peak_pos;
            std::vector<double> peak_int;
            for (std::size_t i = 0; i < x_gau.size(); ++i)
                if (x_pos[i]) {
                    peak_pos.push_back(i);
                    peak_int.push_back(y_int[i]);
                }
            std::fill(x_pos.begin(), x_pos.end(), 0);
            std::fill(y_int.begin(), y_int.end(), 0.0);
            for (std::size_t k = 0; k < peak_pos.size(); ++k) {
                // Twice the spin, giving D + 1 positions. D = 0 leaves a line where it is; D = -1
                // runs the loop below zero times, so with full abundance the line vanishes and D +
                // 1 = 0 is not divided by.
                const std::int64_t D = *parseInteger(table.cell(ColSpin2, r));
                const double a = *parseReal(table.cell(ColCoupling, r));
                for (std::int64_t j = 0; j <= D; ++j) {
                    // The offsets run evenly from -a*D/2 to a*D/2. With a = 10 and D = 1 a line at
                    // 0 goes to -5 and 5; with D = 2 it goes to -10, 0 and 10.
                    const double x_mark = roundToDecimals(
                        static_cast<long double>(a) * (static_cast<long double>(j) - static_cast<long double>(D) / 2) +
                            x_gau[peak_pos[k]],
                        7);
                    // A position that equals no lattice point adds nothing, without any report.
                    for (std::size_t i = 0; i < x_gau.size(); ++i)
                        if (x_gau[i] == x_mark) {
                            x_pos[i] = 1;
                            // Added rather than assigned, since lines from different parents can
                            // meet at one point. Each position gets an equal share of the abundant
                            // part: 100 at full abundance and D = 1 gives 50 and 50.
                            y_int[i] = static_cast<double>(y_int[i] +
                                                           static_cast<long double>(peak_int[k]) * abundance / (D + 1));
                        }
                }
                // Molecules without the isotope keep their line in place: at 33.8 % abundance,
                // 66.2 % of the intensity stays. At full abundance the step must be skipped, or
                // the parent's point would be marked and appear as an extra line of zero
                // intensity.
                if (abundance != 1) {
                    x_pos[peak_pos[k]] = 1;
                    y_int[peak_pos[k]] = static_cast<double>(y_int[peak_pos[k]] +
                                                             (1 - static_cast<long double>(abundance)) * peak_int[k]);
                }
            }
        }
    }
    std::vector<StickLine> lines;
    for (std::size_t i = 0; i < x_gau.size(); ++i)
        if (x_pos[i])
            lines.push_back({x_gau[i], y_int[i]});
    return lines;
}

TEST(Splitting, givesEveryBitTheLatticeWalksGave)
{
    std::mt19937 rng(2024);
    // The spins include the edge values 0 and -1. Some couplings, such as 10.0001, do not fit
    // steps of 0.005 G; tables whose positions do not fit are passed over below.
    const char* spins[] = {"1", "2", "5", "0", "3", "-1"};
    const char* couplings[] = {"10", "0.005", "2.35", "-3.1", "0", "10.0001", "0.0025", "1.333", "7.77"};
    const char* abundances[] = {"100", "33.8", "4.7", "0", "100"};
    for (int trial = 0; trial < 240; ++trial) {
        std::vector<Row> rows(1 + rng() % 3);
        for (Row& row : rows)
            row = Row{"X", spins[rng() % 6], std::to_string(rng() % 5), couplings[rng() % 9], abundances[rng() % 5]};
        CouplingTable table = makeTable(rows);
        const RangePassResult range = rangePass(table, "1.5");
        // Without a counted row or with an error there is no usable range, and the limits are
        // dereferenced further down.
        if (range.ncheck == 0 || range.error)
            continue;
        // Tables whose positions the lattice cannot hold keep their lines off it (tested apart).
        if (!splitsOnLattice(readTableCells(table)))
            continue;
        // Both methods get the limits from the same range pass, so they work on the same lattice.
        const StickResult fast = stickSpectrum(table, *range.gauss_min, *range.gauss_max);
        ASSERT_FALSE(fast.error) << *fast.error;
        const std::vector<StickLine> slow =
            splitByLatticeWalks(table, *parseReal(*range.gauss_min), *parseReal(*range.gauss_max));
        ASSERT_EQ(fast.sticks.lines.size(), slow.size()) << "trial " << trial;
        for (std::size_t k = 0; k < slow.size(); ++k) {
            // Bit for bit, zero signs included.
            EXPECT_EQ(std::memcmp(&fast.sticks.lines[k].field, &slow[k].field, sizeof(double)), 0) << trial;
            EXPECT_EQ(std::memcmp(&fast.sticks.lines[k].intensity, &slow[k].intensity, sizeof(double)), 0) << trial;
        }
    }
}

// Every combination of the rows' projections, nucleus by nucleus, kept at its field and joined
// with a neighbour closer than 1e-9 G.
std::vector<StickLine> splitAtOwnFields(const CouplingTable& table)
{
    // Pairs of field and intensity, beginning with one line of 100 at the centre as on the
    // lattice, but with no grid to round the fields to.
    std::vector<std::pair<long double, long double>> lines{{0, 100}};
    for (int r = 1; r < table.rowCount(); ++r) {
        const std::int64_t count = *parseInteger(table.cell(ColCount, r));
        const std::int64_t D = *parseInteger(table.cell(ColSpin2, r));
        const long double a = *parseReal(table.cell(ColCoupling, r));
        const long double p = static_cast<long double>(*parseReal(table.cell(ColAbundance, r))) / 100;
        for (std::int64_t nucleus = 0; nucleus < count; ++nucleus) {
            std::vector<std::pair<long double, long double>> next;
            for (const auto& [field, intensity] : lines) {
                // With D = 1 and a coupling of 10.0001 a line at 0 goes to -5.00005 and 5.00005,
                // fields that 0.005 G steps cannot hold.
                for (std::int64_t j = 0; j <= D; ++j)
                    next.emplace_back(field + a * (j - D / 2.0L), intensity * p / (D + 1));
                if (p != 1)
                    next.emplace_back(field, intensity * (1 - p));
            }
            // Sorting has to come first, because the joining below compares a line with its
            // predecessor alone.
            std::sort(next.begin(), next.end());
            lines.clear();
            for (const auto& line : next) {
                // The distance is measured from the first field of a joined group, which does not
                // move as intensities are added. A chain of close lines therefore cannot drift
                // into one.
                if (!lines.empty() && line.first - lines.back().first < 1e-9L)
                    lines.back().second += line.second;
                else
                    lines.push_back(line);
            }
        }
    }
    std::vector<StickLine> out;
    for (const auto& [field, intensity] : lines)
        out.push_back({static_cast<double>(field), static_cast<double>(intensity)});
    return out;
}

TEST(Splitting, offTheLatticeEveryLineIsItsSumOfProjections)
{
    std::mt19937 rng(2025);
    const char* spins[] = {"1", "2", "5", "0", "3"};
    const char* couplings[] = {"10.0001", "2.35", "0.0025", "1.333", "15.593", "5.125", "0", "7.77"};
    const char* abundances[] = {"100", "33.8", "4.7", "0", "100"};
    // Counts the tables that really are off the lattice. The check after the loop demands 80 of
    // them; without it the test would pass with nothing compared if no drawn table got this far.
    int tried = 0;
    for (int trial = 0; trial < 400 && tried < 80; ++trial) {
        std::vector<Row> rows(1 + rng() % 3);
        for (Row& row : rows)
            row = Row{"X", spins[rng() % 5], std::to_string(rng() % 4), couplings[rng() % 8], abundances[rng() % 5]};
        CouplingTable table = makeTable(rows);
        if (splitsOnLattice(readTableCells(table)))
            continue;
        ++tried;
        const RangePassResult range = rangePass(table, "1.5");
        const StickResult fast = stickSpectrum(table, *range.gauss_min, *range.gauss_max);
        ASSERT_FALSE(fast.error) << *fast.error;
        EXPECT_TRUE(fast.messages.empty()) << trial;
        const std::vector<StickLine> slow = splitAtOwnFields(table);
        ASSERT_EQ(fast.sticks.lines.size(), slow.size()) << "trial " << trial;
        for (std::size_t k = 0; k < slow.size(); ++k) {
            // Tolerances replace the bit comparison here, since the model sums and joins in long
            // double. The one for the field equals the model's joining distance.
            EXPECT_NEAR(fast.sticks.lines[k].field, slow[k].field, 1e-9) << trial;
            EXPECT_NEAR(fast.sticks.lines[k].intensity, slow[k].intensity, 1e-12) << trial;
        }
    }
    EXPECT_EQ(tried, 80);
}

// --- Tables beyond any radical ----------------------------------------------------------------

// Groups of thirty spin-5/2 nuclei with unequal couplings from 0.10 G up, 0.01 G apart: their
// lines fill the lattice, so the work grows with every group.
std::vector<Row> groupsOfThirty(int groups)
{
    std::vector<Row> rows;
    // 18 groups end at 0.27 G and are accepted below, 20 end at 0.29 G and are refused, so the two
    // cases hold the work limit between them.
    for (int r = 0; r < groups; ++r)
        rows.push_back(Row{"55Mn (I=5/2)", "5", "30", formatGeneral(0.1L + r / 100.0L)});
    return rows;
}

struct RefusedCase {
    // Becomes part of the test's name, so GoogleTest needs it unique within the suite and made of
    // letters and digits.
    const char* name;
    std::vector<Row> rows;
    // Each part must occur in the one message. The full wording is left open, and so is the row
    // number where it is not given.
    std::vector<std::string> messageParts;
    // GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw
    // bytes of the case.
    friend void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
};
class RefusedTable : public ::testing::TestWithParam<RefusedCase> {};

// Refused at once: in a child that may take neither 20 s of processor time nor 1 GB.
TEST_P(RefusedTable, endsAtOnceWithAMessageNamingTheRow)
{
    const RefusedCase& c = GetParam();
    CouplingTable table = makeTable(c.rows);
    const int status = velmora::testing::runLimited(RLIMIT_CPU, 20, [&] {
        // 1u << 30 bytes is 1 GiB. The memory cap sits inside the processor time limit, and the
        // lambda's own codes 1 and 2 differ from 97 and -1, so one status tells what went wrong.
        return velmora::testing::runWithMemoryCap(1u << 30, [&] {
            Calculator calc;
            const CalcOutcome out = calc.calculate(table, {});
            // The number of messages is checked before the first one is read.
            if (out.stop != CalcStop::RangeTooWide || out.messages.size() != 1)
                return 1;
            for (const std::string& part : c.messageParts)
                if (out.messages[0].find(part) == std::string::npos)
                    return 2;
            return 0;
        });
    });
    EXPECT_EQ(status, 0) << "1: not refused, 2: another message, 97: out of memory, -1: killed";

    Calculator calc;
    // The second run is in this process, where a failure can show the message itself and not just
    // a code. It works on a copy, so the range pass below gets the table as it was built.
    CouplingTable copy = table;
    const CalcOutcome out = calc.calculate(copy, {});
    for (const std::string& part : c.messageParts)
        EXPECT_THAT(out.messages.at(0), HasSubstr(part));

    // The splitting that follows a row's projection refuses the same tables in the same words.
    const RangePassResult range = rangePass(table, "1.5");
    ASSERT_TRUE(range.gauss_min);
    const ProjectedStickResult projected = projectedStickSpectrum(table, *range.gauss_min, *range.gauss_max, 1);
    EXPECT_TRUE(projected.rangeTooWide);
    EXPECT_EQ(projected.error, out.messages.at(0));
}

// Single values are tried just past their limits: a spin x 2 of 41 against 40, a count of 1001
// against 1000. The largest 64-bit integer must be refused before 1 is added to it, which would
// overflow. Other cases keep each value within its limit and fail on the total work. In the last
// one each group of thirty protons multiplies the lines by 31, and the message names row 5, where
// the total becomes too large, not the last row.
INSTANTIATE_TEST_SUITE_P(
    Engine, RefusedTable,
    ::testing::Values(
        RefusedCase{
            "spinBeyondAnyNucleus", {proton(), Row{"X", "41", "1", "1"}}, {"Row 2: ", "spin x 2 of 41", "at most 40"}},
        RefusedCase{"largestSpinWithTinyCoupling",
                    {Row{"X", "9223372036854775807", "1", "1e-20"}},
                    {"Row 1: ", "9223372036854775807"}},
        RefusedCase{"spinOfATrillion", {Row{"X", "1000000000000", "1", "0.00000000000001"}}, {"Row 1: "}},
        RefusedCase{"countBeyondAnyGroup", {Row{"X", "1", "1001", "0.01"}}, {"Row 1: ", "1001 coupled nuclei"}},
        RefusedCase{"hundredThousandNucleiAtAHundredthOfAGauss",
                    {Row{"X", "1", "100000", "0.01"}},
                    {"Row 1: ", "100000 coupled nuclei"}},
        RefusedCase{"splittingBeyondAnyRadical", {Row{"X", "40", "1000", "0.01"}}, {"Row 1: ", "line splittings"}},
        RefusedCase{"twoLargestEditorGroupsWithUnequalCouplings",
                    {Row{"X", "20", "100", "10"}, Row{"X", "20", "100", "7.3"}},
                    {"Row 2: ", "line splittings"}},
        RefusedCase{"twentyGroupsOfThirtyFillingTheLattice", groupsOfThirty(20), {"Row ", "line splittings"}},
        RefusedCase{"groupsOfThirtyFillingAWideLattice",
                    {Row{"55Mn", "5", "30", "200"}, nitrogen("1.01", "30"), proton("0.13", "30"), proton("0.07", "30"),
                     proton("0.03", "30"), proton("0.02", "30")},
                    {"Row ", "line splittings"}},
        // Off the lattice nothing merges lines of unequal couplings: 31^6 lines.
        RefusedCase{"sixGroupsOfThirtyOffTheLattice",
                    {proton("1.0001", "30"), proton("0.7301", "30"), proton("0.5101", "30"), proton("0.2701", "30"),
                     proton("0.1301", "30"), proton("0.0501", "30")},
                    {"Row 5: ", "lines at their own fields"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct AcceptedCase {
    const char* name;
    std::vector<Row> rows;
    friend void PrintTo(const AcceptedCase& c, std::ostream* os) { *os << c.name; }
};
class AcceptedTable : public ::testing::TestWithParam<AcceptedCase> {};

// Far more than any real radical, and still calculated as before.
TEST_P(AcceptedTable, isNotRefused)
{
    CouplingTable table = makeTable(GetParam().rows);
    const RangePassResult range = rangePass(table, "1.5");
    ASSERT_TRUE(range.gauss_max);
    // The range is symmetric about 0, so its width is twice gauss_max, and 200 steps per gauss
    // make 400: a gauss_max of 5 gives n = 2000.
    const auto n = *roundHalfEven(static_cast<long double>(*parseReal(*range.gauss_max)) * 400);
    // Just the decision is asked for; the lines themselves are not calculated.
    EXPECT_EQ(splittingRefusal(table, n), std::nullopt);
}

// These stand close to the refused cases. 100 nuclei with a spin x 2 of 20 give 2001 lines; a
// second group of equal coupling makes 4001, since lines meet, whereas couplings of 10 and 7.3 G
// are refused above. The limits themselves, a spin x 2 of 40 and a count of 1000, must pass.
INSTANTIATE_TEST_SUITE_P(
    Engine, AcceptedTable,
    ::testing::Values(AcceptedCase{"largestSpin", {Row{"X", "40", "100", "0.01"}}},
                      // The largest group the editor makes, twice, with equal couplings: their lines merge.
                      AcceptedCase{"equalCouplingsInTwoLargestEditorGroups",
                                   {Row{"X", "20", "100", "10"}, Row{"X", "20", "100", "10"}}},
                      AcceptedCase{"largestCount", {Row{"X", "1", "1000", "0.01"}, Row{"X", "2", "1000", "0.01"}}},
                      AcceptedCase{"eighteenGroupsOfThirtyFillingTheLattice", groupsOfThirty(18)},
                      // Equal couplings off the lattice meet as they do on it.
                      AcceptedCase{"equalCouplingsOffTheLattice",
                                   {Row{"X", "20", "100", "10.0001"}, Row{"X", "20", "100", "10.0001"}}},
                      AcceptedCase{"nitroxideOfMoreDecimals", {nitrogen("15.593"), proton("0.2013", "12")}},
                      AcceptedCase{"thirtyOfEveryMenuNucleus",
                                   {proton("10", "30"), nitrogen("10", "30"), Row{"55Mn", "5", "30", "10"}}},
                      AcceptedCase{"tenGroupsOfProtons",
                                   {proton("4.90", "4"), proton("1.83", "4"), proton("0.41", "6"), proton("2.55", "4"),
                                    proton("1.35", "4"), proton("0.45", "6"), proton("0.17", "2"), nitrogen("15.0"),
                                    nitrogen("3.10", "2"), Row{"13C", "1", "1", "8.53", "1.1"}}},
                      AcceptedCase{"countsOfThirtyInSixRowsWithNarrowCouplings",
                                   {proton("1.01", "30"), proton("0.73", "30"), proton("0.51", "30"),
                                    proton("0.27", "30"), proton("0.13", "30"), proton("0.05", "30")}}),
    [](const auto& info) { return std::string(info.param.name); });

class LostEverywhere : public ::testing::TestWithParam<const char*> {};

TEST_P(LostEverywhere, countsEveryFailureButKeepsOnlySomeMessages)
{
    // The protons' 1001 lines fill -5..5 G; every nucleus of the second row puts each of them
    // beyond the range with its first position and back on its centre with the second: the
    // first position of each line is reported, over and over.
    CouplingTable table = makeTable({proton("0.01", "1000"), Row{"X", "2", "20", GetParam()}});
    const StickResult s = stickSpectrum(table, "-6", "6");
    // Lines that fall outside the range are reported but are no error, so the result still has to
    // be usable.
    ASSERT_FALSE(s.error) << *s.error;
    // 1001 lines times 20 nuclei is 20020. The third position, 100 G above each line, is beyond
    // the range as well but does not add to the count.
    EXPECT_EQ(s.peakNotFound, 1001 * 20);
    // The count goes on after the messages stop at kMaxPeakMessages, so the number of messages
    // must not be taken for the number of failures.
    EXPECT_EQ(static_cast<std::int64_t>(s.messages.size()), kMaxPeakMessages);

    const ProjectedStickResult projected = projectedStickSpectrum(table, "-6", "6", 2);
    EXPECT_EQ(projected.peakNotFound, s.peakNotFound);
    EXPECT_EQ(projected.messages.size(), s.messages.size());
}

// 100 fits steps of 0.005 G and 100.0001 does not, so both ways of splitting are covered. The test
// names go by index, because a point is not allowed in them; changing the order of the values
// would swap the names.
INSTANTIATE_TEST_SUITE_P(Couplings, LostEverywhere, ::testing::Values("100", "100.0001"),
                         [](const auto& info) { return std::string(info.index == 0 ? "onLattice" : "offLattice"); });

}  // namespace
