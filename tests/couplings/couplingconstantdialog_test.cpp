#include "tests/couplings/editorwindow.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

using namespace velmora;
using velmora::testing::EditorWindow;

namespace {

// Replaces the edit box's text the way the user does: select all, type.
void typeInto(QLineEdit* edit, const QString& text)
{
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

} // namespace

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
};

void CouplingConstantDialogTest::looksAsLaidOut()
{
    EditorWindow w;
    CouplingConstantDialog& d = *w.form2;
    QVERIFY(!d.isVisible());
    QVERIFY(d.isWindow());
    QCOMPARE(d.windowModality(), Qt::NonModal);
    QCOMPARE(d.windowTitle(), QString("Input"));
    QCOMPARE(d.size(), QSize(243, 124));
    QCOMPARE(d.Label1()->geometry(), QRect(18, 10, 125, 16));
    QCOMPARE(d.Label1()->text(), QString("Coupling Constant (G)"));
    QCOMPARE(d.CplngCnst()->geometry(), QRect(53, 32, 121, 24));
    QVERIFY(!d.CplngCnst()->isReadOnly());
    QCOMPARE(d.Label2()->geometry(), QRect(18, 58, 205, 16));
    QCOMPARE(d.Label2()->text(), QString("Round off into single decimal places"));
    QCOMPARE(d.Label2()->palette().color(QPalette::WindowText), QColor(Qt::red));
    QCOMPARE(d.OK()->geometry(), QRect(42, 91, 75, 25));
    QCOMPARE(d.OK()->text(), QString("OK"));
    QCOMPARE(d.Cancel()->geometry(), QRect(123, 91, 75, 25));
    QCOMPARE(d.Cancel()->text(), QString("Cancel"));
    QCOMPARE(d.font().pixelSize(), 13);

    // No length limit: a long text is kept whole.
    const QString longText(40000, '1');
    d.CplngCnst()->setText(longText);
    QCOMPARE(d.CplngCnst()->text(), longText);
}

void CouplingConstantDialogTest::tabOrderIsOkCancelEdit()
{
    EditorWindow w;
    w.fillProtons({"10"});
    w.clickCell(ColCoupling, 1);
    CouplingConstantDialog& d = *w.form2;
    QVERIFY(QTest::qWaitForWindowActive(&d));
    d.OK()->setFocus();
    QCOMPARE(QApplication::focusWidget(), d.OK());
    QTest::keyClick(&d, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), d.Cancel());
    QTest::keyClick(&d, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), d.CplngCnst());
    QTest::keyClick(&d, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), d.OK());
}

void CouplingConstantDialogTest::okChecksRoundsAndWrites_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");   // the edit box after OK
    QTest::addColumn<QString>("cell");    // column 4 of the row after OK
    QTest::addColumn<QString>("message"); // empty when none
    const QString inputError = "Input Error!!! Please check!!!";
    QTest::newRow("blanks around") << " 12.5 " << "12.5" << "12.5" << "";
    QTest::newRow("typical") << "15.3" << "15.3" << "15.3" << "";
    QTest::newRow("3.456") << "3.456" << "3.46" << "3.46" << "";
    QTest::newRow("1.234") << "1.234" << "1.23" << "1.23" << "";
    QTest::newRow("12.001") << "12.001" << "12" << "12" << "";
    QTest::newRow("hundredths tie to even") << "10.125" << "10.12" << "10.12" << "";
    QTest::newRow("thousandths zero") << "1.2301" << "1.2301" << "1.2301" << "";
    QTest::newRow("leading zeros") << "007.5" << "007.5" << "007.5" << "";
    QTest::newRow("whole") << "7" << "7" << "7" << "";
    QTest::newRow("minus") << "-5" << "-5" << "10" << inputError;
    QTest::newRow("comma") << "1,5" << "1,5" << "10" << inputError;
    QTest::newRow("exponent") << "1e5" << "1e5" << "10" << inputError;
    QTest::newRow("inner blank") << " 1 5" << "1 5" << "10" << inputError;
    QTest::newRow("empty") << "" << "" << "10" << "'' is not a valid number.";
    QTest::newRow("blanks only") << "   " << "" << "10" << "'' is not a valid number.";
    QTest::newRow("two points") << "1.2.3" << "1.2.3" << "10" << "'1.2.3' is not a valid number.";
    QTest::newRow("too large") << "9300000000000000" << "9300000000000000" << "10"
                               << "'9300000000000000' is too large to be rounded to hundredths.";
}

