/*
 * Drives the coupling table's editor with simulated mouse and key events and checks what the user
 * would see and what gets stored. Each test builds its own EditorWindow, changes it by clicks,
 * keys or direct table writes, then compares the table, the grid, the open popups and the recorded
 * messages. Table cells are addressed as (column, row) with row 0 holding the headings, while the
 * grid shows only the data rows, so CouplingGrid::viewRow translates between the two. Modal
 * dialogs block the call that opens them, so their answer has to be queued before the click, key
 * or menu choice that brings them up.
 */
#include "couplings/cellinputdialog.h"
#include "couplings/couplingediting.h"
#include "couplings/isotopechooser.h"
#include "tests/couplings/editorwindow.h"
#include "tests/support/modaldialogs.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>

using namespace velmora;
using velmora::testing::answerNextModal;
using velmora::testing::EditorWindow;

namespace {

// Expected when a text does not parse as a number, such as "4O" or "1/2". A number outside the
// allowed range gives a range message instead, and an empty abundance gives a third text.
const QString kInputError = "Input Error!!! Please check!!!";

// Replaces the whole content through key events: select all, delete, then type. Without the first
// two steps the text would be added to the start value the dialog was loaded with. An empty `text`
// leaves the field empty, which the "abundance empty" case relies on.
void typeInto(QLineEdit* edit, const QString& text)
{
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// What the next cell input dialog showed, and whether OK left it open (a refused text).
struct CellInputSeen {
    // Both are read before anything is typed, so startText is the value the dialog was opened
    // with.
    QString objectName, startText;
    bool stayedOpen = false;
};

// Types `typed` into the next cell input dialog and presses OK; a dialog left open is cancelled.
void answerCellInput(const QString& typed, CellInputSeen& seen)
{
    // The callback runs later, once the dialog is up, so `typed` is copied into it while `seen` is
    // held by reference and has to outlive the dialog. Call this before the action that opens the
    // dialog; that action returns only after the dialog has closed.
    answerNextModal<CellInputDialog>([typed, &seen](CellInputDialog& d) {
        seen.objectName = d.objectName();
        seen.startText = d.valueEdit()->text();
        typeInto(d.valueEdit(), typed);
        QTest::mouseClick(d.okButton(), Qt::LeftButton);
        // An accepted dialog is hidden as soon as OK has been handled, so one still visible here
        // has refused the text.
        seen.stayedOpen = d.isVisible();
    });
}

// Reads one stored row from the table, not from the grid, in column order: row number, nucleus,
// spin x 2, count, coupling, abundance. Tests that also care about the display compare the grid
// item separately.
QStringList rowCells(const CouplingTable& t, int r)
{
    QStringList cells;
    for (int c = 0; c < kColumns; ++c)
        cells << QString::fromStdString(t.cell(c, r));
    return cells;
}

// Right of and below the popup point by a fifth of the dialog's outer size.
QPoint dialogPlace(const EditorWindow& w)
{
    // The frame size is known only once the dialog has been shown, so this serves for a dialog
    // that is already open. Tests of the first placement use fixed sizes instead. Call it after
    // the click under test, because it reads the current popup point.
    const QRect outer = w.dialog->frameGeometry();
    return w.editor->popupPoint() + QPoint(outer.width() / 5, outer.height() / 5);
}

}  // namespace

// QtTest runs the private slots as tests. A slot ending in _data is not a test itself: it fills
// the table of cases, and the slot of the same name without the suffix then runs once for each
// row, reading its values with QFETCH. Renaming one of a pair without the other breaks that link.
class CouplingEditorTest : public QObject {
    Q_OBJECT
private slots:
    void popupPointFollowsThePressedControl_data();
    void popupPointFollowsThePressedControl();
    void addNucleusFromTheKeyboardOpensAtTheLastPressPoint_data();
    void addNucleusFromTheKeyboardOpensAtTheLastPressPoint();
    void addNucleusAtStartAppendsRowTwoWithoutHeadings();
    void addNucleusOnTheHeadingRowAloneWritesTheHeadings();
    void dismissedNucleusMenuLeavesTheRowEmpty();
    void nucleusMenuFillsTheSelectedRow_data();
    void nucleusMenuFillsTheSelectedRow();
    void choosingANucleusAgainResetsCountAndCoupling();
    void nucleusMenuKeepsItsSevenEntriesThenOtherIsotope();
    void countMenuOffersZeroToThirtyThenOther();
    void countMenuWritesTheCountAlone_data();
    void countMenuWritesTheCountAlone();
    void otherCountTakesThirtyOneToHundred_data();
    void otherCountTakesThirtyOneToHundred();
    void rowColumnOpensNothing();
    void arrowKeysPassOverCellsAndEnterOrF2OpensTheEditor_data();
    void arrowKeysPassOverCellsAndEnterOrF2OpensTheEditor();
    void returnConfirmsTheSpinAndAbundanceDialogsOpenedFromTheKeyboard_data();
    void returnConfirmsTheSpinAndAbundanceDialogsOpenedFromTheKeyboard();
    void spinAndAbundanceCellsTakeCheckedTexts_data();
    void spinAndAbundanceCellsTakeCheckedTexts();
    void otherIsotopeFillsTheRowTheMenuWasOpenedFor();
    void otherIsotopeClosedWithEscapeChangesNothing();
    void isotopeSwapOfferedThroughTheMenu_data();
    void isotopeSwapOfferedThroughTheMenu();
    void couplingCellOpensTheDialogBesideThePopupPoint();
    void blankCouplingCellAsksForTheNucleusFirst_data();
    void blankCouplingCellAsksForTheNucleusFirst();
    void refusedCouplingCellStillMovesAnOpenDialog();
    void deleteRow_data();
    void deleteRow();
    void rowsBeyondTenCanBeSelectedAndFilled();
};

void CouplingEditorTest::popupPointFollowsThePressedControl_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QPoint>("press");     // in the control's own coordinates
    QTest::addColumn<QPoint>("expected");  // x_mouse, y_mouse
    // Window at (40, 30); grid at (3, 347); Add_Nucleus at (57, 313), 120 wide.
    QTest::newRow("grid") << "grid" << Qt::LeftButton << QPoint(200, 70) << QPoint(40 + 3 + 200, 30 + 347 + 70);
    // The header belongs to the grid's area, so it follows the same sum: 40 + 3 + 300 = 343 and 30
    // + 347 + 5 = 382.
    QTest::newRow("grid heading row") << "grid" << Qt::LeftButton << QPoint(300, 5) << QPoint(343, 382);
    QTest::newRow("grid, right button") << "grid" << Qt::RightButton << QPoint(100, 30) << QPoint(143, 407);
    // On the button the point lies beyond its right edge and the window's (40, 30) is left out: x
    // is 57 + 120 + 5 = 182 and y is 313 + 7 = 320.
    QTest::newRow("button, no window position") << "button" << Qt::LeftButton << QPoint(5, 7) << QPoint(182, 320);
    QTest::newRow("button, right button") << "button" << Qt::RightButton << QPoint(110, 20) << QPoint(287, 333);
    // On the bare window only the window position is added: 40 + 700 = 740 and 30 + 100 = 130.
    QTest::newRow("window surface") << "window" << Qt::LeftButton << QPoint(700, 100) << QPoint(740, 130);
    QTest::newRow("window surface, middle button") << "window" << Qt::MiddleButton << QPoint(10, 5) << QPoint(50, 35);
}

