// Model > Field range…, driven through the real widgets on the offscreen platform: the range of
// the next Calculate, refusals that change nothing, and the project file.

#include "app/fieldrangepanel.h"
#include "app/mainwindow.h"
#include "app/spinedit.h"
#include "display/paintbox.h"
#include "tests/support/mainwindowfixture.h"
#include "tests/support/tables.h"

#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTest>

#include <memory>

using namespace velmora;
using velmora::testing::findControl;
using velmora::testing::makeTable;
using velmora::testing::proton;
using velmora::testing::MainWindowFixture;
using velmora::testing::RecordingDialogs;

// Drives the Field range panel of a real main window. The helpers find widgets by object name and
// act through mouse and keyboard, so a renamed widget breaks a test here. The effect of a range is
// read from two places: the gauss_min and gauss_max boxes and the document's calculated result.
class FieldRangePanelTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void modelMenuOpensThePanelAtAutomatic();
    void customRangeIsCalculatedAtOnceAndAutomaticBringsTodaysBack();
    void refusedRangesShowTheMessageAndChangeNothing_data();
    void refusedRangesShowTheMessageAndChangeNothing();
    void observedRangeFollowsTheSweepAndItsCentre();
    void rangeIsKeptInTheProject();

private:
    MainWindow& form() { return fixture_->window(); }
    RecordingDialogs& dialogs() { return fixture_->dialogs; }
    template <class T>
    T* control(const char* name)
    {
        return fixture_->control<T>(name);
    }
    // The panel must be exposed before it is clicked or typed into. A failed QVERIFY here leaves
    // this helper and marks the test failed, but does not itself return from the calling test.
    void openPanel()
    {
        fixture_->clickMenuItem("modelMenu", "fieldRangeAction");
        QVERIFY(QTest::qWaitForWindowExposed(control<FieldRangePanel>("fieldRangePanel")));
    }
    void choose(const char* name)
    {
        auto* button = control<QRadioButton>(name);
        // The click lands 8 pixels from the left edge, on the round indicator. The widget may be
        // wider than its text, and a click at its middle could then fall outside the part that
        // reacts.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
        QVERIFY(button->isChecked());
    }
    void type(const char* box, const QString& text)
    {
        auto* edit = control<QLineEdit>(box);
        edit->setFocus();
        // Ctrl+A selects the text already in the box, so the keys that follow replace it instead
        // of being added to it.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
    }
    void apply() { QTest::mouseClick(control<QPushButton>("applyRangeButton"), Qt::LeftButton); }
    void calculate() { fixture_->calculate(); }
    QString gaussMin() { return control<QLineEdit>("gauss_min")->text(); }
    QString gaussMax() { return control<QLineEdit>("gauss_max")->text(); }

    std::unique_ptr<MainWindowFixture> fixture_;
};

void FieldRangePanelTest::init()
{
    // A new fixture for each test means that a range, an observed spectrum or a recorded message
    // cannot carry over into the next one.
    fixture_ = std::make_unique<MainWindowFixture>();
    QVERIFY(fixture_->open());
    // A broad singlet: today it is calculated over +-1 G only.
    form().table() = makeTable({proton("0")});
    form().refreshTable();
}

void FieldRangePanelTest::cleanup()
{
    fixture_.reset();
}

void FieldRangePanelTest::modelMenuOpensThePanelAtAutomatic()
{
    // The ampersand that marks the menu's shortcut letter is taken out, so the comparison does not
    // depend on which letter it is.
    QCOMPARE(control<QAction>("fieldRangeAction")->text().remove(QLatin1Char('&')), QStringLiteral("Field range\u2026"));
    openPanel();
    auto* panel = control<FieldRangePanel>("fieldRangePanel");
    // The panel must leave the main window usable: other tests here press Calculate while it is
    // still open.
    QVERIFY(!panel->isModal());
    QVERIFY(control<QRadioButton>("automaticRangeButton")->isChecked());
    QVERIFY(!control<QLineEdit>("rangeFromBox")->isEnabled());
    choose("customRangeButton");
    QVERIFY(control<QLineEdit>("rangeFromBox")->isEnabled());
    // With no custom range given yet, the boxes propose -25 to 25, and they can be edited only
    // once the custom choice is made.
    QCOMPARE(control<QLineEdit>("rangeFromBox")->text(), QStringLiteral("-25"));
    QCOMPARE(control<QLineEdit>("rangeToBox")->text(), QStringLiteral("25"));
    // Choosing alone changes nothing.
    QCOMPARE(form().document().fieldRange().mode, FieldRangeMode::Automatic);
}

void FieldRangePanelTest::customRangeIsCalculatedAtOnceAndAutomaticBringsTodaysBack()
{
    // The automatic result comes first, as the baseline: its picture must differ from the custom
    // one and must come back exactly at the end.
    calculate();
    QCOMPARE(gaussMin(), QStringLiteral("-1"));
    const QImage today = control<PaintBox>("PaintBox1")->picture();

    openPanel();
    choose("customRangeButton");
    type("rangeFromBox", QStringLiteral("-25"));
    type("rangeToBox", QStringLiteral("40.5"));
    apply();
    QVERIFY(dialogs().messages.isEmpty());
    QCOMPARE(gaussMin(), QStringLiteral("-25"));
    QCOMPARE(gaussMax(), QStringLiteral("40.5"));
    // The applied range must reach the calculated spectrum itself and not just the boxes. The
    // bounds need not lie evenly about zero: here they are -25 and 40.5.
    QCOMPARE(form().document().result().spectrum.dxmin, -25.0);
    QCOMPARE(form().document().result().spectrum.dxmax, 40.5);
    QVERIFY(control<PaintBox>("PaintBox1")->picture() != today);
    // The next Calculate keeps it.
    calculate();
    QCOMPARE(gaussMax(), QStringLiteral("40.5"));

    choose("automaticRangeButton");
    // Apply recalculates by itself, so the boxes and the picture are checked with no Calculate in
    // between.
    apply();
    QCOMPARE(gaussMin(), QStringLiteral("-1"));
    QCOMPARE(control<PaintBox>("PaintBox1")->picture(), today);
}

