/*
 * Drives a CouplingGrid with synthetic mouse and key events and compares the ordered text log of
 * its signals with the expected sequence. GridUnderTest fills a table, builds the grid on it
 * inside a shown window, and turns each connected signal into one log line, so a test can check
 * both what was reported and in which order. Tests that need a known starting cell click it first
 * and then clear the log. Table rows count the heading as row 0 while the grid holds data rows
 * only, so CouplingGrid::viewRow translates wherever a table row is looked up in the grid.
 */
#include "couplings/couplinggrid.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTest>

using namespace velmora;

// Lets a test data column carry a mouse button, as pressesThatSelectNothing_data needs; the macro
// has to stand outside any namespace.
Q_DECLARE_METATYPE(Qt::MouseButton)

namespace {

// A grid of four filled data rows under the written headings, and a log of what it reports.
struct GridUnderTest {
    // Members are destroyed in reverse order: the window goes first and takes its child grid with
    // it, while the table the grid reads and the log its signals write to still exist.
    CouplingTable table;
    CouplingGrid* grid = nullptr;
    QStringList log;
    QWidget window;

    GridUnderTest()
    {
        // Five rows are the heading row 0 and data rows 1 to 4.
        table.setRowCount(5);
        table.writeHeadings();
        // Each text names its own table position, so row 2, column 4 holds "r2c4" and a cell shown
        // in the wrong place is recognised by its text.
        for (int r = 1; r < 5; ++r)
            for (int c = 0; c < kColumns; ++c)
                table.setCell(c, r, QString("r%1c%2").arg(r).arg(c).toStdString());
        grid = new CouplingGrid(table, &window);
        grid->setGeometry(3, 347, 782, 145);
        window.resize(790, 500);
        // The grid is also the context object of each connection, so the lambdas are disconnected
        // when it is destroyed.
        QObject::connect(grid, &CouplingGrid::cellSelected, grid,
                         [this](int c, int r) { log << QString("select %1 %2").arg(c).arg(r); });
        QObject::connect(grid, &CouplingGrid::mousePressed, grid,
                         [this](QPoint p) { log << QString("press %1 %2").arg(p.x()).arg(p.y()); });
        QObject::connect(grid, &CouplingGrid::clicked, grid, [this] { log << "click"; });
        QObject::connect(grid, &CouplingGrid::editRequested, grid, [this] { log << "edit"; });
        window.show();
    }

