// The line shape beyond one session: kept in a project, restored by opening a saved spectrum
// file, stepped back and forth by undo; and the mnemonics of every menu. Driven through the
// real widgets on the offscreen platform.

#include "app/lineshapepanel.h"
#include "app/mainwindow.h"
#include "export/calcdfile.h"
#include "tests/support/mainwindowfixture.h"
#include "tests/support/qtfiles.h"
#include "tests/support/tables.h"

#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSpinBox>
#include <QTest>

#include <memory>

using namespace velmora;
using velmora::testing::findControl;
using velmora::testing::makeTable;
using velmora::testing::nitrogen;
using velmora::testing::MainWindowFixture;
using velmora::testing::RecordingDialogs;
using velmora::testing::readFile;

namespace {

// What the panel shows in a new window before any edit. The undo test takes it as state 0 and must
// see the panel return to it after the last undo.
const LineShapeSettings kStartPanel{LineShape::Gaussian, 0.1, {}};

}  // namespace

// A test builds one or two windows with makeForm(), which share the fixture's directory and its
// recorded dialogs. A typical test edits and saves in one window, then opens the file in a second
// one that has never seen those settings, so a match can come from the file alone. File questions
// are answered from a queue filled beforehand. lineShapeSettings() gives the shape in force, while
// panelOf() gives what the panel displays, and the two can differ.
class ModelSettingsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void savedProjectBringsTheLineShapePanelBack();
    void openingASavedFileRestoresItsLineShape_data();
    void openingASavedFileRestoresItsLineShape();
    void openingAGaussianFileTurnsThePanelBackToGaussian();
    void eachPanelChangeIsOneUndoStep();
    void undoOfAnOpenBringsBackTheLineShapeWithTheTable();
    void everyMenuEntryHasItsOwnMnemonic();
    void altMOpensTheModelMenu();

private:
    template <class T>
    T* control(MainWindow& w, const char* name)
    {
        return findControl<T>(w, name);
    }
    RecordingDialogs& dialogs() { return fixture_->dialogs; }
    // The caller owns the window. As a local of the test it is destroyed on return, before
    // cleanup() releases the fixture it came from.
    std::unique_ptr<MainWindow> makeForm() { return fixture_->makeWindow(true); }
    void clickMenuItem(MainWindow& w, const char* menuName, const char* actionName)
    {
        MainWindowFixture::clickMenuItem(w, menuName, actionName);
    }
    // The wait is there because the helpers that follow send mouse and key events to the panel's
    // widgets. A panel that stays hidden gives just a warning here, so the failure shows up in the
    // checks of the calling test.
    LineShapePanel* openPanel(MainWindow& w)
    {
        clickMenuItem(w, "modelMenu", "lineShapeAction");
        auto* panel = control<LineShapePanel>(w, "lineShapePanel");
        if (!QTest::qWaitForWindowExposed(panel))
            qWarning("panel not shown");
        return panel;
    }
    void choose(MainWindow& w, const char* name)
    {
        auto* button = control<QRadioButton>(w, name);
        // The click goes 8 pixels from the left edge at half height, onto the round indicator. The
        // centre of a wide radio button can lie beyond its text, where a click has no effect.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
        // A failing QVERIFY in a helper returns from the helper alone; the test is marked as
        // failed but the caller's next lines still run.
        QVERIFY(button->isChecked());
    }
    void typeInto(QAbstractSpinBox* box, const QString& text)
    {
        box->setFocus();
        // Selecting the whole text first makes the typed keys replace the old value instead of
        // being added to it.
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, text);
        // Leaving the box with Tab ends the edit and commits the value. Without it the last typed
        // value might still be pending when the settings are read.
        QTest::keyClick(box, Qt::Key_Tab);
    }
    // Voigt lines, gamma 0.25 G, widths varying over row 1 with B = 0.05 G, as a user sets them.
    void setVoigt(MainWindow& w)
    {
        openPanel(w);
        choose(w, "voigtButton");
        typeInto(control<QDoubleSpinBox>(w, "gammaBox"), QStringLiteral("0.25"));
        typeInto(control<QSpinBox>(w, "widthRowBox"), QStringLiteral("1"));
        typeInto(control<QDoubleSpinBox>(w, "widthBBox"), QStringLiteral("0.05"));
        // The third width value stays 0 because widthCBox is not touched. The check makes sure
        // that the typed values reached the window before a test builds on them.
        QCOMPARE(w.lineShapeSettings(), (LineShapeSettings{LineShape::Voigt, 0.25, {1, 0.05, 0}}));
    }
    // The table is put in place by code rather than typed, so the change has to be recorded by an
    // explicit call.
    void withNitrogen(MainWindow& w)
    {
        MainWindowFixture::showTable(w, makeTable({nitrogen("15.3")}));
        w.recordTableChange();
    }
    void calculate(MainWindow& w) { MainWindowFixture::calculate(w); }
    // The answer must be queued before the click, since the file question is asked and answered
    // while the menu action runs.
    void open(MainWindow& w, const QString& path)
    {
        dialogs().openAnswers << path;
        clickMenuItem(w, "File1", "openAction");
    }
    // Returns the bytes of the file just written, so that two saves can be compared exactly. Tests
    // that save twice pass different names, which keeps the first file intact.
    QByteArray saved(MainWindow& w, const char* action, const QString& name)
    {
        dialogs().saveAnswers << fixture_->filePath(name);
        clickMenuItem(w, "File1", action);
        return readFile(fixture_->filePath(name));
    }
    // Reads the panel itself, which keeps the Lorentzian and width values even while the shape is
    // Gaussian. It also works after the panel has been closed.
    LineShapeSettings panelOf(MainWindow& w) { return control<LineShapePanel>(w, "lineShapePanel")->shownSettings(); }

    // Made anew for each test by init() and released by cleanup(), so no queued answer or recorded
    // message passes from one test to the next.
    std::unique_ptr<MainWindowFixture> fixture_;
};