void CouplingEditorTest::popupPointFollowsThePressedControl()
{
    QFETCH(QString, control);
    QFETCH(Qt::MouseButton, button);
    QFETCH(QPoint, press);
    QFETCH(QPoint, expected);
    EditorWindow w;
    w.fillProtons({"10", "20", "30"});
    QWidget* target = &w;
    if (control == "grid") {
        // The press point is in grid coordinates; deliver it to whichever part of the grid is there.
        target = w.grid->childAt(press);
        // childAt returns null where the grid has no child widget, and the mapping below needs a
        // real target.
        QVERIFY(target);
        // Mouse events carry positions relative to the widget that receives them, so the point is
        // converted from the grid to its child. The expected global point is unaffected.
        press = target->mapFrom(w.grid, press);
    } else if (control == "button") {
        target = w.addNucleus;
    }
    QTest::mousePress(target, button, {}, press);
    // Compared between press and release, which shows that the press alone sets the point, without
    // waiting for a full click.
    QCOMPARE(w.editor->popupPoint(), expected);
    QTest::mouseRelease(target, button, {}, press);
    // A left click on Add_Nucleus completes with the release and opens this menu, so it is closed
    // before the window goes away. Hiding a menu that is not open does nothing.
    w.editor->nucleusMenu()->hide();
}

void CouplingEditorTest::addNucleusFromTheKeyboardOpensAtTheLastPressPoint_data()
{
    QTest::addColumn<bool>("pressedBefore");
    QTest::addColumn<QPoint>("expected");
    QTest::newRow("no press yet") << false << QPoint(0, 0);
    QTest::newRow("after a press on the window") << true << QPoint(40 + 600, 30 + 200);
}

void CouplingEditorTest::addNucleusFromTheKeyboardOpensAtTheLastPressPoint()
{
    QFETCH(bool, pressedBefore);
    QFETCH(QPoint, expected);
    EditorWindow w;
    // This click on the bare window only records a popup point, (640, 230); the key press that
    // follows has no position of its own to replace it with.
    if (pressedBefore)
        QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(600, 200));
    QTest::keyClick(w.addNucleus, Qt::Key_Space);
    // The table starts with the heading row and one empty row, so one appended row makes three.
    QCOMPARE(w.table.rowCount(), 3);
    QCOMPARE(w.editor->popupPoint(), expected);
    QCOMPARE(w.openPopups(), QStringList{"nucleus menu"});
    if (pressedBefore)  // at the screen's corner the toolkit keeps the menu a few pixels inside
        QCOMPARE(w.editor->nucleusMenu()->pos(), expected);
}

// The heading texts are written only when the heading row stands alone. Here an empty row 1 is
// already present, so the new row gets index 2 and row 0 stays blank.
void CouplingEditorTest::addNucleusAtStartAppendsRowTwoWithoutHeadings()
{
    EditorWindow w;
    QTest::mouseClick(w.addNucleus, Qt::LeftButton, {}, QPoint(10, 12));
    QCOMPARE(w.table.rowCount(), 3);
    QCOMPARE(w.grid->rowCount(), 2);
    for (int c = 0; c < kColumns; ++c)
        QVERIFY(w.table.cell(c, 0).empty());
    QCOMPARE(w.table.col_selected, 1);
    QCOMPARE(w.table.row_selected, 2);
    QVERIFY(w.changes > 0);
    QCOMPARE(w.openPopups(), QStringList{"nucleus menu"});
    // Same rule as for the popup point of a button press: x is 57 + 120 + 10 = 187 and y is 313 +
    // 12 = 325.
    QCOMPARE(w.editor->nucleusMenu()->pos(), QPoint(57 + 120 + 10, 313 + 12));
    // The grid's highlight does not follow: only the indicators name the new row.
    QVERIFY(w.grid->currentRow() != CouplingGrid::viewRow(2));

    EditorWindow::choose(w.editor->nucleusMenu(), "N14N1");
    QCOMPARE(w.column(ColNucleus), QStringList({"", "14N (I=1)"}));
    // The row number is written together with the nucleus, so the untouched row 1 has neither.
    QCOMPARE(w.column(ColRow), QStringList({"", "2"}));
    QCOMPARE(w.grid->item(CouplingGrid::viewRow(2), ColNucleus)->text(), QString("14N (I=1)"));
}

