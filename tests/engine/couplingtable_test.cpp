/*
 * Checks how the coupling table behaves when rows are deleted, cells are written and two tables
 * are compared. Row 0 is the heading and data rows start at 1, so the row count is one more than
 * the number of data rows. The plain tests edit a table and read it back through its cells, while
 * the parameterised suite edits a copy and compares it with the untouched original.
 */
#include "engine/couplingtable.h"
#include "tests/support/tables.h"

#include <gtest/gtest.h>

using namespace velmora;
using velmora::testing::makeTable;
using velmora::testing::proton;

namespace {
std::vector<std::string> column0(const CouplingTable& t)
{
    std::vector<std::string> out;
    for (int r = 1; r < t.rowCount(); ++r)
        out.push_back(t.cell(ColRow, r));
    return out;
}
}  // namespace

TEST(CouplingTable, startsWithBlankHeadingAndOneEmptyRow)
{
    CouplingTable t;
    EXPECT_EQ(t.rowCount(), 2);
    EXPECT_TRUE(t.cellEmpty(ColNucleus, 0));
    EXPECT_EQ(t.row_selected, 0);
}

TEST(CouplingTable, deletingRowMovesTheRestUpAndRenumbers)
{
    CouplingTable t = makeTable({proton("1"), proton("2"), proton("3"), proton("4")});
    t.deleteRow(2);
    EXPECT_EQ(t.rowCount(), 4);
    EXPECT_EQ(column0(t), (std::vector<std::string>{"1", "2", "3"}));
    // The couplings tell which rows survived: 1, 3 and 4 remain, while the row column reads 1, 2,
    // 3 because it is rewritten after the move.
    EXPECT_EQ(t.cell(ColCoupling, 2), "3");
    EXPECT_EQ(t.cell(ColCoupling, 3), "4");
    t.deleteRow(2);
    EXPECT_EQ(t.cell(ColCoupling, 2), "4");
}

TEST(CouplingTable, deletingBeyondTheLastRowRemovesTheLastRow)
{
    CouplingTable t = makeTable({proton("1"), proton("2")});
    t.deleteRow(7);
    EXPECT_EQ(t.rowCount(), 2);
    EXPECT_EQ(t.cell(ColCoupling, 1), "1");
}

TEST(CouplingTable, deletingTheOnlyRowsEventuallyEmptiesTheHeadingRow)
{
    CouplingTable t = makeTable({proton()});
    t.deleteRow(1);
    EXPECT_EQ(t.rowCount(), 1);
    EXPECT_EQ(t.cell(ColNucleus, 0), "Nucleus");
    // Row 1 is gone by now, so the call falls back to the last row, which is the heading. Its
    // cells are blanked but the row stays, keeping the count at 1.
    t.deleteRow(1);
    EXPECT_EQ(t.rowCount(), 1);
    for (int c = 0; c < kColumns; ++c)
        EXPECT_TRUE(t.cell(c, 0).empty());
}

TEST(CouplingTable, renumberingAlsoNumbersEmptyRows)
{
    CouplingTable t = makeTable({proton(), velmora::testing::unfilled(), proton()});
    t.deleteRow(1);
    EXPECT_EQ(column0(t), (std::vector<std::string>{"1", "2"}));
    // The unfilled row has moved up from 2 to 1 and got its number without gaining a nucleus.
    EXPECT_TRUE(t.cellEmpty(ColNucleus, 1));
}

TEST(CouplingTable, writesOutsideTheTableAreIgnored)
{
    CouplingTable t;
    t.setCell(ColCoupling, 5, "12");
    t.setCell(9, 1, "12");
    EXPECT_EQ(t.rowCount(), 2);
    EXPECT_EQ(t.cell(ColCoupling, 5), "");
}

// Each case changes a copy of a two-row table in one way; only the selection leaves it the same.
struct CellChange {
    const char* name;
    void (*change)(CouplingTable&);
    bool same;
};

class SameCells : public ::testing::TestWithParam<CellChange> {};

TEST_P(SameCells, comparesEveryCellButNotTheSelection)
{
    const CouplingTable original = makeTable({proton("1"), proton("2")});
    CouplingTable changed = original;
    GetParam().change(changed);
    EXPECT_EQ(sameCells(original, changed), GetParam().same);
    // Swapping the arguments shows that the comparison is symmetric, which matters when one table
    // has more rows.
    EXPECT_EQ(sameCells(changed, original), GetParam().same);
}

// Cells are compared as text, so "2.0" differs from "2" although the numbers are equal.
const CellChange kCellChanges[] = {
    {"selectionMoved",
     [](CouplingTable& t) {
         t.col_selected = 4;
         t.row_selected = 2;
     },
     true},
    {"couplingRetyped", [](CouplingTable& t) { t.setCell(ColCoupling, 2, "2.0"); }, false},
    {"headingCleared", [](CouplingTable& t) { t.setCell(ColNucleus, 0, ""); }, false},
    {"blankAdded", [](CouplingTable& t) { t.setCell(ColAbundance, 1, "100 "); }, false},
    {"emptyRowAppended", [](CouplingTable& t) { t.setRowCount(4); }, false},
    {"lastRowDeleted", [](CouplingTable& t) { t.deleteRow(2); }, false},
};

INSTANTIATE_TEST_SUITE_P(CouplingTable, SameCells, ::testing::ValuesIn(kCellChanges),
                         [](const ::testing::TestParamInfo<CellChange>& info) { return std::string(info.param.name); });
