/*
 * Checks how several coupling tables become one list of weighted, shifted stick lines with a
 * common range. A single species is held against rangePass followed by stickSpectrum, and mixtures
 * against fields and intensities worked out by hand. Exact positions are measured from the first
 * species' centre field and need a frequency. The species are passed as a changeable vector
 * because their tables lose unfilled rows on the way.
 */
#include "engine/speciessticks.h"

#include "engine/calculation.h"
#include "engine/exactsticks.h"
#include "tests/support/tables.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace velmora;
using velmora::testing::makeTable;
using velmora::testing::nitrogen;
using velmora::testing::proton;
using velmora::testing::Row;
using velmora::testing::unfilled;

namespace {

Species speciesOf(const std::vector<Row>& rows, std::string weight = "100", std::string shift = "0")
{
    Species s;
    s.table = makeTable(rows);
    s.weight = std::move(weight);
    s.shift = std::move(shift);
    return s;
}

// Shares and populations must add up to 100 over all groups, however many lines the exact
// calculation yields.
double total(const std::vector<StickGroup>& groups)
{
    double sum = 0;
    for (const StickGroup& g : groups)
        for (const StickLine& l : g.lines)
            sum += l.intensity;
    return sum;
}

TEST(SpeciesSticks, oneSpeciesIsTheSingleTableCalculation)
{
    // Unfilled rows to purge and a coupling off the lattice, so that messages appear.
    const std::vector<Row> rows = {unfilled(), proton("10.0001"), nitrogen("3.1", "2"), unfilled()};
    // Only the share of the total weight counts, so a lone species of weight 5 has the share 5 / 5
    // = 1 and the same intensities as with weight 100.
    for (const char* weight : {"100", "5"}) {
        CouplingTable table = makeTable(rows);
        const RangePassResult range = rangePass(table, "1.5");
        const StickResult lattice = stickSpectrum(table, *range.gauss_min, *range.gauss_max);

        std::vector<Species> species = {speciesOf(rows, weight)};
        const SpeciesSticksResult r = speciesSticks(species, "", LinePositions::FirstOrder, "1.5");
        ASSERT_FALSE(r.error);
        EXPECT_EQ(r.ncheck, range.ncheck);
        EXPECT_EQ(r.gauss_min, range.gauss_min);
        EXPECT_EQ(r.gauss_max, range.gauss_max);
        EXPECT_EQ(r.messages, lattice.messages);
        EXPECT_EQ(species[0].table.rowCount(), table.rowCount()) << "unfilled rows purged";
        EXPECT_EQ(species[0].table.row_selected, table.row_selected);
        ASSERT_EQ(r.groups.size(), 1u);
        ASSERT_EQ(r.groups[0].lines.size(), lattice.sticks.lines.size());
        for (std::size_t i = 0; i < r.groups[0].lines.size(); ++i) {
            EXPECT_EQ(r.groups[0].lines[i].field, lattice.sticks.lines[i].field);
            EXPECT_EQ(r.groups[0].lines[i].intensity, lattice.sticks.lines[i].intensity);
        }
        // Without a frequency there is no centre field to report.
        EXPECT_FALSE(r.centreField);
    }
}

TEST(SpeciesSticks, speciesAreWeightedShiftedAndCoveredByTheRange)
{
    std::vector<Species> species = {speciesOf({proton("10")}, "100"), speciesOf({nitrogen("2")}, "50", "-12.5")};
    const SpeciesSticksResult r = speciesSticks(species, "", LinePositions::FirstOrder, "1.5");
    ASSERT_FALSE(r.error);
    EXPECT_EQ(r.ncheck, 2);
    // Own half-widths 9 and 4, the second shifted by 12.5 G: 4 + 13.
    EXPECT_EQ(r.gauss_min, "-17");
    EXPECT_EQ(r.gauss_max, "17");
    ASSERT_EQ(r.groups.size(), 1u);
    const std::vector<StickLine> expected = {
        {-14.5, 100.0 / 9}, {-12.5, 100.0 / 9}, {-10.5, 100.0 / 9}, {-5, 100.0 / 3}, {5, 100.0 / 3}};
    ASSERT_EQ(r.groups[0].lines.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(r.groups[0].lines[i].field, expected[i].field, 1e-12);
        EXPECT_NEAR(r.groups[0].lines[i].intensity, expected[i].intensity, 1e-12);
    }
}

TEST(SpeciesSticks, aSpeciesWithoutUsableRowsKeepsItsCentreLine)
{
    // A count of 0 makes the second species' row unusable, so it is one unsplit line at its shift.
    // With half the total weight it gets 50, between the proton lines at -5 and 5 G.
    std::vector<Species> species = {speciesOf({proton("10")}), speciesOf({proton("10", "0")}, "100", "1.5")};
    const SpeciesSticksResult r = speciesSticks(species, "", LinePositions::FirstOrder, "1.5");
    ASSERT_FALSE(r.error);
    EXPECT_EQ(r.ncheck, 1);
    ASSERT_EQ(r.groups[0].lines.size(), 3u);
    EXPECT_EQ(r.groups[0].lines[1].field, 1.5);
    EXPECT_EQ(r.groups[0].lines[1].intensity, 50);

    // When no species has a usable row the result is empty but not an error, so a caller has to
    // look at ncheck as well.
    std::vector<Species> none = {speciesOf({proton("10", "0")}), speciesOf({unfilled()})};
    const SpeciesSticksResult nothing = speciesSticks(none, "", LinePositions::FirstOrder, "1.5");
    EXPECT_EQ(nothing.ncheck, 0);
    EXPECT_FALSE(nothing.error);
    EXPECT_TRUE(nothing.groups.empty());
}

TEST(SpeciesSticks, exactPositionsSitAtTheirFieldsFromTheFirstSpeciesCentre)
{
    // The made-up labels stand in both species to show that a repeated one is named once and that
    // all share a single note.
    Species mn = speciesOf({{"55Mn (I=5/2)", "5", "1", "90"}, {"Xx", "1", "1", "1"}}, "100");
    Species other = speciesOf({{"Xx", "1", "1", "2"}, {"Yy", "1", "1", "2"}}, "100");
    other.g = "2.0101";
    std::vector<Species> species = {mn, other};
    const SpeciesSticksResult r = speciesSticks(species, "9.5", LinePositions::Exact, "1");
    ASSERT_FALSE(r.error) << *r.error;
    ASSERT_TRUE(r.centreField);
    EXPECT_NEAR(static_cast<double>(*r.centreField), 3389.869, 5e-4);
    ASSERT_EQ(r.messages.size(), 1u) << "one note for every unknown label";
    EXPECT_NE(r.messages[0].find("\"Xx\", \"Yy\""), std::string::npos) << r.messages[0];
    EXPECT_NEAR(total(r.groups), 100, 1e-9);
    // The lowest line, -228.03 G less 0.5 G of the second row, lies beyond the first-order
    // range (225.5 G at scale 1: -227 to 227); the range holds it with 1 G to spare.
    EXPECT_NEAR(r.groups[0].lines.front().field, -228.03 - 0.5, 0.01);
    EXPECT_EQ(r.gauss_max, "230");
}

TEST(SpeciesSticks, refusals)
{
    std::vector<Species> one = {speciesOf({proton()})};
    EXPECT_EQ(speciesSticks(one, "", LinePositions::Exact, "1.5").error, kExactNeedsFrequencyMessage);
    std::vector<Species> badWeight = {speciesOf({proton()}, "x")};
    EXPECT_TRUE(speciesSticks(badWeight, "", LinePositions::FirstOrder, "1.5").error);
    std::vector<Species> badCell = {speciesOf({proton()}), speciesOf({{"1H", "1", "1", "ten"}})};
    // The faulty cell is in the second species, so tables after the first must be checked too; the
    // error quotes the cell's text.
    const SpeciesSticksResult r = speciesSticks(badCell, "", LinePositions::FirstOrder, "1.5");
    ASSERT_TRUE(r.error);
    EXPECT_NE(r.error->find("'ten'"), std::string::npos);
}

}  // namespace