    // Centre of a data cell, in viewport coordinates.
    QPoint cellPoint(int col, int row) const
    {
        return grid->visualRect(grid->model()->index(CouplingGrid::viewRow(row), col)).center();
    }
    QString pressText(QPoint viewportPoint) const
    {
        // The grid reports presses in its own coordinates, while the tests aim in viewport
        // coordinates. The viewport lies below the heading, so the expected text has to be mapped
        // before it is compared.
        const QPoint p = grid->viewport()->mapTo(grid, viewportPoint);
        return QString("press %1 %2").arg(p.x()).arg(p.y());
    }
};

// What the platform delivers for a double click: press, release, double-click, release.
void doubleClick(QWidget* widget, QPoint at)
{
    // The second press arrives as a double-click event instead of a press. It is built by hand and
    // sent synchronously, so the widget has handled it before the final release follows.
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
    QMouseEvent second(QEvent::MouseButtonDblClick, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
    QApplication::sendEvent(widget, &second);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
}

}  // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per table row.
class CouplingGridTest : public QObject {
    Q_OBJECT
private slots:
    void showsTheTableWithItsSizes();
    void blankHeadingsShowBlank();
    void pressOnADataCellReportsSelectionThenPressThenClickOnRelease();
    void pressingTheSameCellAgainClicksAgain();
    void keyboardMoveReportsSelectionOnlyAndEnterOrF2AsksForTheEditor_data();
    void keyboardMoveReportsSelectionOnlyAndEnterOrF2AsksForTheEditor();
    void pressesThatSelectNothing_data();
    void pressesThatSelectNothing();
    void cellsCannotBeEditedOrSearched();
    void draggingDoesNotMoveTheSelection();
    void refreshFollowsRowCountAndCells();
};

void CouplingGridTest::showsTheTableWithItsSizes()
{
    GridUnderTest g;
    // The widths add up to 753, which leaves 29 of the grid's 782 pixels, so the columns fit
    // without horizontal scrolling.
    const int widths[] = {53, 114, 124, 162, 170, 130};
    QCOMPARE(g.grid->columnCount(), 6);
    for (int c = 0; c < 6; ++c)
        QCOMPARE(g.grid->columnWidth(c), widths[c]);
    QCOMPARE(g.grid->rowCount(), 4);
    for (int r = 0; r < 4; ++r)
        QCOMPARE(g.grid->rowHeight(r), 16);
    QCOMPARE(g.grid->horizontalHeader()->height(), 16);
    QVERIFY(g.grid->verticalHeader()->isHidden());
    QCOMPARE(g.grid->model()->headerData(3, Qt::Horizontal).toString(), QString("No. of Coupled Nuclei"));
    // Table row 2 must appear with its own text although the heading above it is not a row of the
    // grid.
    QCOMPARE(g.grid->item(CouplingGrid::viewRow(2), 4)->text(), QString("r2c4"));
}

void CouplingGridTest::blankHeadingsShowBlank()
{
    CouplingTable table;  // as at start: blank heading row and one empty data row
    CouplingGrid grid(table);
    QCOMPARE(grid.rowCount(), 1);
    // A table widget falls back to a column number where no heading is set, so an empty string
    // shows that the blank heading really reached the header.
    for (int c = 0; c < kColumns; ++c)
        QCOMPARE(grid.model()->headerData(c, Qt::Horizontal).toString(), QString());
}

void CouplingGridTest::pressOnADataCellReportsSelectionThenPressThenClickOnRelease()
{
    GridUnderTest g;
    const QPoint at = g.cellPoint(4, 2);
    QTest::mousePress(g.grid->viewport(), Qt::LeftButton, {}, at);
    // Selection and press are reported while the button is still down, the selection first, so a
    // receiver of the press already knows the cell. The click waits for the release.
    QCOMPARE(g.log, QStringList({"select 4 2", g.pressText(at)}));
    QTest::mouseRelease(g.grid->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(g.log, QStringList({"select 4 2", g.pressText(at), "click"}));
    QCOMPARE(g.grid->currentRow(), CouplingGrid::viewRow(2));
    QCOMPARE(g.grid->currentColumn(), 4);
}

void CouplingGridTest::pressingTheSameCellAgainClicksAgain()
{
    GridUnderTest g;
    const QPoint at = g.cellPoint(1, 3);
    QTest::mouseClick(g.grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseClick(g.grid->viewport(), Qt::LeftButton, {}, at);
    // A quick double press is two presses too.
    doubleClick(g.grid->viewport(), at);
    const QStringList once{"select 1 3", g.pressText(at), "click"};
    // Two single clicks and the double press make four presses, each giving the full select,
    // press, click sequence. The repeated "select 1 3" matters: it is reported even though the
    // current cell does not change.
    QCOMPARE(g.log, once + once + once + once);
}

void CouplingGridTest::keyboardMoveReportsSelectionOnlyAndEnterOrF2AsksForTheEditor_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
    // The keypad key arrives with KeypadModifier set, so a grid that accepted only unmodified keys
    // would fail this row.
    QTest::newRow("Enter on the keypad") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
    QTest::newRow("F2") << int(Qt::Key_F2) << int(Qt::NoModifier);
}

void CouplingGridTest::keyboardMoveReportsSelectionOnlyAndEnterOrF2AsksForTheEditor()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    GridUnderTest g;
    // Puts the current cell at column 1, row 1. The log is cleared afterwards so that only the
    // keyboard's reports remain.
    QTest::mouseClick(g.grid->viewport(), Qt::LeftButton, {}, g.cellPoint(1, 1));
    g.log.clear();
    QTest::keyClick(g.grid, Qt::Key_Down);
    QTest::keyClick(g.grid, Qt::Key_Right);
    // Down leads from row 1 to row 2 and Right from column 1 to column 2. Neither key may add a
    // press or a click.
    QCOMPARE(g.log, QStringList({"select 1 2", "select 2 2"}));
    QTest::keyClick(g.grid, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(g.log, QStringList({"select 1 2", "select 2 2", "edit"}));
    // With Ctrl the key is not the grid's: nothing is asked for.
    QTest::keyClick(g.grid, Qt::Key(key), Qt::ControlModifier);
    QCOMPARE(g.log.count("edit"), 1);
    // Against the last row nothing moves and nothing is reported.
    QTest::keyClick(g.grid, Qt::Key_End, Qt::ControlModifier);
    // The jump to the last cell may be logged itself, so it is dropped before the Down key that
    // must stay silent.
    g.log.clear();
    QTest::keyClick(g.grid, Qt::Key_Down);
    QCOMPARE(g.log, QStringList());
}

void CouplingGridTest::pressesThatSelectNothing_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("heading row") << "heading" << Qt::LeftButton;
    QTest::newRow("below the last row") << "below" << Qt::LeftButton;
    QTest::newRow("right button on a cell") << "cell" << Qt::RightButton;
    QTest::newRow("middle button on a cell") << "cell" << Qt::MiddleButton;
}

void CouplingGridTest::pressesThatSelectNothing()
{
    QFETCH(QString, where);
    QFETCH(Qt::MouseButton, button);
    GridUnderTest g;
    // Selects column 2, row 1 as the highlight that the press under test must leave alone.
    QTest::mouseClick(g.grid->viewport(), Qt::LeftButton, {}, g.cellPoint(2, 1));
    g.log.clear();

    QWidget* target = g.grid->viewport();
    // Column 4, row 3 is the target for the right and middle button cases; the other two cases
    // replace it.
    QPoint at = g.cellPoint(4, 3);
    if (where == "heading") {
        target = g.grid->horizontalHeader()->viewport();
        // A point 20 pixels into column 4 and halfway down the 16 pixel heading.
        at = QPoint(g.grid->columnViewportPosition(4) + 20, 8);
    } else if (where == "below") {
        // Four rows of 16 pixels end at 64, far above the bottom of the viewport in a grid 145
        // pixels high. The indexAt check stops the test if that ever ceases to hold.
        at = QPoint(60, g.grid->viewport()->height() - 3);
        QVERIFY(!g.grid->indexAt(at).isValid());
    }
    QTest::mouseClick(target, button, {}, at);

    // Only the press itself is reported, in grid coordinates; the highlight stays.
    const QPoint gridPoint = target->mapTo(g.grid, at);
    QCOMPARE(g.log, QStringList({QString("press %1 %2").arg(gridPoint.x()).arg(gridPoint.y())}));
    QCOMPARE(g.grid->currentRow(), CouplingGrid::viewRow(1));
    QCOMPARE(g.grid->currentColumn(), 2);
}

void CouplingGridTest::cellsCannotBeEditedOrSearched()
{
    GridUnderTest g;
    const QPoint at = g.cellPoint(4, 1);
    doubleClick(g.grid->viewport(), at);
    QTest::keyClick(g.grid, Qt::Key_F2);
    // Column 4 holds "r3c4" in row 3, so a view with keyboard search would jump there from row 1.
    QTest::keyClicks(g.grid, "r3");
    QTest::keyClick(g.grid, Qt::Key_Return);
    // An item view's usual text editor is a line edit among its children, so finding none means
    // that no editor was opened in the grid.
    QVERIFY(g.grid->findChildren<QLineEdit*>().isEmpty());
    QCOMPARE(g.grid->item(CouplingGrid::viewRow(1), 4)->text(), QString("r1c4"));
    QCOMPARE(g.table.cell(4, 1), std::string("r1c4"));
    // Typing does not jump to a cell that starts with the typed text; F2 and Return ask for the
    // program's own editor of the cell, never an editor in the grid.
    QCOMPARE(g.grid->currentRow(), CouplingGrid::viewRow(1));
    // The double press gives the two clicks; F2 and Return give one edit request each.
    QCOMPARE(g.log.count("click"), 2);
    QCOMPARE(g.log.count("edit"), 2);
}

void CouplingGridTest::draggingDoesNotMoveTheSelection()
{
    GridUnderTest g;
    const QPoint from = g.cellPoint(1, 1);
    const QPoint to = g.cellPoint(3, 3);
    QTest::mousePress(g.grid->viewport(), Qt::LeftButton, {}, from);
    // A move is caused by no button, hence NoButton, but the left button is listed as held.
    // Without that the view would see plain hovering and not a drag.
    QMouseEvent move(QEvent::MouseMove, to, g.grid->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(g.grid->viewport(), &move);
    QTest::mouseRelease(g.grid->viewport(), Qt::LeftButton, {}, to);
    // The release over column 3, row 3 still completes the click that began at column 1, row 1,
    // and no second selection is reported.
    QCOMPARE(g.log, QStringList({"select 1 1", g.pressText(from), "click"}));
    QCOMPARE(g.grid->currentRow(), CouplingGrid::viewRow(1));
    QCOMPARE(g.grid->currentColumn(), 1);
}

void CouplingGridTest::refreshFollowsRowCountAndCells()
{
    GridUnderTest g;
    // Deleting row 2 moves row 3 up, so "r3c4" is expected in row 2 below. The table then grows to
    // 13 rows, which is the heading and 12 data rows.
    g.table.deleteRow(2);
    g.table.setRowCount(13);
    g.table.setCell(ColNucleus, 12, "19F (I=1/2)");
    g.grid->refresh();
    QCOMPARE(g.grid->rowCount(), 12);
    QCOMPARE(g.grid->item(CouplingGrid::viewRow(2), 4)->text(), QString("r3c4"));
    QCOMPARE(g.grid->item(CouplingGrid::viewRow(12), 1)->text(), QString("19F (I=1/2)"));
    QCOMPARE(g.grid->rowHeight(CouplingGrid::viewRow(12)), 16);
    // Only the heading row is left: the grid must be empty yet keep its headings.
    g.table.setRowCount(1);
    g.grid->refresh();
    QCOMPARE(g.grid->rowCount(), 0);
    QCOMPARE(g.grid->model()->headerData(1, Qt::Horizontal).toString(), QString("Nucleus"));
}

// Supplies main with a QApplication, which widgets need. The moc file is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(CouplingGridTest)
#include "couplinggrid_test.moc"
