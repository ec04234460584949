// Model > Detection, the coupling column's MHz values and the detection a spectrometer file
// states, driven through the real menus, dialogs and grid on the offscreen platform.

#include "app/couplingmhzdelegate.h"
#include "app/mainwindow.h"
#include "app/speciespanel.h"
#include "app/valueinputdialog.h"
#include "couplings/couplinggrid.h"
#include "display/paintbox.h"
#include "engine/pipeline.h"
#include "project/project.h"
#include "tests/support/mainwindowfixture.h"
#include "tests/support/modaldialogs.h"
#include "tests/support/tables.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <memory>

using namespace velmora;
using velmora::testing::answerNextModal;
using velmora::testing::makeTable;
using velmora::testing::MainWindowFixture;
using velmora::testing::nitrogen;
using velmora::testing::proton;
using velmora::testing::RecordingDialogs;

namespace {

// QStringLiteral accepts only a string literal, so the build has to define the macro as a quoted
// path. The tests append '/' and the file name themselves.
const QString kBruker = QStringLiteral(VELMORA_BRUKER_DATA);

// Returns harmonic, modulation amplitude and phase as one value, so a single comparison also
// catches a change to a setting that the test did not mean to touch.
Detection detectionOf(const MainWindow& w)
{
    return w.document().request().detection();
}

}  // namespace

// Each test, and each data row of a test, runs against its own window, because Qt Test calls init
// and cleanup around every one. A slot ending in _data supplies the rows for the slot of the same
// name and must keep that pairing.
class DetectionTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void menuAndTypedValuesGiveTheEnginesSpectrumAndUndoRestoresIt();
    void keyboardReachesEveryDetectionEntry();
    void refusedTextShowsTheRequestsMessageAndChangesNothing_data();
    void refusedTextShowsTheRequestsMessageAndChangesNothing();
    void absorptionIsRecordedWithoutModulation();
    void menuFollowsUndoNewAndAnOpenedProject();
    void couplingMHzTextReadsTheCellAsTheCalculationDoes_data();
    void couplingMHzTextReadsTheCellAsTheCalculationDoes();
    void couplingsShowMHzBesideGaussOnlyWithAFrequency();
    void spectrometerFileOffersItsModulationAndHarmonic_data();
    void spectrometerFileOffersItsModulationAndHarmonic();
    void nonsenseInASpectrometerFileIsNotOffered();

private:
    // Valid only between init and cleanup, since the fixture does not exist outside them.
    MainWindow& form() { return fixture_->window(); }
    RecordingDialogs& dialogs() { return fixture_->dialogs; }
    // Looks the control up by its object name. The tests use the result without a null check, so
    // name and type must both match the real control.
    template <class T>
    T* control(const char* name)
    {
        return fixture_->control<T>(name);
    }
    // Model > Detection > the entry, clicked with the mouse.
    void clickDetection(const char* actionName)
    {
        fixture_->clickSubmenuItem("modelMenu", "detectionMenu", actionName);
    }
    // Types `text` over the value the next value dialog shows, and Return.
    static void typeIntoNextDialog(const QString& text)
    {
        // Only arranges the answer, so it has to be called before the click that opens the dialog.
        // The text is captured by copy because the handler runs after this function has returned.
        // Nothing is cleared first: the typing relies on the dialog opening with its value
        // selected, as -12.25 typed beside an old 0 would not read as -12.25.
        answerNextModal<ValueInputDialog>([text](ValueInputDialog& dialog) {
            QTest::keyClicks(dialog.valueEdit(), text);
            QTest::keyClick(dialog.valueEdit(), Qt::Key_Return);
        });
    }
    // Makes three separate changes in the order harmonic, modulation, phase, and the undo checks
    // depend on that order. Each answer is arranged just before the click that needs it.
    void setDetectionByMenu(const char* harmonicAction, const QString& modulation, const QString& phase)
    {
        clickDetection(harmonicAction);
        typeIntoNextDialog(modulation);
        clickDetection("modulationAction");
        typeIntoNextDialog(phase);
        clickDetection("phaseAction");
    }
    QString shownText(const char* actionName) { return control<QAction>(actionName)->text(); }
    // Returns a copy, so a curve kept by a test stays as it was when a later Calculate replaces
    // the result.
    std::vector<double> y_sum() { return form().document().result().spectrum.y_sum; }
    QImage picture() { return control<PaintBox>("PaintBox1")->picture(); }
    // The path is queued before the import starts, because the file dialog takes its answer from
    // that queue. A test that expects yes/no questions queues those answers before calling this.
    void import(const QString& path)
    {
        dialogs().openAnswers << path;
        form().importObserved();
    }

    std::unique_ptr<MainWindowFixture> fixture_;
};