void ModelSettingsTest::init()
{
    fixture_ = std::make_unique<MainWindowFixture>();
    QVERIFY(fixture_->ready());
}

void ModelSettingsTest::cleanup()
{
    fixture_.reset();
}

void ModelSettingsTest::savedProjectBringsTheLineShapePanelBack()
{
    auto first = makeForm();
    withNitrogen(*first);
    setVoigt(*first);
    calculate(*first);
    // These bytes are the yardstick for the second window at the end of the test.
    const QByteArray calcd = saved(*first, "SaveCalculatedSpectrum1", "first_calcd.txt");
    QVERIFY(calcd.contains("Line shape: Voigt"));
    saved(*first, "saveProjectAsAction", "voigt.velmora");
    QVERIFY(readFile(fixture_->filePath("voigt.velmora")).contains("\"lineShape\": \"voigt\""));

    auto second = makeForm();
    open(*second, fixture_->filePath("voigt.velmora"));
    // Both windows report to the same dialogs, so a message raised while the first one was saving
    // would fail here as well.
    QVERIFY2(dialogs().messages.isEmpty(), qPrintable(dialogs().messages.join('\n')));
    QCOMPARE(second->lineShapeSettings(), first->lineShapeSettings());
    openPanel(*second);
    QVERIFY(control<QRadioButton>(*second, "voigtButton")->isChecked());
    // The text, unlike the value, also pins the two decimals and the unit shown to the user.
    QCOMPARE(control<QDoubleSpinBox>(*second, "gammaBox")->text(), QStringLiteral("0.25 G"));
    QCOMPARE(control<QSpinBox>(*second, "widthRowBox")->value(), 1);
    // Calculated on opening with the same lines: the same file comes out.
    QCOMPARE(saved(*second, "SaveCalculatedSpectrum1", "second_calcd.txt"), calcd);
    // Neither opening the project, nor the calculation that goes with it, nor saving the spectrum
    // counts as an edit.
    QVERIFY(!second->hasUnsavedChanges());
}

void ModelSettingsTest::openingASavedFileRestoresItsLineShape_data()
{
    // Both kinds of text file must carry the line shape, so the same test runs once with each save
    // action.
    QTest::addColumn<QString>("saveAction");
    QTest::newRow("calculated spectrum") << "SaveCalculatedSpectrum1";
    QTest::newRow("observed and calculated") << "SaveObservedandCalculatedData1";
}