void CouplingEditorTest::addNucleusOnTheHeadingRowAloneWritesTheHeadings()
{
    EditorWindow w;
    // Leaves the heading row alone, the state in which Add_Nucleus writes the headings. The grid
    // is refreshed by hand because the table was changed directly.
    w.table.setRowCount(1);
    w.grid->refresh();
    QTest::mouseClick(w.addNucleus, Qt::LeftButton);
    QCOMPARE(w.table.rowCount(), 2);
    QStringList headings;
    // The headings are read from the grid's header, not from table row 0, so this also covers
    // their way to the display.
    for (int c = 0; c < kColumns; ++c)
        headings << w.grid->model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headings, QStringList({"Row", "Nucleus", "Nuclear Spin x 2", "No. of Coupled Nuclei", "Coupling Const (G)",
                                    "Abundance (%)"}));
    QCOMPARE(w.table.col_selected, 1);
    // The appended row is row 1 here, directly below the headings, and the menu choice that
    // follows fills it.
    QCOMPARE(w.table.row_selected, 1);
    QCOMPARE(w.openPopups(), QStringList{"nucleus menu"});
    EditorWindow::choose(w.editor->nucleusMenu(), "N1H1");
    QCOMPARE(w.column(ColNucleus), QStringList{"1H (I=1/2)"});
}

void CouplingEditorTest::dismissedNucleusMenuLeavesTheRowEmpty()
{
    EditorWindow w;
    w.fillProtons({"10", "20"});
    QTest::mouseClick(w.addNucleus, Qt::LeftButton);
    // Escape closes the menu without a choice. The row appended by the click stays, with neither
    // nucleus nor number.
    QTest::keyClick(w.editor->nucleusMenu(), Qt::Key_Escape);
    QCOMPARE(w.openPopups(), QStringList());
    QCOMPARE(w.column(ColNucleus), QStringList({"1H (I=1/2)", "1H (I=1/2)", ""}));
    QCOMPARE(w.column(ColRow), QStringList({"1", "2", ""}));

    // A deletion elsewhere numbers the empty row, and only that.
    w.clickCell(ColRow, 1);
    QTest::mouseClick(w.deleteRow, Qt::LeftButton);
    // Deleting row 1 moves the empty row from 3 to 2 and renumbers by position, so it now carries
    // a "2" although its nucleus and coupling are still blank.
    QCOMPARE(w.column(ColRow), QStringList({"1", "2"}));
    QCOMPARE(w.column(ColNucleus), QStringList({"1H (I=1/2)", ""}));
    QCOMPARE(w.column(ColCoupling), QStringList({"20", ""}));
}

void CouplingEditorTest::nucleusMenuFillsTheSelectedRow_data()
{
    // The columns are the menu action's object name, its caption, and all six cells of row 3 after
    // the choice. A choice sets count 1 and coupling 10, and the spin column holds twice the spin,
    // so I=5/2 is stored as 5. Abundance is 100 for the menu's entries except 195Pt, which gets
    // 33.8.
    QTest::addColumn<QString>("component");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("row3");
    QTest::newRow("1H") << "N1H1"
                        << "1H" << QStringList{"3", "1H (I=1/2)", "1", "1", "10", "100"};
    QTest::newRow("2H") << "N2H1"
                        << "2H (D)" << QStringList{"3", "2H (D; I=1)", "2", "1", "10", "100"};
    QTest::newRow("14N") << "N14N1"
                         << "14N" << QStringList{"3", "14N (I=1)", "2", "1", "10", "100"};
    QTest::newRow("15N") << "N15N1"
                         << "15N" << QStringList{"3", "15N (I=1/2)", "1", "1", "10", "100"};
    QTest::newRow("19F") << "N19F1"
                         << "19F" << QStringList{"3", "19F (I=1/2)", "1", "1", "10", "100"};
    QTest::newRow("55Mn") << "N55Mn1"
                          << "55Mn" << QStringList{"3", "55Mn (I=5/2)", "5", "1", "10", "100"};
    QTest::newRow("195Pt") << "N195Pt1"
                           << "195Pt" << QStringList{"3", "195Pt (I=1/2)", "1", "1", "10", "33.8"};
}

void CouplingEditorTest::nucleusMenuFillsTheSelectedRow()
{
    QFETCH(QString, component);
    QFETCH(QString, caption);
    QFETCH(QStringList, row3);
    EditorWindow w;
    w.table.setRowCount(4);  // heading row and three empty rows
    w.grid->refresh();
    w.clickCell(ColNucleus, 3);
    QCOMPARE(w.openPopups(), QStringList{"nucleus menu"});
    QCOMPARE(w.editor->nucleusMenu()->findChild<QAction*>(component)->text(), caption);
    EditorWindow::choose(w.editor->nucleusMenu(), component);
    // Stored and displayed texts are gathered separately, so a choice that reaches the table but
    // not the grid, or the other way round, is caught.
    QStringList shown, stored;
    for (int c = 0; c < kColumns; ++c) {
        stored << QString::fromStdString(w.table.cell(c, 3));
        shown << w.grid->item(CouplingGrid::viewRow(3), c)->text();
    }
    QCOMPARE(stored, row3);
    QCOMPARE(shown, row3);
    // The choice goes to the selected row 3, not to the first empty one, so rows 1 and 2 stay
    // blank.
    QCOMPARE(w.column(ColNucleus), QStringList({"", "", row3[1]}));
}

// Going from 1H to 19F changes the element, so no scaling is offered and the row falls back to the
// defaults: count 6 becomes 1 and coupling 4.5 becomes 10. Row 1 keeps its values.
void CouplingEditorTest::choosingANucleusAgainResetsCountAndCoupling()
{
    EditorWindow w;
    w.fillProtons({"10", "4.5"});
    w.table.setCell(ColCount, 2, "6");
    w.grid->refresh();
    w.clickCell(ColNucleus, 2);
    QVERIFY(w.editor->nucleusMenu()->isVisible());
    // Menus open exactly at the popup point, unlike the coupling dialog, which is shifted by a
    // fifth of its size.
    QCOMPARE(w.editor->nucleusMenu()->pos(), w.editor->popupPoint());
    EditorWindow::choose(w.editor->nucleusMenu(), "N19F1");
    QCOMPARE(w.column(ColNucleus), QStringList({"1H (I=1/2)", "19F (I=1/2)"}));
    QCOMPARE(w.column(ColCount), QStringList({"1", "1"}));
    QCOMPARE(w.column(ColCoupling), QStringList({"10", "10"}));
}

