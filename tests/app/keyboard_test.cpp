// The main window used from the keyboard alone: Tab and Shift+Tab walk every control once, and a
// typical task (add rows, choose nuclei, type couplings, Calculate, undo, save) needs no mouse.

#include "app/mainwindow.h"
#include "app/spinedit.h"
#include "couplings/couplingconstantdialog.h"
#include "tests/support/mainwindowfixture.h"
#include "tests/support/qtfiles.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <memory>

using namespace velmora;
using velmora::testing::MainWindowFixture;
using velmora::testing::readFile;

namespace {

// The controls of the window in the order Tab reaches them: the plot's range boxes, the column
// on the right from top to bottom, the table's commands, the table, then the line-shape row from
// left to right. An arrow pair is two stops, its halves.
const QStringList kTabOrder = {"gauss_min",       "gauss_max",         "Obs_Disp",         "Obs_Center",
                               "Center_Field",    "Field_Fine",        "Y_scale",          "Y_offset",
                               "Y_Margin",        "Y_Margin_Disp",     "X_Scale",          "X_Scale_Disp",
                               "no_points",       "Calculate",         "Add_Nucleus",      "col_selected",
                               "row_selected",    "Button2",           "StringGrid1",      "Sigma_100 up",
                               "Sigma_100 down",  "Sigma_10 up",       "Sigma_10 down",    "Sigma_1 up",
                               "Sigma_1 down",    "sigma_disp",        "CheckBox1",        "Sigma2_100 up",
                               "Sigma2_100 down", "Sigma2_10 up",      "Sigma2_10 down",   "sigma2_1 up",
                               "sigma2_1 down",   "sigma2_disp",       "Y_factor_1000 up", "Y_factor_1000 down",
                               "Y_factor_100 up", "Y_factor_100 down", "Y_factor_10 up",   "Y_factor_10 down",
                               "Y_factor"};

// The control that has the focus, by the name a reader of the layout knows: its own, its
// parent's for a spin edit's inner edit, and "NAME up" or "NAME down" for an arrow pair's half.
QString focusedControl()
{
    const QWidget* w = QApplication::focusWidget();
    if (!w)
        return QStringLiteral("(none)");
    if (w->objectName().isEmpty() && w->parentWidget()) {
        const QWidget* parent = w->parentWidget();
        const QList<QWidget*> pair = parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        if (qobject_cast<const SpinEdit*>(parent))
            return parent->objectName();
        if (!pair.isEmpty() && parent->metaObject()->className() == QByteArray("velmora::UpDown"))
            return parent->objectName() + (w == pair.first() ? " up" : " down");
        if (qobject_cast<const QTableWidget*>(parent->parentWidget()))
            return parent->parentWidget()->objectName();  // the grid's viewport
    }
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// The shown cells, from the nucleus on, of the grid's row with `nucleus`; none without one.
QStringList cellsOf(const QTableWidget* grid, const QString& nucleus)
{
    for (int r = 0; r < grid->rowCount(); ++r) {
        if (!grid->item(r, ColNucleus) || grid->item(r, ColNucleus)->text() != nucleus)
            continue;
        QStringList cells;
        for (int c = ColNucleus; c < grid->columnCount(); ++c)
            cells << grid->item(r, c)->text();
        return cells;
    }
    return {};
}

// Presses `key` where the keyboard goes.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
{
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    QTest::keyClick(target, key, modifiers);
}

}  // namespace

class KeyboardTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void startsWithNoControlShowingTheFocus();
    void tabWalksEveryControlOnceAndComesBack_data();
    void tabWalksEveryControlOnceAndComesBack();
    void arrowsOnlySpinEditsStepFromTheKeyboardAndKeepTheirClicks();
    void typicalTaskNeedsNoMouse();

private:
    MainWindow& window() { return fixture_->window(); }
    // Presses Tab until `name` has the focus; false when it never does.
    static bool tabTo(const QString& name);
    // In the open popup menu, moves down to the entry `actionName` and takes it with Return.
    static void chooseFromPopup(const char* menuName, const char* actionName);