void ModelSettingsTest::openingASavedFileRestoresItsLineShape()
{
    QFETCH(QString, saveAction);
    auto first = makeForm();
    withNitrogen(*first);
    QFile scan(fixture_->filePath("scan.txt"));
    QVERIFY(scan.open(QIODevice::WriteOnly));
    // Five tab-separated points, 0.5 apart from 3345.00 to 3347.00, give the observed half of the
    // combined file its data.
    scan.write("3345.00\t10\r\n3345.50\t30\r\n3346.00\t-50\r\n3346.50\t150\r\n3347.00\t0\r\n");
    // Closing flushes the buffered text; the import that follows would otherwise risk reading an
    // incomplete file.
    scan.close();
    // The import takes its file name from the same queue as the open action.
    dialogs().openAnswers << fixture_->filePath("scan.txt");
    clickMenuItem(*first, "File1", "ImportObservedESRSpectrum1");
    setVoigt(*first);
    calculate(*first);
    const QByteArray file = saved(*first, qPrintable(saveAction), "lines.txt");
    QVERIFY(file.contains("Width variation of row 1: "));

    auto second = makeForm();
    open(*second, fixture_->filePath("lines.txt"));
    QVERIFY2(dialogs().messages.isEmpty(), qPrintable(dialogs().messages.join('\n')));
    QCOMPARE(second->lineShapeSettings(), (LineShapeSettings{LineShape::Voigt, 0.25, {1, 0.05, 0}}));
    // The settings stored with the calculated spectrum must agree with those in force in the
    // window, not just one of the two be restored.
    QCOMPARE(second->document().calculatedRequest().lineShapeOf(0), second->lineShapeSettings());
    // Saving what was just opened must give the same bytes, which shows that no setting or digit
    // is lost on the way through the file.
    QCOMPARE(saved(*second, qPrintable(saveAction), "again.txt"), file);
}

void ModelSettingsTest::openingAGaussianFileTurnsThePanelBackToGaussian()
{
    auto w = makeForm();
    withNitrogen(*w);
    calculate(*w);
    saved(*w, "SaveCalculatedSpectrum1", "gauss.txt");
    // The Voigt setting comes after the Gaussian file is saved, so the open has something to turn
    // back.
    setVoigt(*w);
    open(*w, fixture_->filePath("gauss.txt"));
    QCOMPARE(w->lineShapeSettings(), LineShapeSettings{});
    // The Lorentzian values wait in the panel for a later Voigt or Lorentzian choice.
    QCOMPARE(panelOf(*w), (LineShapeSettings{LineShape::Gaussian, 0.25, {1, 0.05, 0}}));
}