void DetectionTest::init()
{
    // The tests that build an expected request repeat this same table, so a change here has to be
    // made there too. If opening the window fails, Qt Test skips the test function instead of
    // running it on a half-built fixture.
    fixture_ = std::make_unique<MainWindowFixture>();
    QVERIFY(fixture_->open(true));
    fixture_->showTable(makeTable({nitrogen("15.3"), proton("4.1", "2")}));
}

void DetectionTest::cleanup()
{
    // Runs after a failed test as well, so no window or recorded message reaches the next one.
    fixture_.reset();
}

// Compares the window's curve with one that the engine calculates from a separately built request,
// then undoes the three changes and expects the first curve and picture again.
void DetectionTest::menuAndTypedValuesGiveTheEnginesSpectrumAndUndoRestoresIt()
{
    fixture_->calculate();
    const std::vector<double> classic = y_sum();
    const QImage classicPicture = picture();
    // Pins the starting point, first derivative with 0 G and 0 degrees, which the end of the test
    // has to reach again.
    QVERIFY(control<QAction>("firstDerivativeAction")->isChecked());
    QCOMPARE(shownText("modulationAction"), QStringLiteral("&Modulation amplitude: 0 G\u2026"));
    QCOMPARE(shownText("phaseAction"), QStringLiteral("&Phase: 0\u00b0\u2026"));

    setDetectionByMenu("secondDerivativeAction", QStringLiteral("0.7512"), QStringLiteral("-12.25"));
    QVERIFY(dialogs().messages.isEmpty());
    QVERIFY(control<QAction>("secondDerivativeAction")->isChecked());
    QVERIFY(!control<QAction>("firstDerivativeAction")->isChecked());
    QCOMPARE(shownText("modulationAction"), QStringLiteral("&Modulation amplitude: 0.7512 G\u2026"));
    QCOMPARE(shownText("phaseAction"), QStringLiteral("&Phase: -12.25\u00b0\u2026"));
    // Nothing is drawn until the next Calculate, which uses all three.
    QCOMPARE(y_sum(), classic);
    fixture_->calculate();
    QVERIFY(dialogs().messages.isEmpty());
    // Starts from the engine's defaults and sets only the table and the detection. The match
    // therefore also shows that the window left its other settings at values giving the same
    // curve.
    CalcRequest expected;
    expected.species[0].table = makeTable({nitrogen("15.3"), proton("4.1", "2")});
    expected.harmonic = 2;
    expected.modAmp = 0.7512;
    expected.phase = -12.25;
    const CalcResult direct = velmora::calculate(expected);
    QVERIFY(direct.finished());
    // Compared element by element without a tolerance, so the window has to hand the engine
    // exactly the typed numbers.
    QCOMPARE(y_sum(), direct.spectrum.y_sum);
    // Without this check the comparison above would also pass if the detection had no effect on
    // either calculation.
    QVERIFY(y_sum() != classic);
    QVERIFY(picture() != classicPicture);

    // Three steps, each with its plain label, undone last first.
    auto* undo = control<QAction>("undoAction");
    QCOMPARE(undo->text(), QStringLiteral("&Undo Detection phase"));
    fixture_->clickMenuItem("editMenu", "undoAction");
    QCOMPARE(undo->text(), QStringLiteral("&Undo Modulation amplitude"));
    fixture_->clickMenuItem("editMenu", "undoAction");
    QCOMPARE(undo->text(), QStringLiteral("&Undo Harmonic"));
    fixture_->clickMenuItem("editMenu", "undoAction");
    QCOMPARE(detectionOf(form()), Detection{});
    QVERIFY(control<QAction>("firstDerivativeAction")->isChecked());
    QCOMPARE(shownText("modulationAction"), QStringLiteral("&Modulation amplitude: 0 G\u2026"));
    QCOMPARE(shownText("phaseAction"), QStringLiteral("&Phase: 0\u00b0\u2026"));
    // Calculated afresh, so that the curve comes from the request the undo steps restored and not
    // from a result kept from earlier.
    fixture_->calculate();
    QCOMPARE(y_sum(), classic);
    QCOMPARE(picture(), classicPicture);
}

