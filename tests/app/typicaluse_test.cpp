// The whole simulation driven from the user interface: add a nucleus through its menu, type
// its coupling into the dialog, Calculate, and see the range and the lines.
#include "couplings/couplingconstantdialog.h"
#include "app/mainwindow.h"
#include "app/spinedit.h"
#include "couplings/isotopechooser.h"
#include "tests/support/mainwindowfixture.h"
#include "tests/support/modaldialogs.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using namespace velmora;
using velmora::testing::findControl;
using velmora::testing::MainWindowFixture;
using velmora::testing::RecordingDialogs;

// Operates the main window as a user would and checks the table, the controls and the computed
// lines. Each test opens its own fixture, clicks Add_Nucleus and picks an entry from the popup
// menu through chooseFromOpenMenu. Two tests then press Calculate and compare the resulting lines
// with values worked out by hand; the other edits a cell far down the grid, reached through
// clickCell.
class TypicalUseTest : public QObject {
    Q_OBJECT
private slots:
    void nitrogenWithTypedCouplingGivesThreeLines();
    void rowsPastTheTenthCanBeEdited();
    void carbon13FromOtherIsotopeGivesSatellites();

private:
    // Expects that a click has just opened a menu, and checks its object name so that an entry of
    // the wrong menu is not chosen. It clicks the entry with the mouse instead of triggering the
    // action, then waits until the menu is hidden so that the next click does not land in an open
    // popup.
    static void chooseFromOpenMenu(const char* menuName, const char* actionName)
    {
        QMenu* menu = nullptr;
        // The assignment sits inside the macro so that each poll fetches the active popup anew.
        QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr);
        QCOMPARE(menu->objectName(), QString::fromLatin1(menuName));
        QAction* action = menu->findChild<QAction*>(QString::fromLatin1(actionName));
        QVERIFY(action);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        QTRY_VERIFY(!menu->isVisible());
    }

    // Table rows count from 1 here and grid rows from 0, so table row 2 is model row 1. The click
    // goes to the viewport because visualRect answers in its coordinates.
    static void clickCell(QTableWidget* grid, int tableRow, int col)
    {
        const QRect cell = grid->visualRect(grid->model()->index(tableRow - 1, col));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }
};