    std::unique_ptr<MainWindowFixture> fixture_;
};

void KeyboardTest::init()
{
    fixture_ = std::make_unique<MainWindowFixture>();
    QVERIFY(fixture_->ready());
    QVERIFY(fixture_->open(true));
}

void KeyboardTest::cleanup()
{
    fixture_.reset();
}

bool KeyboardTest::tabTo(const QString& name)
{
    for (int i = 0; i <= kTabOrder.size() && focusedControl() != name; ++i)
        press(Qt::Key_Tab);
    return focusedControl() == name;
}

void KeyboardTest::chooseFromPopup(const char* menuName, const char* actionName)
{
    QMenu* menu = nullptr;
    QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr);
    QCOMPARE(menu->objectName(), QString::fromLatin1(menuName));
    for (int i = 0; i < menu->actions().size(); ++i) {
        QTest::keyClick(menu, Qt::Key_Down);
        if (menu->activeAction() && menu->activeAction()->objectName() == QLatin1String(actionName))
            break;
    }
    QVERIFY(menu->activeAction());
    QCOMPARE(menu->activeAction()->objectName(), QString::fromLatin1(actionName));
    QTest::keyClick(menu, Qt::Key_Return);
    QTRY_VERIFY(!menu->isVisible());
}

void KeyboardTest::startsWithNoControlShowingTheFocus()
{
    QCOMPARE(focusedControl(), QStringLiteral("QScrollArea"));
    press(Qt::Key_Tab);
    QCOMPARE(focusedControl(), kTabOrder.first());
    // A fresh window, Shift+Tab first: the last control.
    fixture_->close();
    QVERIFY(fixture_->open(true));
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(focusedControl(), kTabOrder.last());
}

void KeyboardTest::tabWalksEveryControlOnceAndComesBack_data()
{
    QTest::addColumn<bool>("backwards");
    QTest::newRow("Tab") << false;
    QTest::newRow("Shift+Tab") << true;
}