// Walks the menus by their mnemonics. Each key goes to the menu that is open at that moment, and
// the waits in between give the menu time to appear before the next key is sent.
void DetectionTest::keyboardReachesEveryDetectionEntry()
{
    QTest::keyClick(&form(), Qt::Key_M, Qt::AltModifier);
    auto* model = control<QMenu>("modelMenu");
    QTRY_VERIFY(model->isVisible());
    QTest::keyClick(model, Qt::Key_D);
    auto* detection = control<QMenu>("detectionMenu");
    QTRY_VERIFY(detection->isVisible());
    QTest::keyClick(detection, Qt::Key_S);
    QTRY_VERIFY(!detection->isVisible());
    QCOMPARE(form().document().request().harmonic, 2);

    // The phase dialog from the keyboard: Alt+M, D, P, then the value and Return.
    typeIntoNextDialog(QStringLiteral("30"));
    QTest::keyClick(&form(), Qt::Key_M, Qt::AltModifier);
    QTRY_VERIFY(model->isVisible());
    QTest::keyClick(model, Qt::Key_D);
    QTRY_VERIFY(detection->isVisible());
    QTest::keyClick(detection, Qt::Key_P);
    // Polls for the new value, since the dialog may still be closing when the key click returns.
    QTRY_COMPARE(form().document().request().phase, 30.0);
    QVERIFY(dialogs().messages.isEmpty());
}

void DetectionTest::refusedTextShowsTheRequestsMessageAndChangesNothing_data()
{
    QTest::addColumn<QByteArray>("action");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    // Takes the expected wording from the engine itself, so the rows check that the dialog passes
    // the message on unchanged. The other setting stays 0, which leaves one possible cause for the
    // refusal. A value that the engine takes yields "accepted", which the test rejects at its
    // start.
    const auto refusal = [](double modAmp, double phase) {
        CalcRequest r;
        r.modAmp = modAmp;
        r.phase = phase;
        return QString::fromStdString(detectionRefusal(r).value_or("accepted"));
    };
    QTest::newRow("negative modulation") << QByteArray("modulationAction") << "-0.5" << refusal(-0.5, 0);
    QTest::newRow("modulation beyond the bound") << QByteArray("modulationAction") << "2e6" << refusal(2e6, 0);
    // Text that is no number never becomes a request, so its message is spelled out here. The
    // comma is not taken as a decimal sign.
    QTest::newRow("modulation not a number") << QByteArray("modulationAction") << "1,5" << "'1,5' is not a number.";
    QTest::newRow("phase beyond a turn") << QByteArray("phaseAction") << "361" << refusal(0, 361);
    QTest::newRow("phase beyond a turn below") << QByteArray("phaseAction") << "-400" << refusal(0, -400);
    // A blank box is refused and not read as 0.
    QTest::newRow("phase left blank") << QByteArray("phaseAction") << "" << "'' is not a number.";
}

