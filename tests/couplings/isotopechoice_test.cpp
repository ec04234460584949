/*
 * Checks how choosing an isotope rewrites the selected table row, and how the coupling constant is
 * rescaled when one isotope of an element replaces another. writeIsotope fills the row with fresh
 * values, while proposeSwap computes a scaled coupling beforehand and applySwap writes it
 * afterwards. The order is therefore propose, write, apply, because writing the isotope overwrites
 * the count and coupling the proposal is based on. Parameterised cases cover the cell texts, the
 * rounding and the rows for which no swap is offered. The selection travels in the table's
 * row_selected, which the tests set before each call that depends on it.
 */
#include "couplings/couplingconstant.h"
#include "couplings/isotopechoice.h"
#include "couplings/nucleuscatalogue.h"
#include "tests/support/tables.h"

#include <gtest/gtest.h>

#include <vector>

using namespace velmora;
using velmora::testing::makeTable;
using velmora::testing::nitrogen;
using velmora::testing::proton;
using velmora::testing::Row;

namespace {

// Looks up an isotope by name and throws if there is none, so a mistyped name in a test fails with
// a message and no null pointer is dereferenced. It returns the object found and not a copy, which
// lets a test compare addresses.
const Isotope& named(const std::string& label)
{
    const Isotope* iso = isotopeFromLabel(label);
    if (!iso)
        throw std::runtime_error("no isotope " + label);
    return *iso;
}

// Copies the cells, so a snapshot taken before a write keeps the old texts.
std::vector<std::string> rowCells(const CouplingTable& t, int r)
{
    return {t.row(r).begin(), t.row(r).end()};
}

}  // namespace

// One choice and the row it must produce; enriched stands for the chooser's tick.
struct ChoiceCase {
    std::string isotope;
    bool enriched;
    std::vector<std::string> cells;  // columns 0..5 of row 2
};
class IsotopeChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};
TEST_P(IsotopeChoiceTest, WritesTheSixCellsOfTheSelectedRow)
{
    const ChoiceCase& c = GetParam();
    // Row 2 starts as nitrogen with coupling 15.3 and count 2. Both must give way to the fresh
    // values 10 and 1, and the protons on either side show whether a write strayed into a
    // neighbouring row.
    CouplingTable t = makeTable({proton("3.5", "4"), nitrogen("15.3", "2"), proton("7")});
    const std::vector<std::string> before1 = rowCells(t, 1), before3 = rowCells(t, 3);
    t.row_selected = 2;
    ASSERT_TRUE(writeIsotope(t, named(c.isotope), c.enriched));
    EXPECT_EQ(rowCells(t, 2), c.cells);
    EXPECT_EQ(rowCells(t, 1), before1);
    EXPECT_EQ(rowCells(t, 3), before3);
    // Three data rows and the heading: the choice overwrites a row and adds none.
    EXPECT_EQ(t.rowCount(), 4);
}
// The third cell is twice the spin, so I=7/2 gives 7 and I=3 gives 6. Enrichment changes only the
// abundance: 13C has 1.07 without it and 100 with it.
INSTANTIATE_TEST_SUITE_P(Sample, IsotopeChoiceTest,
                         ::testing::Values(ChoiceCase{"13C", false, {"2", "13C (I=1/2)", "1", "1", "10", "1.07"}},
                                           ChoiceCase{"17O", false, {"2", "17O (I=5/2)", "5", "1", "10", "0.038"}},
                                           ChoiceCase{"51V", false, {"2", "51V (I=7/2)", "7", "1", "10", "99.75"}},
                                           ChoiceCase{"31P", false, {"2", "31P (I=1/2)", "1", "1", "10", "100"}},
                                           ChoiceCase{"195Pt", false, {"2", "195Pt (I=1/2)", "1", "1", "10", "33.832"}},
                                           ChoiceCase{"10B", false, {"2", "10B (I=3)", "6", "1", "10", "19.9"}},
                                           ChoiceCase{"13C", true, {"2", "13C (I=1/2)", "1", "1", "10", "100"}},
                                           ChoiceCase{"2H", true, {"2", "2H (I=1)", "2", "1", "10", "100"}}));

// The catalogue and the isotope table hold different precision for platinum, 33.8 and 33.832. Each
// way of writing must keep its own text, even when the second overwrites the first.
TEST(IsotopeChoice, CatalogueEntryForPlatinumKeepsItsOwnAbundance)
{
    CouplingTable t = makeTable({proton()});
    t.row_selected = 1;
    writeNucleus(t, nucleusCatalogue()[6]);
    EXPECT_EQ(t.cell(ColAbundance, 1), "33.8");
    writeIsotope(t, named("195Pt"), false);
    EXPECT_EQ(t.cell(ColAbundance, 1), "33.832");
}