void TypicalUseTest::nitrogenWithTypedCouplingGivesThreeLines()
{
    MainWindowFixture fixture;
    QVERIFY(fixture.open());
    MainWindow& form = fixture.window();
    const RecordingDialogs& dialogs = fixture.dialogs;

    QTest::mouseClick(findControl<QPushButton>(form, "Add_Nucleus"), Qt::LeftButton);
    chooseFromOpenMenu("PopupMenu1", "N14N1");
    // The nucleus lands in row 2 because the window starts with an unfilled row 1.
    QCOMPARE(form.table().cell(ColNucleus, 2), std::string("14N (I=1)"));

    clickCell(findControl<QTableWidget>(form, "StringGrid1"), 2, ColCoupling);
    QWidget* dialog = form.couplingConstantDialog();
    QTRY_VERIFY(dialog->isVisible());
    auto* edit = dialog->findChild<QLineEdit*>("CplngCnst");
    QCOMPARE(edit->text(), QStringLiteral("10"));
    // Without the selection the typed digits would join the preset 10 instead of replacing it.
    edit->selectAll();
    QTest::keyClicks(edit, "15.3");
    QTest::mouseClick(dialog->findChild<QPushButton*>("OK"), Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(form.table().cell(ColCoupling, 2), std::string("15.3"));

    QTest::mouseClick(findControl<QPushButton>(form, "Calculate"), Qt::LeftButton);
    // An empty list shows that the calculation ran without reporting anything to the user.
    QVERIFY(dialogs.messages.isEmpty());
    QCOMPARE(findControl<QLineEdit>(form, "gauss_min")->text(), QStringLiteral("-24"));
    QCOMPARE(findControl<QLineEdit>(form, "gauss_max")->text(), QStringLiteral("24"));
    // The unfilled first row is gone; the nitrogen is row 1 now.
    QCOMPARE(findControl<QTableWidget>(form, "StringGrid1")->rowCount(), 1);
    QCOMPARE(findControl<QTableWidget>(form, "StringGrid1")->item(0, 0)->text(), QStringLiteral("1"));

    // A nucleus of spin 1 splits the signal into 2·1 + 1 = 3 equally strong lines, one coupling
    // apart: -15.3, 0 and 15.3, each with 100/3 of the intensity.
    const auto& lines = form.document().result().sticks.lines;
    QCOMPARE(lines.size(), std::size_t(3));
    QCOMPARE(lines[0].field, -15.3);
    // QCOMPARE is relative for doubles and leaves no tolerance around zero, so the centre line
    // must be exactly 0.
    QCOMPARE(lines[1].field, 0.0);
    QCOMPARE(lines[2].field, 15.3);
    for (const StickLine& line : lines)
        QVERIFY(qAbs(line.intensity - 100.0 / 3) < 1e-12);
}

void TypicalUseTest::rowsPastTheTenthCanBeEdited()
{
    MainWindowFixture fixture;
    QVERIFY(fixture.open());
    MainWindow& form = fixture.window();
    for (int i = 0; i < 12; ++i) {
        QTest::mouseClick(findControl<QPushButton>(form, "Add_Nucleus"), Qt::LeftButton);
        chooseFromOpenMenu("PopupMenu1", "N1H1");
    }
    // The unfilled first row and twelve added ones make 13; the table also counts its row 0, which
    // the grid does not show. The newest row, 13, is the selected one.
    QCOMPARE(form.table().rowCount(), 14);
    QCOMPARE(findControl<SpinEdit>(form, "row_selected")->text(), QStringLiteral("13"));

    clickCell(findControl<QTableWidget>(form, "StringGrid1"), 12, ColCount);
    chooseFromOpenMenu("PopupMenu2", "MenuItem4");  // the entry "3"
    QCOMPARE(form.table().cell(ColCount, 12), std::string("3"));
    QCOMPARE(findControl<SpinEdit>(form, "row_selected")->text(), QStringLiteral("12"));
    // The neighbours still hold 1, which rules out an edit that is off by one row.
    QCOMPARE(form.table().cell(ColCount, 11), std::string("1"));
    QCOMPARE(form.table().cell(ColCount, 13), std::string("1"));
}

void TypicalUseTest::carbon13FromOtherIsotopeGivesSatellites()
{
    MainWindowFixture fixture;
    QVERIFY(fixture.open());
    MainWindow& form = fixture.window();
    const RecordingDialogs& dialogs = fixture.dialogs;

    QTest::mouseClick(findControl<QPushButton>(form, "Add_Nucleus"), Qt::LeftButton);
    // Set up before the menu entry is chosen, so that the answer is already waiting when the
    // chooser opens.
    velmora::testing::answerNextModal<IsotopeChooser>([](IsotopeChooser& chooser) {
        // Typed where the keyboard goes: the search field has the focus.
        QTRY_COMPARE(QApplication::focusWidget(), chooser.searchField());
        QTest::keyClicks(QApplication::focusWidget(), "13C");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    chooseFromOpenMenu("PopupMenu1", "otherIsotope");
    // Reads the complete row, so the expected list needs one entry for each of the kColumns
    // columns.
    QStringList row2;
    for (int c = 0; c < kColumns; ++c)
        row2 << QString::fromStdString(form.table().cell(c, 2));
    QCOMPARE(row2, QStringList({"2", "13C (I=1/2)", "1", "1", "10", "1.07"}));

    QTest::mouseClick(findControl<QPushButton>(form, "Calculate"), Qt::LeftButton);
    QVERIFY(dialogs.messages.isEmpty());
    QVERIFY(form.document().hasSpectrum());
    // The 98.93 % without a 13C give the centre line; the 1.07 % with one split into two halves.
    const auto& lines = form.document().result().sticks.lines;
    QCOMPARE(lines.size(), std::size_t(3));
    // Spin 1/2 gives two lines half a coupling from the centre, 10/2 = 5, and each takes half of
    // the 1.07 %, which is 0.535. The lines are expected in ascending order of field.
    const double fields[] = {-5, 0, 5};
    const double intensities[] = {0.535, 98.93, 0.535};
    double total = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        QCOMPARE(lines[i].field, fields[i]);
        // The message prints 17 significant digits, enough to show a deviation that default
        // formatting would round away.
        QVERIFY2(qAbs(lines[i].intensity - intensities[i]) < 1e-9,
                 qPrintable(QString::number(lines[i].intensity, 'g', 17)));
        total += lines[i].intensity;
    }
    QVERIFY(qAbs(total - 100) < 1e-9);
}

QTEST_MAIN(TypicalUseTest)
#include "typicaluse_test.moc"
