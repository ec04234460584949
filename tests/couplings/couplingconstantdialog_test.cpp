/*
 * Tests the coupling constant dialog inside an EditorWindow, which joins it to a table, the grid
 * that shows the table, a delete button and a recorder for messages. A click on a coupling cell
 * opens the dialog with that cell's text; OK checks and rounds the text, writes it to the row
 * selected at that moment and hides the dialog. Refused input or a vanished row leaves the table
 * as it was and the dialog open. The dialog object outlives each hiding, so its edit box keeps its
 * text until a coupling cell is clicked again.
 */
#include "tests/couplings/editorwindow.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

using namespace velmora;
using velmora::testing::EditorWindow;
using velmora::testing::findControl;

namespace {

// Replaces the edit box's text the way the user does: select all, type.
void typeInto(QLineEdit* edit, const QString& text)
{
    // Delete must follow the selection, because typing an empty text sends no keys and would leave
    // the old value in place.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

}  // namespace

// Each test function builds its own EditorWindow, and so does each data row, so no table content
// or dialog text carries over from one to the next.
class CouplingConstantDialogTest : public QObject {
    Q_OBJECT
private slots:
    void looksAsLaidOut();
    void tabOrderIsOkCancelEdit();
    void okChecksRoundsAndWrites_data();
    void okChecksRoundsAndWrites();
    void okWritesTheRowSelectedWhenPressed();
    void okAfterTheRowWasDeletedStoresNothing();
    void cancelAndCloseOnlyHide();
    void returnPressesOkAndEscapeCancels_data();
    void returnPressesOkAndEscapeCancels();
};

void CouplingConstantDialogTest::looksAsLaidOut()
{
    EditorWindow w;
    CouplingConstantDialog& d = *w.dialog;
    // The dialog exists from the start but stays hidden until a cell is clicked. It is a separate,
    // non-modal window, which lets the user select or delete rows in the grid while it is open;
    // the row tests further down depend on that.
    QVERIFY(!d.isVisible());
    QVERIFY(d.isWindow());
    QCOMPARE(d.windowModality(), Qt::NonModal);
    QCOMPARE(d.windowTitle(), QString("Input"));
    QCOMPARE(d.size(), QSize(243, 124));
    QCOMPARE(findControl<QLabel>(d, "Label1")->geometry(), QRect(18, 10, 125, 16));
    QCOMPARE(findControl<QLabel>(d, "Label1")->text(), QString("Coupling Constant (G)"));
    QCOMPARE(d.couplingEdit()->geometry(), QRect(53, 32, 121, 24));
    QVERIFY(!d.couplingEdit()->isReadOnly());
    QCOMPARE(findControl<QLabel>(d, "Label2")->geometry(), QRect(18, 58, 205, 16));
    QCOMPARE(findControl<QLabel>(d, "Label2")->text(), QString("Round off into single decimal places"));
    QCOMPARE(findControl<QLabel>(d, "Label2")->palette().color(QPalette::WindowText), QColor(Qt::red));
    QCOMPARE(findControl<QPushButton>(d, "OK")->geometry(), QRect(42, 91, 75, 25));
    QCOMPARE(findControl<QPushButton>(d, "OK")->text(), QString("OK"));
    QCOMPARE(findControl<QPushButton>(d, "Cancel")->geometry(), QRect(123, 91, 75, 25));
    QCOMPARE(findControl<QPushButton>(d, "Cancel")->text(), QString("Cancel"));
    QCOMPARE(d.font().pixelSize(), 13);

    // No length limit: a long text is kept whole.
    const QString longText(40000, '1');
    // A QLineEdit cuts its text at 32767 characters by default, so 40000 is long enough to reveal
    // a limit that was left in place.
    d.couplingEdit()->setText(longText);
    QCOMPARE(d.couplingEdit()->text(), longText);
}

void CouplingConstantDialogTest::tabOrderIsOkCancelEdit()
{
    EditorWindow w;
    w.fillProtons({"10"});
    w.clickCell(ColCoupling, 1);
    CouplingConstantDialog& d = *w.dialog;
    // focusWidget() returns null while no window of the application is active, so the wait has to
    // come before the focus checks.
    QVERIFY(QTest::qWaitForWindowActive(&d));
    // Starts the walk from a known control. Three Tab presses then go through Cancel and the edit
    // box and back to OK, which shows that the order is a closed ring of these three.
    findControl<QPushButton>(d, "OK")->setFocus();
    QCOMPARE(QApplication::focusWidget(), findControl<QPushButton>(d, "OK"));
    QTest::keyClick(&d, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), findControl<QPushButton>(d, "Cancel"));
    QTest::keyClick(&d, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), d.couplingEdit());
    QTest::keyClick(&d, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), findControl<QPushButton>(d, "OK"));
}

