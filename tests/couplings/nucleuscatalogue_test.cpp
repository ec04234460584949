/*
 * Tests the editing rules of the coupling table: what the nucleus and count menus offer and write,
 * which editor a click leads to, and which rows a write may touch. The editing tests build a small
 * table in memory, set its selection directly and call the editing functions on it, so no window
 * is involved. That stored selection links the steps: the writing functions take their row from it
 * and return false when it names no data row.
 */
#include "couplings/couplingediting.h"
#include "couplings/nucleuscatalogue.h"

#include <gtest/gtest.h>

#include <vector>

using namespace velmora;

namespace {

std::vector<std::string> rowCells(const CouplingTable& t, int r)
{
    return {t.row(r).begin(), t.row(r).end()};
}

CouplingTable tableWithRows(int dataRows, int selected)
{
    // Row 0 holds the headings, hence one row more than the data rows. The selection is stored
    // unchecked, which lets tests pass rows the table does not have.
    CouplingTable t;
    t.setRowCount(dataRows + 1);
    t.row_selected = selected;
    return t;
}

}  // namespace

TEST(NucleusCatalogue, holdsTheSevenNucleiInMenuOrder)
{
    // The fourth text is twice the spin, so that half-integer spins stay whole numbers: I=1/2
    // gives 1, I=1 gives 2 and I=5/2 gives 5.
    const std::vector<std::vector<std::string>> expected{
        {"1H", "N1H1", "1H (I=1/2)", "1", "100"},           {"2H (D)", "N2H1", "2H (D; I=1)", "2", "100"},
        {"14N", "N14N1", "14N (I=1)", "2", "100"},          {"15N", "N15N1", "15N (I=1/2)", "1", "100"},
        {"19F", "N19F1", "19F (I=1/2)", "1", "100"},        {"55Mn", "N55Mn1", "55Mn (I=5/2)", "5", "100"},
        {"195Pt", "N195Pt1", "195Pt (I=1/2)", "1", "33.8"},
    };
    ASSERT_EQ(nucleusCatalogue().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const NucleusEntry& e = nucleusCatalogue()[i];
        // The extra parentheses keep the preprocessor from splitting the braced list at its
        // commas.
        EXPECT_EQ((std::vector<std::string>{std::string(e.caption), std::string(e.component), std::string(e.label),
                                            std::string(e.spin2), std::string(e.abundance)}),
                  expected[i]);
    }
}

TEST(NucleusCatalogue, choosingANucleusReplacesAllSixCellsOfTheSelectedRow)
{
    CouplingTable t = tableWithRows(3, 3);
    for (int c = 0; c < kColumns; ++c)
        t.setCell(c, 3, "old");
    t.setCell(ColCount, 3, "4");
    t.setCell(ColCoupling, 3, "2.5");
    ASSERT_TRUE(writeNucleus(t, nucleusCatalogue()[2]));
    // The earlier 4 and 2.5 do not survive: a new nucleus puts the count back to 1 and the
    // coupling to 10. Label, doubled spin and abundance come from catalogue entry 2.
    EXPECT_EQ(rowCells(t, 3), (std::vector<std::string>{"3", "14N (I=1)", "2", "1", "10", "100"}));
    EXPECT_EQ(rowCells(t, 2), std::vector<std::string>(kColumns));
}

TEST(NucleusCatalogue, menusNeverWriteOutsideTheDataRows)
{
    // row_selected 0 is the heading row; 4 lies beyond a table of three data rows.
    for (int selected : {0, 4, 11}) {
        CouplingTable t = tableWithRows(3, selected);
        t.writeHeadings();
        // Copied after the headings are written, so that a write into row 0 would show as a
        // difference too.
        const CouplingTable before = t;
        EXPECT_FALSE(writeNucleus(t, nucleusCatalogue()[0])) << selected;
        EXPECT_FALSE(writeCount(t, 5)) << selected;
        for (int r = 0; r < t.rowCount(); ++r)
            EXPECT_EQ(rowCells(t, r), rowCells(before, r)) << selected;
    }
}

