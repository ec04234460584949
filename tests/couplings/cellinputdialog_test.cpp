/*
 * Drives the cell input dialog through real key and mouse events, once for each kind of cell it
 * can edit. Each test builds its own dialog on a RecordingDialogs, which collects the messages
 * that would otherwise be shown to the user, then types, presses a button or key, and reads back
 * the edit box, the visibility and checkedText(). Accepted input closes the dialog and yields the
 * checked text; refused input records one message and leaves it open; leaving by Cancel or Escape
 * yields nothing.
 */
#include "couplings/cellinputdialog.h"
#include "tests/support/recordingdialogs.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace velmora;
using Kind = CellInputDialog::Kind;
using testing::RecordingDialogs;

// Lets the enum travel through the QVariant-based test tables, where addColumn and QFETCH need a
// known type. The macro has to stand outside any namespace, which is why it comes before the
// anonymous one.
Q_DECLARE_METATYPE(CellInputDialog::Kind)

namespace {

void typeInto(QLineEdit* edit, const QString& text)
{
    // Selecting and deleting come as separate steps because a row may type an empty text:
    // keyClicks then sends nothing, and without Delete the old value would stay in the box.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

}  // namespace

// The paired _data slots fill a table, and Qt Test runs the slot of the same name once per row.
// Private slots are run as tests, so a helper placed among them would be run too.
class CellInputDialogTest : public QObject {
    Q_OBJECT
private slots:
    void looksLikeTheCouplingConstantDialog_data();
    void looksLikeTheCouplingConstantDialog();
    void okChecksTheText_data();
    void okChecksTheText();
    void returnPressesOk_data();
    void returnPressesOk();
    void cancelAndEscapeGiveNothing();
};

// The kinds differ in object name and caption; the size, geometry and colours checked in the test
// body are common to the three rows.
void CellInputDialogTest::looksLikeTheCouplingConstantDialog_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("objectName");
    QTest::addColumn<QString>("caption");
    QTest::newRow("spin") << Kind::Spin2 << "SpinInput"
                          << "Nuclear Spin x 2";
    QTest::newRow("abundance") << Kind::Abundance << "AbundanceInput"
                               << "Abundance (%)";
    QTest::newRow("count") << Kind::OtherCount << "CountInput"
                           << "No. of Coupled Nuclei";
}

void CellInputDialogTest::looksLikeTheCouplingConstantDialog()
{
    QFETCH(Kind, kind);
    QFETCH(QString, objectName);
    QFETCH(QString, caption);
    RecordingDialogs dialogs;
    // The starting text has three decimals and is no valid spin or count, yet it must appear
    // unchanged: opening the dialog neither rounds nor checks, that happens on OK.
    CellInputDialog d(kind, "33.832", dialogs);
    d.show();
    // Keyboard focus exists only in an active window, so the focusWidget() comparison at the end
    // depends on this wait.
    QVERIFY(QTest::qWaitForWindowActive(&d));
    QCOMPARE(d.objectName(), objectName);
    QCOMPARE(d.windowTitle(), QString("Input"));
    QCOMPARE(d.size(), QSize(243, 124));
    QCOMPARE(d.captionLabel()->text(), caption);
    QCOMPARE(d.valueEdit()->text(), QString("33.832"));
    QCOMPARE(d.valueEdit()->geometry(), QRect(53, 32, 121, 24));
    QCOMPARE(d.noteLabel()->palette().color(QPalette::WindowText), QColor(Qt::red));
    QCOMPARE(d.okButton()->geometry(), QRect(42, 91, 75, 25));
    QCOMPARE(d.cancelButton()->geometry(), QRect(123, 91, 75, 25));
    QCOMPARE(QApplication::focusWidget(), d.valueEdit());
}