void CouplingEditorTest::nucleusMenuKeepsItsSevenEntriesThenOtherIsotope()
{
    EditorWindow w;
    QStringList captions, names;
    for (QAction* action : w.editor->nucleusMenu()->actions()) {
        // A separator has no caption to compare, so "--" stands in for it and its position is
        // checked along with the entries.
        captions << (action->isSeparator() ? "--" : action->text());
        names << action->objectName();
    }
    QCOMPARE(captions, QStringList({"1H", "2H (D)", "14N", "15N", "19F", "55Mn", "195Pt", "--",
                                    QString::fromUtf8("Other isotope\u2026")}));
    // Only the seven isotope entries and the last one are compared by name, which leaves out the
    // separator at index 7. Other tests pick entries by these names, so they have to stay as they
    // are.
    QCOMPARE(names.mid(0, 7), QStringList({"N1H1", "N2H1", "N14N1", "N15N1", "N19F1", "N55Mn1", "N195Pt1"}));
    QCOMPARE(names.last(), QString("otherIsotope"));
}

void CouplingEditorTest::countMenuOffersZeroToThirtyThenOther()
{
    EditorWindow w;
    QStringList captions, names;
    for (QAction* action : w.editor->countMenu()->actions()) {
        captions << action->text();
        names << action->objectName();
    }
    QStringList expectedCaptions, expectedNames;
    for (int k = 0; k <= 30; ++k) {
        expectedCaptions << QString::number(k);
        // The object names follow two schemes. Counts 0 to 6 are MenuItem1 to MenuItem7, one ahead
        // of the count; from 7 on the name is "N", the count and a "1", so 7 is N71 and 30 is
        // N301.
        expectedNames << (k < 7 ? "MenuItem" + QString::number(k + 1) : "N" + QString::number(k) + "1");
    }
    expectedCaptions << QString::fromUtf8("Other\u2026");
    expectedNames << "otherCount";
    QCOMPARE(captions, expectedCaptions);
    QCOMPARE(names, expectedNames);
}

void CouplingEditorTest::countMenuWritesTheCountAlone_data()
{
    // The cases sit on both sides of the change in naming, at 6 and 7, and at the two ends of the
    // menu, 0 and 30.
    QTest::addColumn<QString>("component");
    QTest::addColumn<QString>("count");
    QTest::newRow("0") << "MenuItem1"
                       << "0";
    QTest::newRow("6") << "MenuItem7"
                       << "6";
    QTest::newRow("7") << "N71"
                       << "7";
    QTest::newRow("30") << "N301"
                        << "30";
}

void CouplingEditorTest::countMenuWritesTheCountAlone()
{
    QFETCH(QString, component);
    QFETCH(QString, count);
    EditorWindow w;
    // At start row 1 is empty: the count goes in alone, the row keeps no nucleus.
    w.clickCell(ColCount, 1);
    QCOMPARE(w.openPopups(), QStringList{"count menu"});
    EditorWindow::choose(w.editor->countMenu(), component);
    QStringList row1;
    for (int c = 0; c < kColumns; ++c)
        row1 << QString::fromStdString(w.table.cell(c, 1));
    // Writing a count fills in neither the row number nor the nucleus, spin, coupling or
    // abundance; those come with the choice of a nucleus.
    QCOMPARE(row1, QStringList({"", "", "", count, "", ""}));
    QCOMPARE(w.grid->item(CouplingGrid::viewRow(1), ColCount)->text(), count);
}

void CouplingEditorTest::otherCountTakesThirtyOneToHundred_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("count");  // column 3 afterwards
    QTest::addColumn<QStringList>("messages");
    const QString range = "No. of Coupled Nuclei must be a whole number from 31 to 100!!";
    QTest::newRow("31") << "31"
                        << "31" << QStringList{};
    QTest::newRow("100") << " 100 "
                         << "100" << QStringList{};
    // 30 lies just below the dialog's range and is refused, so the cell keeps its earlier 6. The
    // accepted " 100 " shows that surrounding blanks are dropped before the value is stored.
    QTest::newRow("30 belongs to the menu") << "30"
                                            << "6" << QStringList{range};
    QTest::newRow("101") << "101"
                         << "6" << QStringList{range};
    // The second character is the letter O, so the text fails as a number before any range is
    // considered.
    QTest::newRow("not a number") << "4O"
                                  << "6" << QStringList{kInputError};
}

void CouplingEditorTest::otherCountTakesThirtyOneToHundred()
{
    QFETCH(QString, typed);
    QFETCH(QString, count);
    QFETCH(QStringList, messages);
    EditorWindow w;
    w.fillProtons({"10", "20"});
    w.table.setCell(ColCount, 2, "6");
    w.grid->refresh();
    w.clickCell(ColCount, 2);
    CellInputSeen seen;
    // Queued first, because choosing "otherCount" opens the modal dialog and does not return until
    // it has been dealt with.
    answerCellInput(typed, seen);
    EditorWindow::choose(w.editor->countMenu(), "otherCount");
    QCOMPARE(seen.objectName, QString("CountInput"));
    QCOMPARE(seen.startText, QString("6"));
    // Every refusal in the cases comes with a message, so an expected message also means that the
    // dialog stayed open after OK.
    QCOMPARE(seen.stayedOpen, !messages.isEmpty());
    QCOMPARE(w.dialogs.messages, messages);
    QCOMPARE(w.column(ColCount), QStringList({"1", count}));
    QCOMPARE(w.grid->item(CouplingGrid::viewRow(2), ColCount)->text(), count);
}