TEST(NucleusCatalogue, rowsBeyondTenAreUsable)
{
    CouplingTable t = tableWithRows(12, 12);
    EXPECT_TRUE(writeNucleus(t, nucleusCatalogue()[0]));
    // The count has to follow the nucleus, because writeNucleus sets it to 1 and would undo the
    // 30.
    EXPECT_TRUE(writeCount(t, 30));
    EXPECT_EQ(rowCells(t, 12), (std::vector<std::string>{"12", "1H (I=1/2)", "1", "30", "10", "100"}));
}

TEST(CountMenu, entryNamesFollowTheComponentNames)
{
    std::vector<std::string> names;
    // Zero is an entry too, so the 31 expected names also fix kMaxCount at 30. Entries 0 to 6 are
    // MenuItem with k + 1; from 7 on the name is N, the count and a final 1, so 30 gives N301.
    for (int k = 0; k <= kMaxCount; ++k)
        names.push_back(countItemName(k));
    const std::vector<std::string> expected{
        "MenuItem1", "MenuItem2", "MenuItem3", "MenuItem4", "MenuItem5", "MenuItem6", "MenuItem7", "N71",
        "N81",       "N91",       "N101",      "N111",      "N121",      "N131",      "N141",      "N151",
        "N161",      "N171",      "N181",      "N191",      "N201",      "N211",      "N221",      "N231",
        "N241",      "N251",      "N261",      "N271",      "N281",      "N291",      "N301"};
    EXPECT_EQ(names, expected);
}

TEST(SelectionIndicators, maximumCoversEveryRowAndAStaleSelection)
{
    // The maximum is the largest of 10, the number of data rows and the selected row: one row
    // still gives 10, and selection 13 in a table of two rows gives 13.
    EXPECT_EQ(selectionIndicatorMaximum(tableWithRows(1, 0)), 10);
    EXPECT_EQ(selectionIndicatorMaximum(tableWithRows(14, 3)), 14);
    EXPECT_EQ(selectionIndicatorMaximum(tableWithRows(2, 13)), 13);
}

TEST(ClickAction, eachColumnOfADataRowLeadsToItsEditor)
{
    struct Case {
        int col, row;
        ClickAction action;
    };
    // A table of two data rows; row 3 is beyond it, row 0 the heading row.
    const Case cases[] = {
        {ColRow, 1, ClickAction::None},
        {ColNucleus, 1, ClickAction::NucleusMenu},
        {ColSpin2, 2, ClickAction::SpinInput},
        {ColCount, 2, ClickAction::CountMenu},
        {ColCoupling, 1, ClickAction::CouplingConstant},
        {ColAbundance, 2, ClickAction::AbundanceInput},
        {ColNucleus, 0, ClickAction::None},
        {ColSpin2, 0, ClickAction::None},
        {ColAbundance, 3, ClickAction::None},
        {ColCoupling, 3, ClickAction::None},
    };
    for (const Case& c : cases) {
        CouplingTable t = tableWithRows(2, c.row);
        t.col_selected = c.col;
        EXPECT_EQ(clickAction(t), c.action) << "column " << c.col << ", row " << c.row;
    }
}

TEST(CellInput, checkedTextGoesIntoTheSelectedRowOnly)
{
    CouplingTable t = tableWithRows(3, 2);
    ASSERT_TRUE(writeSelectedCell(t, ColAbundance, "1.07"));
    EXPECT_EQ(t.cell(ColAbundance, 2), "1.07");
    EXPECT_EQ(rowCells(t, 1), std::vector<std::string>(kColumns));
    EXPECT_EQ(rowCells(t, 3), std::vector<std::string>(kColumns));
    for (int selected : {0, 4}) {
        CouplingTable beyond = tableWithRows(3, selected);
        EXPECT_FALSE(writeSelectedCell(beyond, ColSpin2, "3")) << selected;
        for (int r = 0; r < beyond.rowCount(); ++r)
            EXPECT_EQ(rowCells(beyond, r), std::vector<std::string>(kColumns)) << selected;
    }
}