TEST(IsotopeChoice, WithoutASelectedDataRowNothingIsWritten)
{
    // With one data row the table has rows 0 and 1, so these are the heading, the first row past
    // the end and one far beyond it.
    for (const int selected : {0, 2, 7}) {
        CouplingTable t = makeTable({proton()});
        // The copy is compared cell by cell, heading included, since row_selected differs on
        // purpose.
        const CouplingTable before = t;
        t.row_selected = selected;
        EXPECT_FALSE(writeIsotope(t, named("13C"), false)) << selected;
        for (int r = 0; r < t.rowCount(); ++r)
            EXPECT_EQ(rowCells(t, r), rowCells(before, r));
    }
}

// A coupling as typed, the factor, and the expected text; no value means that the input cannot be
// scaled.
struct ScaleCase {
    std::string coupling;
    long double ratio;
    std::optional<std::string> scaled;
};
class ScaledCouplingTest : public ::testing::TestWithParam<ScaleCase> {};
TEST_P(ScaledCouplingTest, RoundsToHundredthsTiesToEven)
{
    EXPECT_EQ(scaledCoupling(GetParam().coupling, GetParam().ratio), GetParam().scaled);
}
// Results carry no trailing zeros: 3 x 0.5 gives "1.5". A tiny coupling such as 0.004 rounds to
// "0", which is still a result, unlike the empty or unreadable text that gives none.
INSTANTIATE_TEST_SUITE_P(Values, ScaledCouplingTest,
                         ::testing::Values(ScaleCase{"10", 1.0L, "10"},
                                           ScaleCase{"10.125", 1.0L, "10.12"},  // the tie goes to the even neighbour
                                           ScaleCase{"10.135", 1.0L,
                                                     "10.13"},  // held just below the tie, as the dialog sees it too
                                           ScaleCase{"3", 0.5L, "1.5"}, ScaleCase{"0.004", 1.0L, "0"},
                                           ScaleCase{"", 1.0L, std::nullopt}, ScaleCase{"abc", 1.0L, std::nullopt},
                                           ScaleCase{"1e17", 1.0L, std::nullopt}));  // too large to round

// A ratio of 1 leaves nothing but the rounding, so the two routes can be compared directly. Many
// of the values lie on or next to a tie between hundredths, where two rounding methods would drift
// apart first.
TEST(ScaledCoupling, AgreesWithTheCouplingConstantDialogWheneverItRounds)
{
    for (const std::string typed :
         {"3.456", "1.234", "12.001", "10.125", "10.135", "0.005", "0.015", "99.995", "1.535", "2.675", "1234.5678"}) {
        const CouplingConstantInput dialog = checkCouplingConstant(typed);
        // The text is compared only once the dialog's check has accepted the input.
        ASSERT_EQ(dialog.verdict, CouplingConstantInput::Verdict::Accepted);
        EXPECT_EQ(scaledCoupling(typed, 1.0L), dialog.text) << typed;
    }
}

// The row to start from, the isotope to change to, and the coupling to expect.
struct SwapCase {
    Row row;
    std::string to;
    std::optional<std::string> coupling;  // none: no swap offered
};
class IsotopeSwapTest : public ::testing::TestWithParam<SwapCase> {};
TEST_P(IsotopeSwapTest, ScalesTheCouplingByTheNuclearGFactors)
{
    const SwapCase& c = GetParam();
    // The case sits in row 2 behind another proton, so a proposal made from the wrong row would
    // show in its row number or its coupling.
    CouplingTable t = makeTable({proton("2"), c.row});
    t.row_selected = 2;
    const std::optional<IsotopeSwap> swap = proposeSwap(t, named(c.to));
    // Stops the case on a mismatch, before either optional is read.
    ASSERT_EQ(swap.has_value(), c.coupling.has_value());
    if (swap) {
        EXPECT_EQ(swap->newCoupling, *c.coupling);
        EXPECT_EQ(swap->row, 2);
        // Compares addresses: the proposal must refer to the same isotope object that the lookup
        // returns.
        EXPECT_EQ(swap->to, &named(c.to));
    }
}
// From 1H to 2H, 10 x 0.1535 gives 1.54 after rounding. The way back starts from that rounded
// text, and 1.54 / 0.1535 gives 10.03, not 10. The g factors of 14N and 15N have opposite signs,
// yet 21.46 is positive, so the ratio counts by magnitude only. "007.5" is read as the number 7.5.
INSTANTIATE_TEST_SUITE_P(
    Table, IsotopeSwapTest,
    ::testing::Values(SwapCase{proton("10"), "2H", "1.54"}, SwapCase{{"2H (D; I=1)", "2", "1", "1.54"}, "1H", "10.03"},
                      SwapCase{{"2H (I=1)", "2", "1", "1.54", "0.0115"}, "1H", "10.03"},
                      SwapCase{{"63Cu (I=3/2)", "3", "1", "10", "69.17"}, "65Cu", "10.71"},
                      SwapCase{{"65Cu (I=3/2)", "3", "1", "10.71", "30.83"}, "63Cu", "10"},
                      SwapCase{nitrogen("15.3"), "15N", "21.46"},
                      SwapCase{{"79Br (I=3/2)", "3", "1", "007.5", "50.69"}, "81Br", "8.08"},
                      // No offer: another element, the same isotope, a label naming no isotope, no coupling.
                      SwapCase{proton("10"), "13C", std::nullopt}, SwapCase{proton("10"), "1H", std::nullopt},
                      SwapCase{{"methyl H", "1", "3", "10"}, "2H", std::nullopt},
                      SwapCase{{"1H (I=1/2)", "1", "1", ""}, "2H", std::nullopt},
                      SwapCase{{"1H (I=1/2)", "1", "1", "0"}, "2H", std::nullopt},
                      SwapCase{{"1H (I=1/2)", "1", "1", "x"}, "2H", std::nullopt}));