// The target cell holds "10" beforehand, and no accepted row produces that value. A cell that
// still reads "10" therefore proves that the refused text was not written.
void CouplingConstantDialogTest::okChecksRoundsAndWrites_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");    // the edit box after OK
    QTest::addColumn<QString>("cell");     // column 4 of the row after OK
    QTest::addColumn<QString>("message");  // empty when none
    const QString inputError = "Input Error!!! Please check!!!";
    QTest::newRow("blanks around") << " 12.5 "
                                   << "12.5"
                                   << "12.5"
                                   << "";
    QTest::newRow("typical") << "15.3"
                             << "15.3"
                             << "15.3"
                             << "";
    QTest::newRow("3.456") << "3.456"
                           << "3.46"
                           << "3.46"
                           << "";
    QTest::newRow("1.234") << "1.234"
                           << "1.23"
                           << "1.23"
                           << "";
    // The thousandths digit is 1, so the text is rounded to 12.00 and shown without its trailing
    // zeros.
    QTest::newRow("12.001") << "12.001"
                            << "12"
                            << "12"
                            << "";
    // 10.125 lies exactly between 10.12 and 10.13, and the even last digit wins.
    QTest::newRow("hundredths tie to even") << "10.125"
                                            << "10.12"
                                            << "10.12"
                                            << "";
    // A 0 in the third decimal place means no rounding, so the fourth decimal survives in both the
    // box and the cell.
    QTest::newRow("thousandths zero") << "1.2301"
                                      << "1.2301"
                                      << "1.2301"
                                      << "";
    QTest::newRow("leading zeros") << "007.5"
                                   << "007.5"
                                   << "007.5"
                                   << "";
    QTest::newRow("whole") << "7"
                           << "7"
                           << "7"
                           << "";
    QTest::newRow("minus") << "-5"
                           << "-5"
                           << "10" << inputError;
    QTest::newRow("comma") << "1,5"
                           << "1,5"
                           << "10" << inputError;
    QTest::newRow("exponent") << "1e5"
                              << "1e5"
                              << "10" << inputError;
    // The leading blank is trimmed and the inner one stays, so the box changes to "1 5" even
    // though the input is refused.
    QTest::newRow("inner blank") << " 1 5"
                                 << "1 5"
                                 << "10" << inputError;
    QTest::newRow("empty") << ""
                           << ""
                           << "10"
                           << "'' is not a valid number.";
    QTest::newRow("blanks only") << "   "
                                 << ""
                                 << "10"
                                 << "'' is not a valid number.";
    QTest::newRow("two points") << "1.2.3"
                                << "1.2.3"
                                << "10"
                                << "'1.2.3' is not a valid number.";
    // The size limit applies even to a whole number that has no decimals to round, and the refusal
    // comes before anything is written.
    QTest::newRow("too large") << "9300000000000000"
                               << "9300000000000000"
                               << "10"
                               << "'9300000000000000' is too large to be rounded to hundredths.";
}