// states[k] holds what the panel shows at history index k. Five edits follow the start state, so
// the list ends with six entries and the index at 5. The second half walks this list back to 0 and
// then two steps forward.
void ModelSettingsTest::eachPanelChangeIsOneUndoStep()
{
    auto w = makeForm();
    Document* stack = &w->document();
    openPanel(*w);
    std::vector<LineShapeSettings> states{kStartPanel};
    auto oneStep = [&] {
        states.push_back(panelOf(*w));
        // After the first edit the list has two entries and the index must be 1. An edit that made
        // two steps, or none, breaks the match at once.
        QCOMPARE(stack->historyIndex(), static_cast<int>(states.size()) - 1);
    };
    choose(*w, "lorentzianButton");
    oneStep();
    // Typing a value is one change, taken when it is committed.
    typeInto(control<QDoubleSpinBox>(*w, "gammaBox"), QStringLiteral("0.35"));
    oneStep();
    typeInto(control<QSpinBox>(*w, "widthRowBox"), QStringLiteral("1"));
    oneStep();
    typeInto(control<QDoubleSpinBox>(*w, "widthCBox"), QStringLiteral("-0.02"));
    oneStep();
    choose(*w, "voigtButton");
    oneStep();
    QCOMPARE(states.back(), (LineShapeSettings{LineShape::Voigt, 0.35, {1, 0, -0.02}}));
    QVERIFY(w->hasUnsavedChanges());

    // The undo keys work in the panel as in the main window.
    auto* panel = control<LineShapePanel>(*w, "lineShapePanel");
    panel->activateWindow();
    // Shortcuts are delivered to the active window, so the keys must wait until the panel has
    // become it.
    QVERIFY(QTest::qWaitForWindowActive(panel));
    QTest::keyClick(panel, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(panelOf(*w), states[states.size() - 2]);
    QTest::keyClick(panel, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(panelOf(*w), states.back());
    // From here the main window has to handle the keys, and panelOf() goes on reading the closed
    // panel.
    panel->close();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    // Runs k from 4 down to 0, one undo for each edit, and compares every state on the way.
    for (int k = static_cast<int>(states.size()) - 2; k >= 0; --k) {
        QTest::keyClick(w.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(panelOf(*w), states[static_cast<std::size_t>(k)]);
    }
    QVERIFY(!stack->canUndo());
    // Undoing back to the start also clears the unsaved mark that the edits had set.
    QVERIFY(!w->hasUnsavedChanges());
    QTest::keyClick(w.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(w.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    // Two redos from state 0 lead to state 2: Lorentzian chosen, then 0.35 typed, with no width
    // row yet.
    QCOMPARE(panelOf(*w), states[2]);
    QCOMPARE(w->lineShapeSettings(), (LineShapeSettings{LineShape::Lorentzian, 0.35, {}}));
    // Undo and redo made no steps of their own.
    QCOMPARE(stack->historySize(), static_cast<int>(states.size()) - 1);
}

void ModelSettingsTest::undoOfAnOpenBringsBackTheLineShapeWithTheTable()
{
    auto first = makeForm();
    withNitrogen(*first);
    setVoigt(*first);
    saved(*first, "saveProjectAsAction", "voigt.velmora");

    auto w = makeForm();
    w->table() = makeTable({velmora::testing::proton()});
    w->refreshTable();
    w->recordTableChange();
    // Taken after the proton table is recorded, so the difference below comes from the open alone.
    const int before = w->document().historyIndex();
    open(*w, fixture_->filePath("voigt.velmora"));
    // Table and line shape both change, yet the open adds a single step. One undo therefore has to
    // bring both back together.
    QCOMPARE(w->document().historyIndex(), before + 1);
    QCOMPARE(w->lineShapeSettings().shape, LineShape::Voigt);
    control<QAction>(*w, "undoAction")->trigger();
    QCOMPARE(w->lineShapeSettings(), LineShapeSettings{});
    QCOMPARE(w->table().cell(ColNucleus, 1), std::string("1H (I=1/2)"));
    control<QAction>(*w, "redoAction")->trigger();
    QCOMPARE(w->lineShapeSettings(), first->lineShapeSettings());
    QCOMPARE(w->table().cell(ColNucleus, 1), std::string("14N (I=1)"));
}

void ModelSettingsTest::everyMenuEntryHasItsOwnMnemonic()
{
    auto w = makeForm();
    // The letter after a single "&", lower case; none when there is no mnemonic.
    auto mnemonic = [](const QAction* a) -> QChar {
        // For "A&&B&C" the doubled "&&" is skipped as a literal ampersand and the result is 'c'.
        // The loop stops one short of the end, so a trailing "&" has no letter after it to read
        // and gives none.
        const QString text = a->text();
        for (qsizetype i = 0; i + 1 < text.size(); ++i) {
            if (text[i] != QLatin1Char('&'))
                continue;
            if (text[i + 1] != QLatin1Char('&'))
                return text[i + 1].toLower();
            // Steps over the second "&" of a pair; otherwise it would be taken as the mark of the
            // letter that follows.
            ++i;
        }
        return {};
    };
    auto distinctMnemonics = [&](const QList<QAction*>& actions, const QString& where) {
        // The set starts empty for each list, so a letter may be used again in another menu. It
        // must be unique just among the entries that are visible together.
        QSet<QChar> seen;
        for (const QAction* a : actions) {
            if (a->isSeparator())
                continue;
            const QChar letter = mnemonic(a);
            QVERIFY2(!letter.isNull(), qPrintable(where + ": " + a->text()));
            QVERIFY2(!seen.contains(letter), qPrintable(where + ": " + a->text()));
            seen.insert(letter);
        }
    };
    const QList<QAction*> bar = control<QMenuBar>(*w, "MainMenu1")->actions();
    distinctMnemonics(bar, QStringLiteral("menu bar"));
    // Looks one level deep: the entries of the menus in the bar are compared, but not those of any
    // submenu inside them.
    for (const QAction* entry : bar)
        if (entry->menu())
            distinctMnemonics(entry->menu()->actions(), entry->text());
}

void ModelSettingsTest::altMOpensTheModelMenu()
{
    auto w = makeForm();
    QTest::keyClick(w.get(), Qt::Key_M, Qt::AltModifier);
    // The menu may appear after the key event has been handled, so the check retries for a while
    // instead of testing once.
    QTRY_VERIFY(control<QMenu>(*w, "modelMenu")->isVisible());
    // L is the letter that picks the line shape entry while the menu is open, with no Alt needed.
    QTest::keyClick(control<QMenu>(*w, "modelMenu"), Qt::Key_L);
    QTRY_VERIFY(control<LineShapePanel>(*w, "lineShapePanel")->isVisible());
}

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(ModelSettingsTest)
#include "modelsettings_test.moc"