void DetectionTest::refusedTextShowsTheRequestsMessageAndChangesNothing()
{
    QFETCH(QByteArray, action);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QVERIFY(!message.startsWith(QStringLiteral("accepted")));
    // Compared again at the end, to show that a refused value leaves no undo step behind.
    const int steps = form().document().historySize();
    bool stayedOpen = false;
    answerNextModal<ValueInputDialog>([&](ValueInputDialog& dialog) {
        // The box is emptied explicitly because typing an empty text would leave the old value in
        // place, and the blank row would then test nothing.
        dialog.valueEdit()->selectAll();
        QTest::keyClick(dialog.valueEdit(), Qt::Key_Delete);
        QTest::keyClicks(dialog.valueEdit(), typed);
        QTest::keyClick(dialog.valueEdit(), Qt::Key_Return);
        // Read straight after Return, while the handler still runs: a refused value must not close
        // the dialog.
        stayedOpen = dialog.isVisible();
    });
    clickDetection(action.constData());
    // The checks below wait until the dialog is gone. The handler refers to local variables, so it
    // must have finished before this function returns.
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QVERIFY(stayedOpen);
    QCOMPARE(dialogs().messages, QStringList{message});
    QCOMPARE(detectionOf(form()), Detection{});
    QCOMPARE(form().document().historySize(), steps);
}

void DetectionTest::absorptionIsRecordedWithoutModulation()
{
    setDetectionByMenu("firstDerivativeAction", QStringLiteral("1.5"), QStringLiteral("0"));
    QCOMPARE(form().document().request().modAmp, 1.5);
    // Refused with the request's message; the menu keeps the first derivative.
    CalcRequest absorption;
    // The same combination that the window is about to be asked for, harmonic 0 with 1.5 G, so
    // that the engine supplies the message. It is dereferenced unchecked and relies on the engine
    // refusing this pair.
    absorption.harmonic = 0;
    absorption.modAmp = 1.5;
    clickDetection("absorptionAction");
    QCOMPARE(dialogs().messages, QStringList{QString::fromStdString(*detectionRefusal(absorption))});
    QCOMPARE(form().document().request().harmonic, 1);
    QVERIFY(control<QAction>("firstDerivativeAction")->isChecked());
    QVERIFY(!control<QAction>("absorptionAction")->isChecked());

    // Without modulation absorption is taken, and the modulation entry is disabled.
    typeIntoNextDialog(QStringLiteral("0"));
    clickDetection("modulationAction");
    clickDetection("absorptionAction");
    // Still the one message from the refusal above, so setting 0 G and then absorption added none.
    QCOMPARE(dialogs().messages.size(), 1);
    QCOMPARE(form().document().request().harmonic, 0);
    QVERIFY(!control<QAction>("modulationAction")->isEnabled());
    fixture_->calculate();
    CalcRequest expected;
    expected.species[0].table = makeTable({nitrogen("15.3"), proton("4.1", "2")});
    expected.harmonic = 0;
    QCOMPARE(y_sum(), velmora::calculate(expected).spectrum.y_sum);
}