void CouplingConstantDialogTest::okChecksRoundsAndWrites()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, cell);
    QFETCH(QString, message);
    EditorWindow w;
    // The first row is a bystander: its "1" must survive whatever happens to row 2. Rows are
    // counted from 1.
    w.fillProtons({"1", "10"});
    w.clickCell(ColCoupling, 2);
    QVERIFY(w.dialog->isVisible());
    typeInto(w.dialog->couplingEdit(), typed);
    // The text is still exactly as typed here, blanks included, so trimming and rounding are the
    // work of OK and not of the typing.
    QCOMPARE(w.dialog->couplingEdit()->text(), typed);
    QTest::mouseClick(findControl<QPushButton>(*w.dialog, "OK"), Qt::LeftButton);

    QCOMPARE(w.dialog->couplingEdit()->text(), shown);
    // The value is read twice, from the table and from the grid item, since a write that reaches
    // the table but not the display would otherwise go unnoticed. viewRow() turns a table row into
    // the row of the grid.
    QCOMPARE(w.column(ColCoupling), QStringList({"1", cell}));
    QCOMPARE(w.grid->item(CouplingGrid::viewRow(2), ColCoupling)->text(), cell);
    QCOMPARE(w.dialogs.messages, message.isEmpty() ? QStringList() : QStringList{message});
    // Refused input keeps the dialog open for a correction.
    QCOMPARE(w.dialog->isVisible(), !message.isEmpty());
}

void CouplingConstantDialogTest::okWritesTheRowSelectedWhenPressed()
{
    EditorWindow w;
    w.fillProtons({"1", "2", "3"});
    w.clickCell(ColCoupling, 2);
    QCOMPARE(w.dialog->couplingEdit()->text(), QString("2"));
    // Moves the selection to row 3 through another column while the dialog stays open. The edit
    // box keeps the "2" it took from row 2, so text and target row now belong to different rows.
    w.clickCell(ColRow, 3);
    QVERIFY(w.dialog->isVisible());
    QCOMPARE(w.dialog->couplingEdit()->text(), QString("2"));
    typeInto(w.dialog->couplingEdit(), "15.3");
    QTest::mouseClick(findControl<QPushButton>(*w.dialog, "OK"), Qt::LeftButton);
    // The value lands in row 3 and row 2 keeps its "2": the target is looked up when OK is
    // pressed, not remembered from the opening.
    QCOMPARE(w.column(ColCoupling), QStringList({"1", "2", "15.3"}));
    QCOMPARE(w.grid->item(CouplingGrid::viewRow(3), ColCoupling)->text(), QString("15.3"));
    QVERIFY(!w.dialog->isVisible());
}

void CouplingConstantDialogTest::okAfterTheRowWasDeletedStoresNothing()
{
    EditorWindow w;
    w.fillProtons({"1", "2", "3"});
    w.clickCell(ColCoupling, 3);
    // Deletes the row the dialog was opened for. The dialog stays open and is not told of a new
    // row.
    QTest::mouseClick(w.deleteRow, Qt::LeftButton);
    QCOMPARE(w.column(ColCoupling), QStringList({"1", "2"}));
    QVERIFY(w.dialog->isVisible());
    typeInto(w.dialog->couplingEdit(), "8");
    QTest::mouseClick(findControl<QPushButton>(*w.dialog, "OK"), Qt::LeftButton);
    QCOMPARE(w.column(ColCoupling), QStringList({"1", "2"}));
    // The row count is one more than the two couplings that column() returns. It must not grow, as
    // OK may not bring the deleted row back.
    QCOMPARE(w.table.rowCount(), 3);
    // A failed QCOMPARE returns from the test at once, so the index in the next line is reached
    // only when there is a message to read.
    QCOMPARE(w.dialogs.messages.size(), 1);
    QVERIFY2(w.dialogs.messages[0].contains("row 3 no longer exists"), qPrintable(w.dialogs.messages[0]));
    QVERIFY(w.dialog->isVisible());

    // Selecting an existing row and pressing OK again stores the kept text there.
    w.clickCell(ColRow, 1);
    // The click in ColRow changed the selection but left the edit box alone, so the 8 typed before
    // the failed attempt is still there and goes to row 1.
    QTest::mouseClick(findControl<QPushButton>(*w.dialog, "OK"), Qt::LeftButton);
    QCOMPARE(w.column(ColCoupling), QStringList({"8", "2"}));
}