// A click in the Row column selects without opening anything. Other tests depend on this to select
// a row, for a deletion or as the starting point for arrow keys, with no popup left in the way.
void CouplingEditorTest::rowColumnOpensNothing()
{
    EditorWindow w;
    w.fillProtons({"10", "20"});
    w.clickCell(ColRow, 2);
    QCOMPARE(w.table.col_selected, int(ColRow));
    QCOMPARE(w.table.row_selected, 2);
    QCOMPARE(w.openPopups(), QStringList());
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(w.dialogs.messages, QStringList());
}

void CouplingEditorTest::arrowKeysPassOverCellsAndEnterOrF2OpensTheEditor_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("opened");
    QTest::newRow("Return on the nucleus") << int(ColNucleus) << int(Qt::Key_Return) << "nucleus menu";
    QTest::newRow("Enter on the count") << int(ColCount) << int(Qt::Key_Enter) << "count menu";
    QTest::newRow("F2 on the coupling") << int(ColCoupling) << int(Qt::Key_F2) << "dialog";
}

void CouplingEditorTest::arrowKeysPassOverCellsAndEnterOrF2OpensTheEditor()
{
    QFETCH(int, col);
    QFETCH(int, key);
    QFETCH(QString, opened);
    EditorWindow w;
    w.fillProtons({"10", "20"});
    w.clickCell(ColRow, 1);
    // Remembers the point of the last mouse press, to show later that keyboard use leaves it
    // alone.
    const QPoint pressed = w.editor->popupPoint();
    // Across row 1 to the column and down to row 2, passing the spin edit's and every other
    // cell without opening anything.
    for (int c = 0; c < col; ++c) {
        QTest::keyClick(w.grid, Qt::Key_Right);
        QCOMPARE(w.openPopups(), QStringList());
    }
    QTest::keyClick(w.grid, Qt::Key_Down);
    QCOMPARE(w.openPopups(), QStringList());
    // The selection indicators follow the arrow keys too, and the editor opened next acts on the
    // cell they name.
    QCOMPARE(w.table.col_selected, col);
    QCOMPARE(w.table.row_selected, 2);

    QTest::keyClick(w.grid, Qt::Key(key));
    QCOMPARE(w.openPopups(), QStringList{opened});
    // Opened at the cell, while the popup point stays the mouse's.
    QCOMPARE(w.editor->popupPoint(), pressed);
    // visualRect is relative to the viewport, not to the grid with its header, so the viewport has
    // to do the conversion to screen coordinates.
    const QPoint corner = w.grid->viewport()->mapToGlobal(
        w.grid->visualRect(w.grid->model()->index(CouplingGrid::viewRow(2), col)).bottomLeft());
    if (opened == "dialog") {
        // Placed before it was first shown, when its frame was not known yet.
        QCOMPARE(w.dialog->pos(), corner + QPoint(243 / 5, 124 / 5));
        QCOMPARE(w.dialog->couplingEdit()->text(), QString("20"));
    }
}

void CouplingEditorTest::returnConfirmsTheSpinAndAbundanceDialogsOpenedFromTheKeyboard_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("typed");
    QTest::newRow("spin") << int(ColSpin2) << "3";
    QTest::newRow("abundance") << int(ColAbundance) << "50.5";
}

void CouplingEditorTest::returnConfirmsTheSpinAndAbundanceDialogsOpenedFromTheKeyboard()
{
    QFETCH(int, col);
    QFETCH(QString, typed);
    EditorWindow w;
    w.fillProtons({"10"});
    w.clickCell(ColRow, 1);
    for (int c = 0; c < col; ++c)
        QTest::keyClick(w.grid, Qt::Key_Right);
    // Set only inside the callback, so it stays false both when Return leaves the dialog open and
    // when no dialog appears at all.
    bool closed = false;
    answerNextModal<CellInputDialog>([typed, &closed](CellInputDialog& d) {
        typeInto(d.valueEdit(), typed);
        // Return is sent to the text field, not to the OK button, so this checks that the key
        // confirms the dialog from where the user is typing.
        QTest::keyClick(d.valueEdit(), Qt::Key_Return);
        closed = !d.isVisible();
    });
    QTest::keyClick(w.grid, Qt::Key_F2);
    QVERIFY(closed);
    QCOMPARE(QString::fromStdString(w.table.cell(col, 1)), typed);
    QCOMPARE(w.dialogs.messages, QStringList());
}

void CouplingEditorTest::spinAndAbundanceCellsTakeCheckedTexts_data()
{
    QTest::addColumn<int>("col");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("cell");  // the cell afterwards
    QTest::addColumn<QStringList>("messages");
    const QString spinRange = "Nuclear Spin x 2 must be a whole number from 1 to 20!!";
    const QString abundanceRange = "Abundance (%) must be from 0.01 to 100!!";
    // Refused texts leave the old cell, 1 for the spin and 100 for the abundance. Accepted ones
    // are stored tidied up: " 20" loses its blank and 33.832 is cut to 33.83.
    QTest::newRow("spin 7") << int(ColSpin2) << "7"
                            << "7" << QStringList{};
    QTest::newRow("spin 20") << int(ColSpin2) << " 20"
                             << "20" << QStringList{};
    QTest::newRow("spin 21") << int(ColSpin2) << "21"
                             << "1" << QStringList{spinRange};
    QTest::newRow("spin half") << int(ColSpin2) << "1/2"
                               << "1" << QStringList{kInputError};
    QTest::newRow("abundance 1.07") << int(ColAbundance) << "1.07"
                                    << "1.07" << QStringList{};
    QTest::newRow("abundance to hundredths") << int(ColAbundance) << "33.832"
                                             << "33.83" << QStringList{};
    QTest::newRow("abundance 0") << int(ColAbundance) << "0"
                                 << "100" << QStringList{abundanceRange};
    QTest::newRow("abundance above 100") << int(ColAbundance) << "100.5"
                                         << "100" << QStringList{abundanceRange};
    // An empty text has its own message, unlike "1/2" in the spin cell, which gives the general
    // input error.
    QTest::newRow("abundance empty") << int(ColAbundance) << ""
                                     << "100" << QStringList{"'' is not a valid number."};
}