void CouplingConstantDialogTest::okChecksRoundsAndWrites()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, cell);
    QFETCH(QString, message);
    EditorWindow w;
    w.fillProtons({"1", "10"});
    w.clickCell(ColCoupling, 2);
    QVERIFY(w.form2->isVisible());
    typeInto(w.form2->CplngCnst(), typed);
    QCOMPARE(w.form2->CplngCnst()->text(), typed);
    QTest::mouseClick(w.form2->OK(), Qt::LeftButton);

    QCOMPARE(w.form2->CplngCnst()->text(), shown);
    QCOMPARE(w.column(ColCoupling), QStringList({"1", cell}));
    QCOMPARE(w.grid->item(CouplingGrid::viewRow(2), ColCoupling)->text(), cell);
    QCOMPARE(w.dialogs.messages, message.isEmpty() ? QStringList() : QStringList{message});
    // Refused input keeps the dialog open for a correction.
    QCOMPARE(w.form2->isVisible(), !message.isEmpty());
}

void CouplingConstantDialogTest::okWritesTheRowSelectedWhenPressed()
{
    EditorWindow w;
    w.fillProtons({"1", "2", "3"});
    w.clickCell(ColCoupling, 2);
    QCOMPARE(w.form2->CplngCnst()->text(), QString("2"));
    w.clickCell(ColAbundance, 3);
    QVERIFY(w.form2->isVisible());
    QCOMPARE(w.form2->CplngCnst()->text(), QString("2"));
    typeInto(w.form2->CplngCnst(), "15.3");
    QTest::mouseClick(w.form2->OK(), Qt::LeftButton);
    QCOMPARE(w.column(ColCoupling), QStringList({"1", "2", "15.3"}));
    QCOMPARE(w.grid->item(CouplingGrid::viewRow(3), ColCoupling)->text(), QString("15.3"));
    QVERIFY(!w.form2->isVisible());
}

void CouplingConstantDialogTest::okAfterTheRowWasDeletedStoresNothing()
{
    EditorWindow w;
    w.fillProtons({"1", "2", "3"});
    w.clickCell(ColCoupling, 3);
    QTest::mouseClick(w.deleteRow, Qt::LeftButton);
    QCOMPARE(w.column(ColCoupling), QStringList({"1", "2"}));
    QVERIFY(w.form2->isVisible());
    typeInto(w.form2->CplngCnst(), "8");
    QTest::mouseClick(w.form2->OK(), Qt::LeftButton);
    QCOMPARE(w.column(ColCoupling), QStringList({"1", "2"}));
    QCOMPARE(w.table.rowCount(), 3);
    QCOMPARE(w.dialogs.messages.size(), 1);
    QVERIFY2(w.dialogs.messages[0].contains("row 3 no longer exists"), qPrintable(w.dialogs.messages[0]));
    QVERIFY(w.form2->isVisible());

    // Selecting an existing row and pressing OK again stores the kept text there.
    w.clickCell(ColAbundance, 1);
    QTest::mouseClick(w.form2->OK(), Qt::LeftButton);
    QCOMPARE(w.column(ColCoupling), QStringList({"8", "2"}));
}

void CouplingConstantDialogTest::cancelAndCloseOnlyHide()
{
    EditorWindow w;
    w.fillProtons({"4"});
    w.clickCell(ColCoupling, 1);
    typeInto(w.form2->CplngCnst(), "9.5");
    QTest::mouseClick(w.form2->Cancel(), Qt::LeftButton);
    QVERIFY(!w.form2->isVisible());
    QCOMPARE(w.form2->CplngCnst()->text(), QString("9.5"));
    QCOMPARE(w.column(ColCoupling), QStringList{"4"});

    w.clickCell(ColCoupling, 1);
    QCOMPARE(w.form2->CplngCnst()->text(), QString("4"));
    typeInto(w.form2->CplngCnst(), "6");
    QVERIFY(w.form2->close());
    QVERIFY(!w.form2->isVisible());
    QCOMPARE(w.form2->CplngCnst()->text(), QString("6"));
    QCOMPARE(w.column(ColCoupling), QStringList{"4"});
    QCOMPARE(w.dialogs.messages, QStringList());
}

QTEST_MAIN(CouplingConstantDialogTest)
#include "couplingconstantdialog_test.moc"