void CouplingConstantDialogTest::cancelAndCloseOnlyHide()
{
    EditorWindow w;
    w.fillProtons({"4"});
    w.clickCell(ColCoupling, 1);
    // 9.5 would be accepted by OK, so the unchanged "4" in the table shows that Cancel stores
    // nothing.
    typeInto(w.dialog->couplingEdit(), "9.5");
    QTest::mouseClick(findControl<QPushButton>(*w.dialog, "Cancel"), Qt::LeftButton);
    QVERIFY(!w.dialog->isVisible());
    QCOMPARE(w.dialog->couplingEdit()->text(), QString("9.5"));
    QCOMPARE(w.column(ColCoupling), QStringList{"4"});

    w.clickCell(ColCoupling, 1);
    // Opening the dialog again reloads the box from the cell, so the abandoned "9.5" does not come
    // back.
    QCOMPARE(w.dialog->couplingEdit()->text(), QString("4"));
    typeInto(w.dialog->couplingEdit(), "6");
    // Closing the window takes the same path as Cancel as far as the user can tell: the close is
    // accepted, the text stays in the box and the cell is left alone.
    QVERIFY(w.dialog->close());
    QVERIFY(!w.dialog->isVisible());
    QCOMPARE(w.dialog->couplingEdit()->text(), QString("6"));
    QCOMPARE(w.column(ColCoupling), QStringList{"4"});
    QCOMPARE(w.dialogs.messages, QStringList());
}

// The typed text is "3.456" in each row, so the edit box tells which action ran: "3.46" means OK
// checked and rounded it, "3.456" means the check never touched it. Return with the focus on
// Cancel must press Cancel and not OK.
void CouplingConstantDialogTest::returnPressesOkAndEscapeCancels_data()
{
    QTest::addColumn<QString>("focus");  // the control that has the focus
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("cell");   // column 4 afterwards
    QTest::addColumn<QString>("shown");  // the edit box afterwards, the dialog hidden
    QTest::newRow("Return in the edit box") << "CplngCnst" << int(Qt::Key_Return) << "3.46"
                                            << "3.46";
    QTest::newRow("Enter on OK") << "OK" << int(Qt::Key_Enter) << "3.46"
                                 << "3.46";
    QTest::newRow("Return on Cancel") << "Cancel" << int(Qt::Key_Return) << "4"
                                      << "3.456";
    QTest::newRow("Escape in the edit box") << "CplngCnst" << int(Qt::Key_Escape) << "4"
                                            << "3.456";
}

void CouplingConstantDialogTest::returnPressesOkAndEscapeCancels()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(QString, cell);
    QFETCH(QString, shown);
    EditorWindow w;
    w.fillProtons({"4"});
    w.clickCell(ColCoupling, 1);
    // The control can take the focus only once the window is active.
    QVERIFY(QTest::qWaitForWindowActive(w.dialog));
    typeInto(w.dialog->couplingEdit(), "3.456");
    // The lookup asks for a plain QWidget because the named control may be the edit box or a
    // button. The temporary from toLatin1() lives until the end of this statement, so the pointer
    // holds for the call but must not be stored.
    QWidget* focused = findControl<QWidget>(*w.dialog, focus.toLatin1().constData());
    focused->setFocus();
    // The table holds the key as an int, a type the test columns know without registration, and it
    // is cast back here.
    QTest::keyClick(focused, Qt::Key(key));
    QVERIFY(!w.dialog->isVisible());
    QCOMPARE(QString::fromStdString(w.table.cell(ColCoupling, 1)), cell);
    QCOMPARE(w.dialog->couplingEdit()->text(), shown);
    QCOMPARE(w.dialogs.messages, QStringList());
}

// The moc output is included at the end because the test class is defined in this source file and
// has to be complete before the generated code refers to it.
QTEST_MAIN(CouplingConstantDialogTest)
#include "couplingconstantdialog_test.moc"