void CouplingEditorTest::spinAndAbundanceCellsTakeCheckedTexts()
{
    QFETCH(int, col);
    QFETCH(QString, typed);
    QFETCH(QString, cell);
    QFETCH(QStringList, messages);
    EditorWindow w;
    w.fillProtons({"10", "20", "30"});
    // Taken before the edit, so that the rows on either side of row 2 can be shown to be untouched
    // afterwards.
    const QStringList row1 = rowCells(w.table, 1), row3 = rowCells(w.table, 3);
    CellInputSeen seen;
    // The click on the next line opens the modal dialog directly, so the answer has to be waiting
    // by then.
    answerCellInput(typed, seen);
    w.clickCell(col, 2);
    QCOMPARE(seen.objectName, QString(col == ColSpin2 ? "SpinInput" : "AbundanceInput"));
    QCOMPARE(seen.startText, QString(col == ColSpin2 ? "1" : "100"));
    QCOMPARE(seen.stayedOpen, !messages.isEmpty());
    QCOMPARE(w.dialogs.messages, messages);

    // Row 2 as fillProtons leaves it, with just the edited column replaced; any side effect on the
    // other five cells would show up as a difference.
    QStringList row2{"2", "1H (I=1/2)", "1", "1", "20", "100"};
    row2[col] = cell;
    QCOMPARE(rowCells(w.table, 2), row2);
    QCOMPARE(w.grid->item(CouplingGrid::viewRow(2), col)->text(), cell);
    QCOMPARE(rowCells(w.table, 1), row1);
    QCOMPARE(rowCells(w.table, 3), row3);
    QCOMPARE(w.openPopups(), QStringList());
}

void CouplingEditorTest::otherIsotopeFillsTheRowTheMenuWasOpenedFor()
{
    EditorWindow w;
    w.fillProtons({"10", "20"});
    w.clickCell(ColNucleus, 2);
    bool focusedSearch = false;
    answerNextModal<IsotopeChooser>([&focusedSearch](IsotopeChooser& c) {
        // Focus arrives through the event loop after the dialog is shown, so the comparison
        // retries for a while. When it fails it returns only from this lambda, and the flag
        // checked after the choice is what ends the test itself.
        QTRY_COMPARE(QApplication::focusWidget(), c.searchField());
        focusedSearch = true;
        QTest::keyClicks(c.searchField(), "51V");
        QTest::keyClick(c.searchField(), Qt::Key_Return);
    });
    EditorWindow::choose(w.editor->nucleusMenu(), "otherIsotope");
    QVERIFY(focusedSearch);
    // The chooser fills the same six cells as a menu entry would: twice the spin (7/2 gives 7),
    // count 1, coupling 10 and the isotope's abundance.
    QCOMPARE(rowCells(w.table, 2), QStringList({"2", "51V (I=7/2)", "7", "1", "10", "99.75"}));
    QCOMPARE(w.grid->item(CouplingGrid::viewRow(2), ColNucleus)->text(), QString("51V (I=7/2)"));
    QCOMPARE(rowCells(w.table, 1), QStringList({"1", "1H (I=1/2)", "1", "1", "10", "100"}));
    QCOMPARE(w.dialogs.questions, QStringList());
}

void CouplingEditorTest::otherIsotopeClosedWithEscapeChangesNothing()
{
    EditorWindow w;
    w.fillProtons({"10", "20"});
    const QStringList row2 = rowCells(w.table, 2);
    // Read before the click on the cell, so the selection itself accounts for the one change
    // allowed below.
    const int changesBefore = w.changes;
    w.clickCell(ColNucleus, 2);
    answerNextModal<IsotopeChooser>([](IsotopeChooser& c) {
        // 2H would be a swap within hydrogen, so if Escape were taken as a choice, both the
        // question and the changed row would give it away.
        QTest::keyClicks(c.searchField(), "2H");
        QTest::keyClick(c.searchField(), Qt::Key_Escape);
    });
    EditorWindow::choose(w.editor->nucleusMenu(), "otherIsotope");
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(rowCells(w.table, 2), row2);
    QCOMPARE(w.changes, changesBefore + 1);  // the cell selection only
    QCOMPARE(w.dialogs.questions, QStringList());
}

void CouplingEditorTest::isotopeSwapOfferedThroughTheMenu_data()
{
    // Row 2 before the choice; the choice is a nucleus menu entry, or "chooser:" and the text
    // typed into Other isotope…; the answer to the question, if one is asked.
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("question");  // empty: none asked
    QTest::addColumn<QStringList>("after");
    const QString scale = ": scale the coupling constant by the ratio of the nuclear g factors?\n";
    const QStringList methyl{"2", "1H (I=1/2)", "1", "3", "22.5", "100"};
    // Yes scales the coupling and keeps the count: 22.5 x 0.1535 = 3.45375, shown and stored as
    // 3.45, with 3 nuclei as before. No, in the next case, falls back to count 1 and coupling 10.
    // The nucleus, spin and abundance change either way.
    QTest::newRow("1H to 2H (D), yes") << methyl << "N2H1" << true << "1H -> 2H" + scale + "22.5 G x 0.1535 = 3.45 G"
                                       << QStringList{"2", "2H (D; I=1)", "2", "3", "3.45", "100"};
    QTest::newRow("1H to 2H (D), no") << methyl << "N2H1" << false << "1H -> 2H" + scale + "22.5 G x 0.1535 = 3.45 G"
                                      << QStringList{"2", "2H (D; I=1)", "2", "1", "10", "100"};
    QTest::newRow("14N to 15N, yes") << QStringList{"2", "14N (I=1)", "2", "1", "15.3", "100"} << "N15N1" << true
                                     << "14N -> 15N" + scale + "15.3 G x 1.4028 = 21.46 G"
                                     << QStringList{"2", "15N (I=1/2)", "1", "1", "21.46", "100"};
    QTest::newRow("63Cu to 65Cu from the chooser, yes")
        << QStringList{"2", "63Cu (I=3/2)", "3", "1", "10", "69.17"} << "chooser:65Cu" << true
        << "63Cu -> 65Cu" + scale + "10 G x 1.0711 = 10.71 G"
        << QStringList{"2", "65Cu (I=3/2)", "3", "1", "10.71", "30.83"};
    // The same isotope gets a different abundance depending on the way it was chosen: 99.9885 for
    // 1H from the chooser, 100 from the menu.
    QTest::newRow("2H from the chooser back to 1H, no")
        << QStringList{"2", "2H (D; I=1)", "2", "1", "1.54", "100"} << "chooser:1H" << false
        << "2H -> 1H" + scale + "1.54 G x 6.5144 = 10.03 G"
        << QStringList{"2", "1H (I=1/2)", "1", "1", "10", "99.9885"};
    QTest::newRow("another element asks nothing")
        << methyl << "chooser:13C" << true << "" << QStringList{"2", "13C (I=1/2)", "1", "1", "10", "1.07"};
    QTest::newRow("the same isotope asks nothing")
        << methyl << "N1H1" << true << "" << QStringList{"2", "1H (I=1/2)", "1", "1", "10", "100"};
    // The question needs the present label to name an isotope of the chosen element. "methyl H"
    // does not, so the row is simply filled with the defaults.
    QTest::newRow("a label naming no isotope asks nothing")
        << QStringList{"2", "methyl H", "1", "3", "22.5", "100"} << "N2H1" << true << ""
        << QStringList{"2", "2H (D; I=1)", "2", "1", "10", "100"};
}