void FieldRangePanelTest::refusedRangesShowTheMessageAndChangeNothing_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("message");
    // From must lie strictly below To, so two equal bounds are refused just as reversed ones are.
    // Text that is not a number is reported with the name of its box, and a decimal comma as in
    // 1,5 counts as such text. The last row ends at 50001, one gauss past the 50000 that the
    // message allows on either side.
    QTest::newRow("equal") << "5" << "5" << "The field range needs From below To (Field range, From 5 G, To 5 G).";
    QTest::newRow("reversed") << "10" << "-10"
                              << "The field range needs From below To (Field range, From 10 G, To -10 G).";
    QTest::newRow("from not a number") << "wide" << "10" << "'wide' is not a valid number (Field range, From).";
    QTest::newRow("to not a number") << "-10" << "1,5" << "'1,5' is not a valid number (Field range, To).";
    QTest::newRow("beyond the lattice")
        << "-10" << "50001"
        << "The field range from -10 G to 50001 G is too wide to calculate: the couplings may span at most 50000 G "
           "on either side of the centre.";
}

void FieldRangePanelTest::refusedRangesShowTheMessageAndChangeNothing()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, message);
    calculate();
    // This is a copy of the curve, so a recalculation caused by the refused range would show up as
    // a difference below.
    const std::vector<double> before = form().document().result().spectrum.y_sum;
    openPanel();
    choose("customRangeButton");
    type("rangeFromBox", from);
    type("rangeToBox", to);
    apply();
    QCOMPARE(dialogs().messages, QStringList{message});
    // The custom button is still chosen in the panel, but a refused range must not reach the
    // document.
    QCOMPARE(form().document().fieldRange().mode, FieldRangeMode::Automatic);
    QCOMPARE(gaussMin(), QStringLiteral("-1"));
    QCOMPARE(form().document().result().spectrum.y_sum, before);
}

void FieldRangePanelTest::observedRangeFollowsTheSweepAndItsCentre()
{
    openPanel();
    choose("observedRangeButton");
    // No observed spectrum is loaded yet, so there is no sweep to follow and the mode must stay
    // automatic.
    apply();
    QCOMPARE(dialogs().messages,
             QStringList{"The field range cannot follow the observed spectrum: no observed spectrum with a sweep is "
                         "loaded."});
    QCOMPARE(form().document().fieldRange().mode, FieldRangeMode::Automatic);

    ObservedSpectrum observed;
    observed.assign({{3300, -100}, {3350, 100}, {3400, 0}, {3450, 50}});
    form().setObservedSpectrum(observed);
    // The centre counts points from 1, so its limits are set to the four points before it is given
    // a value. Point 2 lies at 3350 G, and the sweep from 3300 to 3450 G therefore becomes -50 to
    // 100 about it.
    control<SpinEdit>("Obs_Center")->setRange(1, 4);
    control<SpinEdit>("Obs_Center")->setValue(2);
    calculate();
    apply();
    // The one message is still the refusal from above; this second Apply adds none.
    QCOMPARE(dialogs().messages.size(), 1);
    QCOMPARE(gaussMin(), QStringLiteral("-50"));
    QCOMPARE(gaussMax(), QStringLiteral("100"));
    // The overlay's centre moves the range with it.
    control<SpinEdit>("Obs_Disp")->setValue(1);
    // One click moves the centre from point 2 to point 3 at 3400 G, so the same sweep now reads
    // -100 to 50. Neither Calculate nor Apply is pressed for this.
    QTest::mouseClick(control<SpinEdit>("Obs_Center")->upButton(), Qt::LeftButton);
    QCOMPARE(gaussMin(), QStringLiteral("-100"));
    QCOMPARE(gaussMax(), QStringLiteral("50"));
}

void FieldRangePanelTest::rangeIsKeptInTheProject()
{
    openPanel();
    choose("customRangeButton");
    type("rangeFromBox", QStringLiteral("-12.5"));
    type("rangeToBox", QStringLiteral("80"));
    apply();
    Project p = projectOf(form().document().state());
    QCOMPARE(p.fieldRange.mode, FieldRangeMode::Custom);
    // The project holds the bounds as text and not as numbers, so they are compared as strings.
    QCOMPARE(p.fieldRange.from, std::string("-12.5"));
    QCOMPARE(p.fieldRange.to, std::string("80"));

    // A project without the key brings the automatic range back, in the panel too.
    Project plain = p;
    plain.fieldRange = {};
    QVERIFY(fixture_->openProject(plain));
    QCOMPARE(form().document().fieldRange().mode, FieldRangeMode::Automatic);
    QVERIFY(control<QRadioButton>("automaticRangeButton")->isChecked());
    QCOMPARE(gaussMin(), QStringLiteral("-1"));
    // Opening the first project again after the plain one shows that the custom bounds come from
    // the project and are not left over in the boxes.
    QVERIFY(fixture_->openProject(p));
    QVERIFY(control<QRadioButton>("customRangeButton")->isChecked());
    QCOMPARE(control<QLineEdit>("rangeFromBox")->text(), QStringLiteral("-12.5"));
    QCOMPARE(gaussMin(), QStringLiteral("-12.5"));
}

QTEST_MAIN(FieldRangePanelTest)
#include "fieldrangepanel_test.moc"