// Uses a value other than the default for all three settings, so each switch between chosen and
// default detection is visible in every one of them.
void DetectionTest::menuFollowsUndoNewAndAnOpenedProject()
{
    setDetectionByMenu("secondDerivativeAction", QStringLiteral("2"), QStringLiteral("45"));
    const Detection chosen{2, 2, 45};
    QCOMPARE(detectionOf(form()), chosen);

    // A project without detection settings opens with the default detection; its undo brings the
    // chosen one back, and the menu shows each.
    QVERIFY(fixture_->openProject(Project{}));
    QCOMPARE(detectionOf(form()), Detection{});
    QVERIFY(control<QAction>("firstDerivativeAction")->isChecked());
    QCOMPARE(shownText("phaseAction"), QStringLiteral("&Phase: 0\u00b0\u2026"));
    // Opening the project counts as one undo step, so a single undo brings all three settings back
    // together.
    fixture_->clickMenuItem("editMenu", "undoAction");
    QCOMPARE(detectionOf(form()), chosen);
    QVERIFY(control<QAction>("secondDerivativeAction")->isChecked());
    QCOMPARE(shownText("modulationAction"), QStringLiteral("&Modulation amplitude: 2 G\u2026"));
    QCOMPARE(shownText("phaseAction"), QStringLiteral("&Phase: 45\u00b0\u2026"));

    control<QAction>("newAction")->trigger();
    QCOMPARE(detectionOf(form()), Detection{});
    QVERIFY(control<QAction>("firstDerivativeAction")->isChecked());
    QCOMPARE(shownText("modulationAction"), QStringLiteral("&Modulation amplitude: 0 G\u2026"));
    QCOMPARE(shownText("phaseAction"), QStringLiteral("&Phase: 0\u00b0\u2026"));
}

void DetectionTest::couplingMHzTextReadsTheCellAsTheCalculationDoes_data()
{
    QTest::addColumn<QString>("cell");
    QTest::addColumn<double>("g");
    QTest::addColumn<QString>("shown");
    // A free electron's coupling of 1 G is 2.80250 MHz; g = 2 gives 2.79925 MHz.
    QTest::newRow("nitroxide nitrogen") << "15.593" << 2.0023193 << "43.70 MHz";
    // One gauss is slightly less than the rounded 2.80250 MHz, about 2.802495, so 10 G gives
    // 28.02495 and shows as 28.02, not 28.03. For the same reason 100 G gives 280.2495, shown as
    // 280.25.
    QTest::newRow("blanks around") << " 10 " << 2.0023193 << "28.02 MHz";
    QTest::newRow("other g") << "10" << 2.0 << "27.99 MHz";
    QTest::newRow("exponent") << "1e2" << 2.0023193 << "280.25 MHz";
    QTest::newRow("negative") << "-5" << 2.0023193 << "-14.01 MHz";
    QTest::newRow("zero") << "0" << 2.0023193 << "0.00 MHz";
    // An empty expectation stands for a cell without a usable number, for which no MHz text is
    // shown.
    QTest::newRow("not a number") << "15,3" << 2.0023193 << "";
    QTest::newRow("empty") << "" << 2.0023193 << "";
}

void DetectionTest::couplingMHzTextReadsTheCellAsTheCalculationDoes()
{
    QFETCH(QString, cell);
    QFETCH(double, g);
    QFETCH(QString, shown);
    // A missing result is turned into an empty text here, so that the rows can state it in the
    // same column as the others.
    QCOMPARE(QString::fromStdString(couplingMHzText(cell.toStdString(), g).value_or("")), shown);
}