void CouplingEditorTest::isotopeSwapOfferedThroughTheMenu()
{
    QFETCH(QStringList, before);
    QFETCH(QString, choice);
    QFETCH(bool, yes);
    QFETCH(QString, question);
    QFETCH(QStringList, after);
    EditorWindow w;
    w.fillProtons({"10", "20", "30"});
    for (int c = 0; c < kColumns; ++c)
        w.table.setCell(c, 2, before[c].toStdString());
    w.grid->refresh();
    const QStringList row1 = rowCells(w.table, 1), row3 = rowCells(w.table, 3);
    // Provided even in the cases that ask nothing; there the empty list of questions below shows
    // that the answer was not needed.
    w.dialogs.yesNoAnswers << yes;

    w.clickCell(ColNucleus, 2);
    if (choice.startsWith("chooser:")) {
        // Drops the eight characters of "chooser:", leaving the text to search for.
        const QString typed = choice.mid(8);
        answerNextModal<IsotopeChooser>([typed](IsotopeChooser& c) {
            QTest::keyClicks(c.searchField(), typed);
            QTest::keyClick(c.searchField(), Qt::Key_Return);
        });
        EditorWindow::choose(w.editor->nucleusMenu(), "otherIsotope");
    } else {
        EditorWindow::choose(w.editor->nucleusMenu(), choice);
    }
    QCOMPARE(w.dialogs.questions, question.isEmpty() ? QStringList() : QStringList{question});
    QCOMPARE(rowCells(w.table, 2), after);
    QCOMPARE(w.grid->item(CouplingGrid::viewRow(2), ColCoupling)->text(), after[ColCoupling]);
    QCOMPARE(rowCells(w.table, 1), row1);
    QCOMPARE(rowCells(w.table, 3), row3);
}

void CouplingEditorTest::couplingCellOpensTheDialogBesideThePopupPoint()
{
    EditorWindow w;
    w.fillProtons({"10", " 12.5 "});
    w.clickCell(ColCoupling, 2);
    QCOMPARE(w.openPopups(), QStringList{"dialog"});
    QVERIFY(!w.dialog->isModal());
    QCOMPARE(w.dialog->couplingEdit()->text(), QString(" 12.5 "));  // copied untrimmed
    const QPoint first = w.editor->popupPoint();
    // Placed before it was first shown, when its frame was not known yet.
    QCOMPARE(w.dialog->pos(), first + QPoint(243 / 5, 124 / 5));

    // The main window stays usable: another coupling cell reloads and moves the open dialog.
    w.clickCell(ColCoupling, 1);
    QCOMPARE(w.dialog->couplingEdit()->text(), QString("10"));
    QVERIFY(w.editor->popupPoint() != first);
    // The dialog has been shown by now, so its real outer size is used for the shift instead of
    // the fixed 243 x 124.
    QCOMPARE(w.dialog->pos(), dialogPlace(w));
    QVERIFY(w.dialog->isVisible());
}

void CouplingEditorTest::blankCouplingCellAsksForTheNucleusFirst_data()
{
    QTest::addColumn<QString>("coupling");
    QTest::newRow("empty") << "";
    QTest::newRow("blanks only") << "  \t ";
}

// At start row 1 has no nucleus, and a coupling of blanks and tabs counts as empty. The message
// appears and the dialog stays closed.
void CouplingEditorTest::blankCouplingCellAsksForTheNucleusFirst()
{
    QFETCH(QString, coupling);
    EditorWindow w;
    w.table.setCell(ColCoupling, 1, coupling.toStdString());
    w.clickCell(ColCoupling, 1);
    QCOMPARE(w.dialogs.messages, QStringList{"Define the Nucleus first!!"});
    QCOMPARE(w.openPopups(), QStringList());
}

void CouplingEditorTest::refusedCouplingCellStillMovesAnOpenDialog()
{
    EditorWindow w;
    // Row 2 does have a nucleus; it is the blank coupling that gets the cell refused.
    w.fillProtons({"7", "  "});
    w.clickCell(ColCoupling, 1);
    const QPoint before = w.dialog->pos();
    w.clickCell(ColCoupling, 2);
    QCOMPARE(w.dialogs.messages, QStringList{"Define the Nucleus first!!"});
    QVERIFY(w.dialog->isVisible());
    // The refused cell moves the dialog but does not load it: the text is still the 7 of row 1.
    QCOMPARE(w.dialog->couplingEdit()->text(), QString("7"));
    QVERIFY(w.dialog->pos() != before);
    QCOMPARE(w.dialog->pos(), dialogPlace(w));
}

