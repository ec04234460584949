/*
 * Checks how one row of a species' coupling table is split over the isotopes of its element:
 * naturalIsotopeMixture takes the species list, an index into it and a row number. Helpers build
 * species from literal rows and read weights and data rows back out of the result. The tests pin
 * the binomial shares of the old weight, the coupling rescaled for the other isotope, the names
 * and the renumbered rows. The last test covers refused requests and the limit of 64 species in
 * all.
 */
#include "engine/isotopologues.h"

#include "engine/numtext.h"
#include "tests/support/tables.h"

#include <gtest/gtest.h>

using namespace velmora;
using velmora::testing::makeTable;
using velmora::testing::proton;
using velmora::testing::Row;

namespace {

Species speciesOf(const std::vector<Row>& rows, std::string weight = "100")
{
    Species s;
    s.table = makeTable(rows);
    s.weight = std::move(weight);
    return s;
}

double weightOf(const Species& s)
{
    // The result is dereferenced unchecked, so the weight text must be a readable number.
    return *parseReal(s.weight);
}

// The data rows of a species' table, columns 0..5.
std::vector<TableRow> dataRows(const Species& s)
{
    std::vector<TableRow> rows;
    // Row 0 is not a data row, so reading starts at 1, the same numbering that the row argument of
    // naturalIsotopeMixture uses.
    for (int r = 1; r < s.table.rowCount(); ++r)
        rows.push_back(s.table.row(r));
    return rows;
}

TEST(IsotopeMixture, copperSplitsIntoItsTwoIsotopes)
{
    const MixtureResult m = naturalIsotopeMixture({speciesOf({{"63Cu (I=3/2)", "3", "1", "90"}})}, 0, 1);
    ASSERT_FALSE(m.error) << *m.error;
    ASSERT_EQ(m.species.size(), 2u);
    EXPECT_EQ(m.species[0].weight, "69.17");
    EXPECT_EQ(m.species[1].weight, "30.83");
    EXPECT_EQ(dataRows(m.species[0]), (std::vector<TableRow>{{"1", "63Cu (I=3/2)", "3", "1", "90", "100"}}));
    // 90 G x 1.5878 / 1.4824 = 96.3995 G, to 0.01 G.
    EXPECT_EQ(dataRows(m.species[1]), (std::vector<TableRow>{{"1", "65Cu (I=3/2)", "3", "1", "96.4", "100"}}));
    EXPECT_EQ(m.species[0].name, "63Cu");
    EXPECT_EQ(m.species[1].name, "65Cu");
}

TEST(IsotopeMixture, twoChlorinesGiveTheBinomialIsotopologues)
{
    Species cl2 = speciesOf({proton("5"), {"35Cl (I=3/2)", "3", "2", "1.2"}}, "50");
    cl2.g = "2.0101";
    const MixtureResult m = naturalIsotopeMixture({speciesOf({proton()}), cl2}, 1, 2);
    ASSERT_FALSE(m.error) << *m.error;
    ASSERT_EQ(m.species.size(), 4u);
    // Species 0 was not chosen and keeps its weight and place; the three isotopologues take the
    // place of species 1.
    EXPECT_EQ(m.species[0].weight, "100");
    const double p35 = 0.7578, p37 = 0.2422;
    // Each of the two chlorines is 35Cl or 37Cl independently, so the weight of 50 splits into
    // about 28.713, 18.354 and 2.933. The factor 2 counts the two ways to have one of each.
    EXPECT_NEAR(weightOf(m.species[1]), 50 * p35 * p35, 1e-12);
    EXPECT_NEAR(weightOf(m.species[2]), 50 * 2 * p35 * p37, 1e-12);
    EXPECT_NEAR(weightOf(m.species[3]), 50 * p37 * p37, 1e-12);
    EXPECT_NEAR(weightOf(m.species[1]) + weightOf(m.species[2]) + weightOf(m.species[3]), 50, 1e-12);

    const TableRow h = {"1", "1H (I=1/2)", "1", "1", "5", "100"};
    EXPECT_EQ(dataRows(m.species[1]), (std::vector<TableRow>{h, {"2", "35Cl (I=3/2)", "3", "2", "1.2", "100"}}));
    // 1.2 G x 0.4560824 / 0.5479162 = 0.9989 G.
    EXPECT_EQ(dataRows(m.species[2]),
              (std::vector<TableRow>{
                  h, {"2", "35Cl (I=3/2)", "3", "1", "1.2", "100"}, {"3", "37Cl (I=3/2)", "3", "1", "1", "100"}}));
    EXPECT_EQ(dataRows(m.species[3]), (std::vector<TableRow>{h, {"2", "37Cl (I=3/2)", "3", "2", "1", "100"}}));
    EXPECT_EQ(m.species[2].name, "35Cl, 37Cl");
    EXPECT_EQ(m.species[3].name, "2 x 37Cl");
    EXPECT_EQ(m.species[3].g, "2.0101") << "an isotopologue keeps the species' other settings";
}

TEST(IsotopeMixture, carbonAtNaturalAbundanceKeepsItsNonMagneticMajority)
{
    const MixtureResult m =
        naturalIsotopeMixture({speciesOf({{"13C (I=1/2)", "1", "2", "12.5", "1.07"}, proton("3")})}, 0, 1);
    ASSERT_FALSE(m.error) << *m.error;
    ASSERT_EQ(m.species.size(), 3u);
    // The fifth cell of the carbon row, 1.07, is a percentage, so p = 0.0107. For two carbons the
    // weights are about 97.871, 2.117 and 0.011.
    const double p = 0.0107, q = 1 - p;
    EXPECT_NEAR(weightOf(m.species[0]), 100 * q * q, 1e-12);
    EXPECT_NEAR(weightOf(m.species[1]), 100 * 2 * p * q, 1e-12);
    EXPECT_NEAR(weightOf(m.species[2]), 100 * p * p, 1e-12);
    // With no 13C left the carbon row disappears, and the proton row moves up from number 2 to
    // number 1.
    EXPECT_EQ(dataRows(m.species[0]), (std::vector<TableRow>{{"1", "1H (I=1/2)", "1", "1", "3", "100"}}));
    EXPECT_EQ(m.species[0].name, "no magnetic C");
    EXPECT_EQ(dataRows(m.species[1]), (std::vector<TableRow>{{"1", "13C (I=1/2)", "1", "1", "12.5", "100"},
                                                             {"2", "1H (I=1/2)", "1", "1", "3", "100"}}));
    EXPECT_EQ(dataRows(m.species[2])[0][ColCount], "2");
}

TEST(IsotopeMixture, refusalsLeaveTheSpeciesAsTheyWere)
{
    struct Case {
        std::vector<Species> species;
        std::size_t index;
        int row;
        const char* part;
    };
    const std::vector<Species> many(61, speciesOf({proton()}));
    std::vector<Species> manyAndCopper = many;
    manyAndCopper.push_back(speciesOf({{"63Cu (I=3/2)", "3", "4", "90"}}));
    // Four coppers of two isotopes give 5 species, and 61 others plus 5 make 66, over the limit.
    // Ten titaniums spread over 47Ti, 49Ti and the non-magnetic rest give 12 * 11 / 2 = 66. The
    // last case asks for row 2 of a table with one data row.
    const Case cases[] = {
        {{speciesOf({{"Xx (I=1/2)", "1", "1", "3"}})}, 0, 1, "no known isotope"},
        {{speciesOf({{"55Mn (I=5/2)", "5", "1", "90"}})}, 0, 1, "55Mn is the only isotope"},
        {{speciesOf({{"47Ti (I=5/2)", "5", "10", "3"}})}, 0, 1, "needs 66 species; at most 64"},
        {manyAndCopper, 61, 1, "needs 5 species; at most 64"},
        {{speciesOf({proton()})}, 0, 2, "Select the row first!!"},
    };
    for (const Case& c : cases) {
        const MixtureResult m = naturalIsotopeMixture(c.species, c.index, c.row);
        ASSERT_TRUE(m.error) << c.part;
        EXPECT_NE(m.error->find(c.part), std::string::npos) << *m.error;
        EXPECT_EQ(m.species.size(), c.species.size());
    }
    // Up to 64 species in all are made.
    std::vector<Species> fits(59, speciesOf({proton()}));
    // The chosen species is replaced, not kept: 59 + 5 = 64 just fits. Nine titaniums give 11 * 10
    // / 2 = 55.
    fits.push_back(speciesOf({{"63Cu (I=3/2)", "3", "4", "90"}}));
    EXPECT_EQ(naturalIsotopeMixture(fits, 59, 1).species.size(), 64u);
    EXPECT_EQ(naturalIsotopeMixture({speciesOf({{"47Ti (I=5/2)", "5", "9", "3"}})}, 0, 1).species.size(), 55u);
}

}  // namespace