void DetectionTest::couplingsShowMHzBesideGaussOnlyWithAFrequency()
{
    // The second coupling is not a number, so its cell must stay free of a MHz value even when a
    // frequency is set.
    fixture_->showTable(makeTable({nitrogen("15.593"), proton("abc")}));
    fixture_->clickMenuItem("modelMenu", "speciesAction");
    auto* panel = control<SpeciesPanel>("speciesPanel");
    QVERIFY(QTest::qWaitForWindowExposed(panel));
    auto* grid = control<CouplingGrid>("StringGrid1");
    const auto shot = [grid] { return grid->grab().toImage(); };
    // Return commits the text. Called with an empty text it leaves the box blank, which removes
    // the frequency from the request.
    const auto typeFrequency = [this](const QString& text) {
        auto* box = control<QLineEdit>("frequencyBox");
        box->setFocus();
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    };
    const QImage plain = shot();

    typeFrequency(QStringLiteral("9.5"));
    QCOMPARE(form().document().request().frequency, std::optional<double>(9.5));
    // Lets pending events run first, so that the grid has taken in the new frequency before it is
    // grabbed.
    QTest::qWait(0);
    const QImage annotated = shot();
    QCOMPARE(annotated.size(), plain.size());
    // Only the nitrogen's coupling cell changes: grey after the text, the text itself as typed.
    const QRect cell = grid->visualItemRect(grid->item(0, ColCoupling)).translated(grid->viewport()->pos());
    // The left third of the cell is taken as the place of the typed text and must stay untouched.
    // A longer coupling text or a narrower column could break that assumption.
    const QRect typedText(cell.left(), cell.top(), cell.width() / 3, cell.height());
    int grey = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x) {
            // Pixels outside the cell, or within its left third, must be identical. In the rest of
            // the cell a changed pixel counts when red, green and blue are equal and below 230,
            // which leaves out near-white ones.
            const bool same = annotated.pixel(x, y) == plain.pixel(x, y);
            if (!cell.contains(x, y) || typedText.contains(x, y))
                QVERIFY2(same, qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
            else if (!same && qRed(annotated.pixel(x, y)) == qGreen(annotated.pixel(x, y)) &&
                     qRed(annotated.pixel(x, y)) == qBlue(annotated.pixel(x, y)) && qRed(annotated.pixel(x, y)) < 230)
                ++grey;
        }
    // A lower bound instead of an exact count, because the number of grey pixels depends on the
    // font and its smoothing.
    QVERIFY(grey > 10);
    // The MHz value is only painted. Neither the item nor the table may contain it, or it would be
    // read back as part of the coupling. Item row 0 corresponds to table row 1.
    QCOMPARE(grid->item(0, ColCoupling)->text(), QStringLiteral("15.593"));
    QCOMPARE(form().document().gridTable().cell(ColCoupling, 1), std::string("15.593"));

    // Without the frequency the grid is drawn as before, pixel for pixel.
    typeFrequency(QString());
    QCOMPARE(form().document().request().frequency, std::optional<double>());
    QTest::qWait(0);
    QCOMPARE(shot(), plain);
}

void DetectionTest::spectrometerFileOffersItsModulationAndHarmonic_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("recorded");
    QTest::addColumn<int>("harmonic");
    QTest::addColumn<double>("modAmp");
    // BES3T states ModAmp with its unit and Harmonic; ESP/WinEPR RMA in gauss and no harmonic.
    QTest::newRow("BES3T, 1 G") << "99090211.dsc"
                                << "as the first derivative (harmonic 1) with a modulation amplitude of 1 G" << 1
                                << 1.0;
    // Choosing the data file has to lead to the same settings as choosing its descriptor.
    QTest::newRow("BES3T, 6 G, data file chosen")
        << "bes3tint.dta" << "as the first derivative (harmonic 1) with a modulation amplitude of 6 G" << 1 << 6.0;
    // These files give no harmonic, so the expected 2 is the one the test chose before the import.
    QTest::newRow("WinEPR") << "frem_gly.spc" << "with a modulation amplitude of 0.102933 G" << 2 << 0.102933;
    QTest::newRow("ESP") << "100416_wt60min.par" << "with a modulation amplitude of 8.058834 G" << 2 << 8.058834;
}