// Each kind has rows on both sides of its rules. "1/2" and "+40" fail on a character and not on
// their value, as 40 itself lies within 31 to 100. "4.6832" shows that the rounded "4.68" replaces
// the typed text in the box.
void CellInputDialogTest::okChecksTheText_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");    // the edit box after OK
    QTest::addColumn<QString>("message");  // empty when accepted
    const QString inputError = "Input Error!!! Please check!!!";
    const QString spinRange = "Nuclear Spin x 2 must be a whole number from 1 to 20!!";
    const QString abundanceRange = "Abundance (%) must be from 0.01 to 100!!";
    const QString countRange = "No. of Coupled Nuclei must be a whole number from 31 to 100!!";
    QTest::newRow("spin 7") << Kind::Spin2 << " 7 "
                            << "7"
                            << "";
    QTest::newRow("spin 20") << Kind::Spin2 << "20"
                             << "20"
                             << "";
    QTest::newRow("spin 21") << Kind::Spin2 << "21"
                             << "21" << spinRange;
    QTest::newRow("spin 0") << Kind::Spin2 << "0"
                            << "0" << spinRange;
    QTest::newRow("spin half") << Kind::Spin2 << "1/2"
                               << "1/2" << inputError;
    QTest::newRow("abundance 1.07") << Kind::Abundance << "1.07"
                                    << "1.07"
                                    << "";
    QTest::newRow("abundance rounded") << Kind::Abundance << "4.6832"
                                       << "4.68"
                                       << "";
    QTest::newRow("abundance 0") << Kind::Abundance << "0"
                                 << "0" << abundanceRange;
    QTest::newRow("abundance 101") << Kind::Abundance << "101"
                                   << "101" << abundanceRange;
    QTest::newRow("abundance empty") << Kind::Abundance << ""
                                     << ""
                                     << "'' is not a valid number.";
    QTest::newRow("count 31") << Kind::OtherCount << "31"
                              << "31"
                              << "";
    QTest::newRow("count 100") << Kind::OtherCount << "100"
                               << "100"
                               << "";
    QTest::newRow("count 30") << Kind::OtherCount << "30"
                              << "30" << countRange;
    QTest::newRow("count sign") << Kind::OtherCount << "+40"
                                << "+40" << inputError;
}

void CellInputDialogTest::okChecksTheText()
{
    QFETCH(Kind, kind);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, message);
    // Declared before the dialog that uses it, so it is destroyed after the dialog.
    RecordingDialogs dialogs;
    // The starting "1" lies outside the count range of 31 to 100. As the "count 31" row expects no
    // message at all, this also shows that the initial text is not judged on opening.
    CellInputDialog d(kind, "1", dialogs);
    d.show();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    typeInto(d.valueEdit(), typed);
    QTest::mouseClick(d.okButton(), Qt::LeftButton);

    QCOMPARE(d.valueEdit()->text(), shown);
    // The whole list is compared, so a second message for the same refusal would fail the row as
    // well.
    QCOMPARE(dialogs.messages, message.isEmpty() ? QStringList() : QStringList{message});
    // An empty message column marks an accepted row, and the two outcomes are then checked
    // separately.
    if (message.isEmpty()) {
        QVERIFY(!d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Accepted));
        // The result has to match the edit box after the check, so for "4.6832" it is "4.68" and
        // not what was typed.
        QCOMPARE(d.checkedText(), std::optional<QString>(shown));
    } else {
        // Refused: the dialog stays open for a correction.
        QVERIFY(d.isVisible());
        QVERIFY(!d.checkedText());
    }
}

// These values pass their checks without being rewritten, which lets the test compare the result
// directly with the typed text.
void CellInputDialogTest::returnPressesOk_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("typed");
    QTest::newRow("spin") << Kind::Spin2 << "5";
    QTest::newRow("abundance") << Kind::Abundance << "12.5";
    QTest::newRow("count") << Kind::OtherCount << "40";
}

void CellInputDialogTest::returnPressesOk()
{
    QFETCH(Kind, kind);
    QFETCH(QString, typed);
    RecordingDialogs dialogs;
    CellInputDialog d(kind, "1", dialogs);
    d.show();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    typeInto(d.valueEdit(), typed);
    // The key goes to the edit box, not to the OK button, as it does for a user who has just
    // finished typing.
    QTest::keyClick(d.valueEdit(), Qt::Key_Return);
    QVERIFY(!d.isVisible());
    QCOMPARE(d.checkedText(), std::optional<QString>(typed));
}

void CellInputDialogTest::cancelAndEscapeGiveNothing()
{
    RecordingDialogs dialogs;
    CellInputDialog cancelled(Kind::Abundance, "100", dialogs);
    cancelled.show();
    QVERIFY(QTest::qWaitForWindowActive(&cancelled));
    // 50 is a valid abundance, so the missing result can come only from cancelling and not from a
    // refusal. The same value is used for Escape below.
    typeInto(cancelled.valueEdit(), "50");
    QTest::mouseClick(cancelled.cancelButton(), Qt::LeftButton);
    QVERIFY(!cancelled.isVisible());
    QVERIFY(!cancelled.checkedText());

    CellInputDialog escaped(Kind::Abundance, "100", dialogs);
    escaped.show();
    QVERIFY(QTest::qWaitForWindowActive(&escaped));
    typeInto(escaped.valueEdit(), "50");
    QTest::keyClick(escaped.valueEdit(), Qt::Key_Escape);
    QVERIFY(!escaped.isVisible());
    QVERIFY(!escaped.checkedText());
    // One recorder serves both dialogs, so this covers the two ways out together: neither may run
    // the check or show a message.
    QCOMPARE(dialogs.messages, QStringList());
}

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// here, after the class definition. Without it the meta-object that lists the test slots would be
// missing.
QTEST_MAIN(CellInputDialogTest)
#include "cellinputdialog_test.moc"