void KeyboardTest::tabWalksEveryControlOnceAndComesBack()
{
    QFETCH(bool, backwards);
    QVERIFY(tabTo(kTabOrder.first()));
    QStringList reached{focusedControl()};
    for (int i = 0; i < kTabOrder.size(); ++i) {
        press(backwards ? Qt::Key_Backtab : Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
        reached << focusedControl();
    }
    QStringList expected = kTabOrder;
    if (backwards)
        std::reverse(expected.begin() + 1, expected.end());
    expected << kTabOrder.first();  // the cycle closes
    QVERIFY2(reached == expected, qPrintable(reached.join(", ")));
}

void KeyboardTest::arrowsOnlySpinEditsStepFromTheKeyboardAndKeepTheirClicks()
{
    // Y_Margin and X_Scale show their arrows only; their values show beside them.
    QVERIFY(tabTo("Y_Margin"));
    press(Qt::Key_Up);
    QCOMPARE(fixture_->control<QLineEdit>("Y_Margin_Disp")->text(), QStringLiteral("0.105"));
    QCOMPARE(window().document().view().yMargin, 21);
    QVERIFY(tabTo("X_Scale"));
    press(Qt::Key_Down);
    QCOMPARE(fixture_->control<QLineEdit>("X_Scale_Disp")->text(), QStringLiteral("1.4"));

    // A click on an arrow steps; the control takes no focus from it, as before.
    QVERIFY(tabTo("no_points"));
    QTest::mouseClick(fixture_->control<SpinEdit>("Y_Margin")->downButton(), Qt::LeftButton);
    QCOMPARE(window().document().view().yMargin, 20);
    QVERIFY(focusedControl() != QStringLiteral("Y_Margin"));
}

void KeyboardTest::typicalTaskNeedsNoMouse()
{
    MainWindow& w = window();
    auto* grid = fixture_->control<QTableWidget>("StringGrid1");
    CouplingConstantDialog* couplingDialog = w.couplingConstantDialog();
    const auto typeCoupling = [&](const char* value) {
        press(Qt::Key_F2);
        QTRY_VERIFY(couplingDialog->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), couplingDialog->couplingEdit());
        press(Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), value);
        press(Qt::Key_Return);
        QTRY_VERIFY(!couplingDialog->isVisible());
        QTRY_VERIFY(w.isActiveWindow());
    };

    // Two rows added with their nuclei: a nitrogen and a proton.
    QVERIFY(tabTo("Add_Nucleus"));
    press(Qt::Key_Space);
    chooseFromPopup("PopupMenu1", "N14N1");
    press(Qt::Key_Space);
    chooseFromPopup("PopupMenu1", "N1H1");
    QCOMPARE(grid->rowCount(), 3);
    QCOMPARE(grid->item(1, ColNucleus)->text(), QStringLiteral("14N (I=1)"));
    QCOMPARE(grid->item(2, ColNucleus)->text(), QStringLiteral("1H (I=1/2)"));

    // Into the table, to the nitrogen's coupling; the proton's coupling below it.
    QVERIFY(tabTo("StringGrid1"));
    for (int i = 0; i < 20 && w.table().row_selected != 2; ++i)
        press(w.table().row_selected > 2 ? Qt::Key_Up : Qt::Key_Down);
    for (int i = 0; i < 20 && w.table().col_selected != ColCoupling; ++i)
        press(w.table().col_selected > ColCoupling ? Qt::Key_Left : Qt::Key_Right);
    QCOMPARE(fixture_->control<SpinEdit>("row_selected")->text(), QStringLiteral("2"));
    QCOMPARE(fixture_->control<SpinEdit>("col_selected")->text(), QString::number(ColCoupling));
    typeCoupling("15.3");
    QCOMPARE(focusedControl(), QStringLiteral("StringGrid1"));
    press(Qt::Key_Down);
    typeCoupling("5");
    QCOMPARE(grid->item(1, ColCoupling)->text(), QStringLiteral("15.3"));
    QCOMPARE(grid->item(2, ColCoupling)->text(), QStringLiteral("5"));

    // F5 calculates: the unfilled first row goes; a triplet of doublets.
    press(Qt::Key_F5);
    QTRY_VERIFY(w.document().hasSpectrum());
    QCOMPARE(fixture_->dialogs.messages, QStringList());
    QCOMPARE(grid->rowCount(), 2);
    QCOMPARE(w.document().result().sticks.lines.size(), std::size_t(6));
    QCOMPARE(fixture_->control<QLineEdit>("gauss_min")->text(), QStringLiteral("-28"));
    QCOMPARE(fixture_->control<QLineEdit>("gauss_max")->text(), QStringLiteral("28"));

    // Ctrl+Z takes the proton's coupling back to the 10 G it came with.
    press(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(cellsOf(grid, "1H (I=1/2)"), (QStringList{"1H (I=1/2)", "1", "1", "10", "100"}));
    QCOMPARE(cellsOf(grid, "14N (I=1)"), (QStringList{"14N (I=1)", "2", "1", "15.3", "100"}));
    press(Qt::Key_F5);
    QTRY_COMPARE(w.document().result().sticks.lines.size(), std::size_t(6));
    QCOMPARE(fixture_->dialogs.messages, QStringList());

    // Ctrl+S asks for a name the first time; the caption then names the project, unchanged.
    const QString path = fixture_->dataDir + "/keyboard.velmora";
    fixture_->dialogs.saveAnswers << path;
    press(Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(fixture_->dialogs.saveProposals, QStringList{QString()});
    QVERIFY(w.windowTitle().endsWith(QStringLiteral("- keyboard.velmora")));
    const QByteArray saved = readFile(path);
    QVERIFY(saved.contains("\"14N (I=1)\",\n                \"2\",\n                \"1\",\n                \"15.3\""));
    QVERIFY(saved.contains("\"1H (I=1/2)\",\n                \"1\",\n                \"1\",\n                \"10\""));
    QVERIFY(!w.hasUnsavedChanges());
}

QTEST_MAIN(KeyboardTest)
#include "keyboard_test.moc"