void DetectionTest::spectrometerFileOffersItsModulationAndHarmonic()
{
    QFETCH(QString, file);
    QFETCH(QString, recorded);
    QFETCH(int, harmonic);
    QFETCH(double, modAmp);
    // Chosen first so that every row's file differs from the current detection; a file that agrees
    // with it raises no question.
    clickDetection("secondDerivativeAction");
    const Detection before{2, 0, 0};
    QCOMPARE(detectionOf(form()), before);
    const QString question = QStringLiteral("The spectrum was recorded %1; the calculation uses the second derivative "
                                            "(harmonic 2) without modulation. Use the recorded detection?")
                                 .arg(recorded);
    // Declined (after the frequency, declined too): nothing changes.
    dialogs().yesNoAnswers << false << false;
    import(kBruker + QLatin1Char('/') + file);
    // The recorded questions pile up over the three imports: 2 after the first, 4 after the
    // second, 5 after the third. In the first two the frequency comes first and the detection
    // second, hence the indexes 1 and 3.
    QCOMPARE(dialogs().questions.size(), 2);
    QCOMPARE(dialogs().questions[1], question);
    QCOMPARE(detectionOf(form()), before);

    // Accepted: one undo step sets both.
    dialogs().yesNoAnswers << false << true;
    const int steps = form().document().historySize();
    import(kBruker + QLatin1Char('/') + file);
    QCOMPARE(dialogs().questions.size(), 4);
    QCOMPARE(dialogs().questions[3], question);
    const Detection accepted{harmonic, modAmp, 0};
    QCOMPARE(detectionOf(form()), accepted);
    // Exactly one step more, so the import itself and the declined frequency add none.
    QCOMPARE(form().document().historySize(), steps + 1);
    QCOMPARE(control<QAction>("undoAction")->text(), QStringLiteral("&Undo Recorded detection"));
    QVERIFY(control<QAction>(harmonic == 1 ? "firstDerivativeAction" : "secondDerivativeAction")->isChecked());
    QVERIFY(dialogs().messages.isEmpty());

    // The same file again: only the frequency is asked.
    dialogs().yesNoAnswers << false;
    import(kBruker + QLatin1Char('/') + file);
    QCOMPARE(dialogs().questions.size(), 5);
    QVERIFY(dialogs().questions[4].contains(QStringLiteral("GHz")));

    // One undo is enough because the repeated import put nothing on top of the accepted step.
    fixture_->clickMenuItem("editMenu", "undoAction");
    QCOMPARE(detectionOf(form()), before);
}

void DetectionTest::nonsenseInASpectrometerFileIsNotOffered()
{
    // The real descriptor with its modulation in an unknown unit and a harmonic beyond the second.
    QFile real(kBruker + QStringLiteral("/99090211.dsc"));
    QVERIFY(real.open(QIODevice::ReadOnly));
    QByteArray descriptor = real.readAll();
    // Confirms the exact text and spacing first, since a replace that finds nothing changes
    // nothing and gives no sign of it.
    QVERIFY(descriptor.contains("ModAmp             1.00 G"));
    descriptor.replace("ModAmp             1.00 G", "ModAmp             1.00 furlong");
    descriptor.replace("Harmonic           1", "Harmonic           7");
    QFile edited(fixture_->filePath(QStringLiteral("odd.dsc")));
    QVERIFY(edited.open(QIODevice::WriteOnly));
    edited.write(descriptor);
    // Closed before the import so that all bytes are on disk when the file is read.
    edited.close();
    // The data file needs the descriptor's base name beside it. Both are placed in the fixture's
    // folder, which leaves the original pair unchanged.
    QVERIFY(QFile::copy(kBruker + QStringLiteral("/99090211.dta"), fixture_->filePath(QStringLiteral("odd.dta"))));

    import(fixture_->filePath(QStringLiteral("odd.dsc")));
    QCOMPARE(dialogs().questions.size(), 1);
    QVERIFY(dialogs().questions[0].contains(QStringLiteral("GHz")));
    QVERIFY(dialogs().messages.isEmpty());
    // The spectrum itself is still imported in full; only the unusable detection entries are
    // passed over, without a message.
    QCOMPARE(form().observedSpectrum().nobs(), 1024);
    QCOMPARE(detectionOf(form()), Detection{});
}

// Supplies main. The moc file is included below because the class with Q_OBJECT is defined in this
// source file and not in a header.
QTEST_MAIN(DetectionTest)
#include "detection_test.moc"