TEST(IsotopeSwap, AskedBeforehandWithBothIsotopesAndTheResult)
{
    CouplingTable t = makeTable({proton("10")});
    t.row_selected = 1;
    const std::optional<IsotopeSwap> swap = proposeSwap(t, named("2H"));
    ASSERT_TRUE(swap);
    // The question shows the ratio to four decimals and the result to hundredths, the same text
    // that would be written to the cell.
    EXPECT_EQ(swap->question,
              "1H -> 2H: scale the coupling constant by the ratio of the nuclear g factors?\n10 G x 0.1535 = 1.54 G");
}

// Deuterating a methyl group: the choice writes the new isotope's cells, the accepted swap
// then puts back the three nuclei and the scaled coupling.
TEST(IsotopeSwap, AcceptedSwapKeepsTheCountAndWritesTheScaledCoupling)
{
    CouplingTable t = makeTable({nitrogen("15.3"), proton("22.5", "3")});
    const std::vector<std::string> nitrogenRow = rowCells(t, 1);
    t.row_selected = 2;
    // Taken while the row still holds count 3 and coupling 22.5; the next call replaces them with
    // 1 and 10.
    const std::optional<IsotopeSwap> swap = proposeSwap(t, named("2H"));
    ASSERT_TRUE(swap);
    ASSERT_TRUE(writeIsotope(t, named("2H"), true));
    ASSERT_TRUE(applySwap(t, *swap));
    // 22.5 x 0.1535 is about 3.454, hence "3.45". The count 3 comes back from the proposal, while
    // label, spin and abundance stay as the choice wrote them.
    EXPECT_EQ(rowCells(t, 2), (std::vector<std::string>{"2", "2H (I=1)", "2", "3", "3.45", "100"}));
    EXPECT_EQ(rowCells(t, 1), nitrogenRow);

    // The catalogue's "2H (D)" entry takes the same path.
    CouplingTable c = makeTable({proton("22.5", "3")});
    c.row_selected = 1;
    // The catalogue writes its label as "2H (D; I=1)", which must still lead to the isotope 2H.
    const Isotope* deuterium = isotopeFromLabel(nucleusCatalogue()[1].label);
    ASSERT_NE(deuterium, nullptr);
    const std::optional<IsotopeSwap> viaMenu = proposeSwap(c, *deuterium);
    ASSERT_TRUE(viaMenu);
    writeNucleus(c, nucleusCatalogue()[1]);
    applySwap(c, *viaMenu);
    // The label keeps the catalogue's form, and the swap touches only count and coupling.
    EXPECT_EQ(rowCells(c, 1), (std::vector<std::string>{"1", "2H (D; I=1)", "2", "3", "3.45", "100"}));
}

TEST(IsotopeSwap, RowDeletedInBetweenIsLeftAlone)
{
    CouplingTable t = makeTable({proton("10"), proton("5")});
    t.row_selected = 2;
    const std::optional<IsotopeSwap> swap = proposeSwap(t, named("2H"));
    ASSERT_TRUE(swap);
    // The proposal remembers row 2, which no longer exists once the table is down to the heading
    // and one data row. Applying it must report failure and must not bring the row back.
    t.deleteRow(2);
    EXPECT_FALSE(applySwap(t, *swap));
    EXPECT_EQ(t.rowCount(), 2);
}