void CouplingEditorTest::deleteRow_data()
{
    // Steps: "sN" selects a cell of row N with a click, "d" presses Delete_Row, "a" Add_Nucleus
    // (its menu dismissed).
    QTest::addColumn<QStringList>("couplings");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("expectedCouplings");
    QTest::addColumn<QStringList>("expectedMessages");
    QTest::addColumn<int>("expectedRowSelected");
    // The selected index stays put after a deletion, so it then names the row that moved up.
    // Pressing again in the next case deletes the former row 3, leaving 1 and 4.
    QTest::newRow("row 2 of four") << QStringList{"1", "2", "3", "4"} << QStringList{"s2", "d"}
                                   << QStringList{"1", "3", "4"} << QStringList{} << 2;
    QTest::newRow("again deletes the former row 3") << QStringList{"1", "2", "3", "4"} << QStringList{"s2", "d", "d"}
                                                    << QStringList{"1", "4"} << QStringList{} << 2;
    QTest::newRow("last row") << QStringList{"1", "2", "3"} << QStringList{"s3", "d"} << QStringList{"1", "2"}
                              << QStringList{} << 3;
    // Row 0 is the state before anything is selected. As it is also the heading row, it is refused
    // with the message and not deleted.
    QTest::newRow("nothing selected") << QStringList{"1", "2"} << QStringList{"d"} << QStringList{"1", "2"}
                                      << QStringList{"Select the row first!!"} << 0;
    // The selected row is gone: nothing else is deleted in its place.
    QTest::newRow("selection beyond the last row")
        << QStringList{"1", "2", "3"} << QStringList{"s3", "d", "d"} << QStringList{"1", "2"}
        << QStringList{"Select the row first!!"} << 3;
    QTest::newRow("only data row") << QStringList{"1"} << QStringList{"s1", "d"} << QStringList{} << QStringList{} << 1;
    QTest::newRow("heading row keeps its texts") << QStringList{"1"} << QStringList{"s1", "d", "d"} << QStringList{}
                                                 << QStringList{"Select the row first!!"} << 1;
    // With only the headings left, Add_Nucleus appends row 1 and selects it. Its coupling is blank
    // because the menu is dismissed without a choice.
    QTest::newRow("then Add_Nucleus appends row 1") << QStringList{"1"} << QStringList{"s1", "d", "d", "a"}
                                                    << QStringList{""} << QStringList{"Select the row first!!"} << 1;
}

void CouplingEditorTest::deleteRow()
{
    QFETCH(QStringList, couplings);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, expectedCouplings);
    QFETCH(QStringList, expectedMessages);
    QFETCH(int, expectedRowSelected);
    EditorWindow w;
    std::vector<std::string> values;
    for (const QString& c : couplings)
        values.push_back(c.toStdString());
    w.fillProtons(values);
    for (const QString& step : steps) {
        if (step.startsWith('s')) {
            w.clickCell(ColRow, step.mid(1).toInt());
        } else if (step == "d") {
            QTest::mouseClick(w.deleteRow, Qt::LeftButton);
        } else if (step == "a") {
            QTest::mouseClick(w.addNucleus, Qt::LeftButton);
            // The menu opened by the click is closed before the next step; the appended row stays,
            // still empty.
            w.editor->nucleusMenu()->hide();
        }
    }
    QCOMPARE(w.column(ColCoupling), expectedCouplings);
    QCOMPARE(w.dialogs.messages, expectedMessages);
    QCOMPARE(w.table.row_selected, expectedRowSelected);
    QCOMPARE(w.grid->rowCount(), int(expectedCouplings.size()));
    QStringList numbers;
    // Rows are expected to be numbered by position from 1. A blank coupling marks the row added by
    // step "a", which has no number yet because no nucleus was chosen.
    for (int r = 1; r <= expectedCouplings.size(); ++r)
        numbers << (expectedCouplings[r - 1].isEmpty() ? "" : QString::number(r));
    QCOMPARE(w.column(ColRow), numbers);
    for (int r = 0; r < w.grid->rowCount(); ++r)
        QCOMPARE(w.grid->item(r, ColCoupling)->text(), expectedCouplings[r]);
    // The heading row has to survive the deletions, including a press of Delete_Row when it is the
    // only row left.
    QCOMPARE(w.table.cell(ColNucleus, 0), std::string("Nucleus"));
}

void CouplingEditorTest::rowsBeyondTenCanBeSelectedAndFilled()
{
    EditorWindow w;
    // Eleven rows on top of the heading row and the empty row 1 make 13 in all, so the last index
    // is 12, and the selection's upper limit has to grow with it.
    for (int i = 0; i < 11; ++i) {
        QTest::mouseClick(w.addNucleus, Qt::LeftButton);
        w.editor->nucleusMenu()->hide();
    }
    QCOMPARE(w.table.row_selected, 12);
    QCOMPARE(selectionIndicatorMaximum(w.table), 12);
    // Row 12 may lie below the visible part of the grid, and a simulated click needs the cell in
    // view.
    w.grid->scrollToBottom();
    w.clickCell(ColNucleus, 12);
    EditorWindow::choose(w.editor->nucleusMenu(), "N15N1");
    QCOMPARE(w.table.cell(ColNucleus, 12), std::string("15N (I=1/2)"));
    QCOMPARE(w.table.cell(ColRow, 12), std::string("12"));
    w.clickCell(ColRow, 11);
    QTest::mouseClick(w.deleteRow, Qt::LeftButton);
    QCOMPARE(w.table.rowCount(), 12);
    // Deleting row 11 moves the 15N row up from 12 to 11, which shows that rows past ten take part
    // in deletion as well.
    QCOMPARE(w.table.cell(ColNucleus, 11), std::string("15N (I=1/2)"));
}

// Creates the QApplication that the widgets need and runs the test class. The moc include after it
// is required because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(CouplingEditorTest)
#include "couplingeditor_test.moc"
