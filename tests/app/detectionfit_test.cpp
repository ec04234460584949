// The detection beyond Model > Detection: its modulation amplitude and phase fitted in the fit
// window and applied back to the menu, and the detection kept in a project and in a saved
// spectrum file. Driven through the real menus, dialogs and windows on the offscreen platform.

#include "app/fitwindow.h"
#include "app/mainwindow.h"
#include "app/valueinputdialog.h"
#include "engine/numtext.h"
#include "engine/pipeline.h"
#include "tests/support/mainwindowfixture.h"
#include "tests/support/modaldialogs.h"
#include "tests/support/qtfiles.h"
#include "tests/support/synthetic.h"
#include "tests/support/tables.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

// Lets a Detection be stored in a QVariant, which a test data column of that type needs. It has to
// stand outside any namespace and before the first use.
Q_DECLARE_METATYPE(velmora::Detection)

using namespace velmora;
using velmora::testing::answerNextModal;
using velmora::testing::calculatedObserved;
using velmora::testing::makeTable;
using velmora::testing::MainWindowFixture;
using velmora::testing::nitrogen;
using velmora::testing::readFile;
using velmora::testing::RecordingDialogs;
using velmora::testing::writeFile;

namespace {

// An upper limit only: the wait ends as soon as the fit reports its end.
constexpr int kFitTimeoutMs = 120000;

// Rows are found by comparing these texts with the labels of the tick boxes, so they must match
// the fit window's wording exactly.
const QString kModAmpRow = QStringLiteral("Modulation amplitude (G)");
const QString kPhaseRow = QStringLiteral("Phase (degrees)");

// The fit window's rows of the nitrogen table with the default detection and sigma.
const QStringList kClassicRows{QStringLiteral("Row 1: 14N (I=1)"), QStringLiteral("Sigma (G)"),
                               QStringLiteral("Field position (G)"), QStringLiteral("Y(obs) scale (%)"),
                               QStringLiteral("Y(obs) offset")};

// Used both for the window's table and for the synthetic spectrum, so the coupling is already
// right and the fit has to correct only the detection.
CouplingTable nitroxide()
{
    return makeTable({nitrogen("14.5")});
}

// A nitroxide recorded as the second harmonic with 1.5 G of modulation and a phase error of
// 15 degrees: 1200 points 0.05 G apart, point 600 (where the import puts the centre) at 0 G.
ObservedSpectrum recordedNitroxide()
{
    // The field runs from -29.95 G in steps of 0.05 G, so point 600 lies 599 steps on, at -29.95 +
    // 29.95 = 0 G, and point 1200 at 30 G.
    CalcRequest truth;
    truth.species.front().table = nitroxide();
    truth.harmonic = 2;
    truth.modAmp = 1.5;
    truth.phase = 15;
    return calculatedObserved(truth, -29.95, 30, 1200, 0.002, 25);
}

// Two columns, field and intensity, as a spectrometer's text export.
QByteArray textFileOf(const ObservedSpectrum& spectrum)
{
    // One line for each point, with a tab between the two numbers and CRLF at the end.
    QByteArray bytes;
    for (const ObservedPoint& p : spectrum.points())
        bytes += QByteArray::fromStdString(formatGeneral(p.field) + "\t" + formatGeneral(p.intensity) + "\r\n");
    return bytes;
}

// Keeps the order of the tick boxes, so a label's position in this list also serves as the row
// number for the window's start and fitted texts.
QStringList labelsOf(const FitWindow& window)
{
    QStringList labels;
    for (const QCheckBox* tick : window.tickBoxes())
        labels << tick->text();
    return labels;
}

// The leading number of a fitted value's text ("1.502 ± 0.003").
double leadingNumber(const QString& text)
{
    // Takes the text up to the first space. If that is no number the result is -1e9, far from any
    // expected value, so the tolerance checks fail instead of passing by chance.
    return parseReal(text.section(QLatin1Char(' '), 0, 0).toStdString()).value_or(-1e9);
}

}  // namespace

// The helpers contain checks of their own. A failed check returns only from the helper, so the
// calling test is marked as failed but continues with its next statement.
class DetectionFitTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void fitWindowListsTheDetectionOnlyBeyondThePlainFirstDerivative_data();
    void fitWindowListsTheDetectionOnlyBeyondThePlainFirstDerivative();
    void fittedModulationAndPhaseReachTheMenuAndUndoRestoresThem();
    void projectAndSavedFileKeepTheDetection_data();
    void projectAndSavedFileKeepTheDetection();

private:
    MainWindow& form() { return fixture_->window(); }
    RecordingDialogs& dialogs() { return fixture_->dialogs; }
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
    // The entry's dialog, `text` typed over its value and Return.
    void typeDetectionValue(const char* actionName, const QString& text)
    {
        // The answer is arranged before the click that opens the dialog. The old value is deleted
        // explicitly, so the result does not depend on what the dialog has selected.
        answerNextModal<ValueInputDialog>([text](ValueInputDialog& dialog) {
            dialog.valueEdit()->selectAll();
            QTest::keyClick(dialog.valueEdit(), Qt::Key_Delete);
            QTest::keyClicks(dialog.valueEdit(), text);
            QTest::keyClick(dialog.valueEdit(), Qt::Key_Return);
        });
        clickDetection(actionName);
        // The next menu click would not reach the main window while a dialog is still open.
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }
    // The harmonic's entry, then the modulation and the phase where a text is given.
    void chooseDetection(const QString& harmonicAction, const QString& modulation, const QString& phase)
    {
        // The harmonic goes first, while the modulation is still 0 G, because absorption is
        // refused once a modulation is set. An empty text leaves that setting at its default.
        clickDetection(qPrintable(harmonicAction));
        if (!modulation.isEmpty())
            typeDetectionValue("modulationAction", modulation);
        if (!phase.isEmpty())
            typeDetectionValue("phaseAction", phase);
        // A refused value shows up as a message, so this stops a test from going on with settings
        // other than those it asked for.
        QVERIFY2(dialogs().messages.isEmpty(), qPrintable(dialogs().messages.join('\n')));
    }
    QString shownText(const char* actionName) { return control<QAction>(actionName)->text(); }
    // File > Import of `spectrum` written as a text file.
    void importObserved(const ObservedSpectrum& spectrum)
    {
        const QString path = fixture_->filePath(QStringLiteral("recorded.txt"));
        writeFile(path, textFileOf(spectrum));
        dialogs().openAnswers << path;
        fixture_->clickMenuItem("File1", "ImportObservedESRSpectrum1");
        QVERIFY2(dialogs().messages.isEmpty(), qPrintable(dialogs().messages.join('\n')));
        // Compares the number of points, which would reveal lines lost or misread on the way
        // through the text file.
        QCOMPARE(form().observedSpectrum().nobs(), spectrum.nobs());
    }
    // Returns null if no fit window has appeared. The callers check for that and print the
    // recorded messages, which may tell the reason.
    FitWindow* openFitWindow()
    {
        QAction* fit = control<QMenuBar>("MainMenu1")->findChild<QAction*>(QStringLiteral("Fit1"));
        MainWindowFixture::clickBar(form(), fit);
        return form().findChild<FitWindow*>();
    }
    QCheckBox* tickOf(FitWindow& window, const QString& label)
    {
        const qsizetype at = labelsOf(window).indexOf(label);
        // A missing label gives null and not some other row's box.
        return at < 0 ? nullptr : window.tickBoxes()[static_cast<std::size_t>(at)];
    }
    // A click on the box itself: the grid's column may be wider than a short label.
    void clickTick(FitWindow& window, const QString& label)
    {
        QCheckBox* tick = tickOf(window, label);
        QVERIFY2(tick, qPrintable(label));
        QTest::mouseClick(tick, Qt::LeftButton, {}, QPoint(8, tick->height() / 2));
    }
    // Goes through the real menu and then reads the written file back, so the tests compare
    // exactly what landed on disk. The file name is queued before the click.
    QByteArray saved(const char* action, const QString& name)
    {
        dialogs().saveAnswers << fixture_->filePath(name);
        fixture_->clickMenuItem("File1", action);
        return readFile(fixture_->filePath(name));
    }
    // Serves for a project and for a saved spectrum alike; both are opened through the same menu
    // entry.
    void open(const QString& name)
    {
        dialogs().openAnswers << fixture_->filePath(name);
        fixture_->clickMenuItem("File1", "openAction");
    }
    // What Model > Detection shows: the ticked harmonics, then the modulation and phase entries.
    QString shownDetection()
    {
        // The position in this array is the harmonic's number, so the order must stay absorption,
        // first, second.
        static const char* const kHarmonics[] = {"absorptionAction", "firstDerivativeAction", "secondDerivativeAction"};
        QString shown = QStringLiteral("harmonic");
        // Every ticked entry is added, not just the first. Two ticks would read "harmonic 1 2",
        // and none would leave the number out; either way the comparison with the expected text
        // fails.
        for (int h = 0; h < 3; ++h)
            if (control<QAction>(kHarmonics[h])->isChecked())
                shown += QStringLiteral(" %1").arg(h);
        return shown + QStringLiteral("; ") + shownText("modulationAction") + QStringLiteral("; ") +
               shownText("phaseAction");
    }
    // Builds the text that the menu should show for a detection. For harmonic 2, 1 G and 5 degrees
    // it starts with "harmonic 2", followed by the modulation entry with 1 G and the phase entry
    // with 5 degrees. It has to follow the same layout as the function above.
    static QString menuOf(const Detection& d)
    {
        return QStringLiteral("harmonic %1; &Modulation amplitude: %2 G\u2026; &Phase: %3\u00b0\u2026")
            .arg(d.harmonic)
            .arg(QString::fromStdString(formatGeneral(d.modAmp)), QString::fromStdString(formatGeneral(d.phase)));
    }
    std::vector<double> y_sum() { return form().document().result().spectrum.y_sum; }

    std::unique_ptr<MainWindowFixture> fixture_;
};

void DetectionFitTest::init()
{
    // A new window for each data row, so the detection starts from its default and no earlier
    // message is left over.
    fixture_ = std::make_unique<MainWindowFixture>();
    QVERIFY(fixture_->open(true));
    fixture_->showTable(nitroxide());
}

void DetectionFitTest::cleanup()
{
    fixture_.reset();
}

void DetectionFitTest::fitWindowListsTheDetectionOnlyBeyondThePlainFirstDerivative_data()
{
    QTest::addColumn<QString>("harmonicAction");
    QTest::addColumn<QString>("modulation");
    QTest::addColumn<QString>("phase");
    QTest::addColumn<QStringList>("detectionRows");
    // The one case without detection rows: harmonic 1, no modulation and no phase. Each later row
    // departs from it in a single setting, showing that one departure is enough.
    QTest::newRow("plain first derivative") << "firstDerivativeAction" << "" << "" << QStringList{};
    QTest::newRow("second derivative") << "secondDerivativeAction" << "" << "" << QStringList{kModAmpRow, kPhaseRow};
    QTest::newRow("first derivative, modulated") << "firstDerivativeAction" << "0.4" << ""
                                                 << QStringList{kModAmpRow, kPhaseRow};
    QTest::newRow("first derivative with a phase") << "firstDerivativeAction" << "" << "10"
                                                   << QStringList{kModAmpRow, kPhaseRow};
    // Absorption is recorded without modulation: only the phase.
    QTest::newRow("absorption") << "absorptionAction" << "" << "" << QStringList{kPhaseRow};
}

void DetectionFitTest::fitWindowListsTheDetectionOnlyBeyondThePlainFirstDerivative()
{
    QFETCH(QString, harmonicAction);
    QFETCH(QString, modulation);
    QFETCH(QString, phase);
    QFETCH(QStringList, detectionRows);
    chooseDetection(harmonicAction, modulation, phase);
    importObserved(recordedNitroxide());
    fixture_->calculate();
    FitWindow* window = openFitWindow();
    QVERIFY2(window, qPrintable(dialogs().messages.join('\n')));

    // The detection's rows come after the widths and before the overlay, unticked; the other
    // rows keep their ticks.
    QCOMPARE(labelsOf(*window), kClassicRows.mid(0, 2) + detectionRows + kClassicRows.mid(2));
    QList<bool> ticked;
    for (const QCheckBox* tick : window->tickBoxes())
        ticked << tick->isChecked();
    // Coupling and sigma are ticked, the detection rows are not, then field position and scale are
    // ticked and the offset is not. With both detection rows that makes seven boxes.
    const QList<bool> expected =
        QList<bool>{true, true} + QList<bool>(detectionRows.size(), false) + QList<bool>{true, true, false};
    QCOMPARE(ticked, expected);
}

// Starts the fit from a wrong guess, checks that the result stays inside the fit window until
// Apply, and then follows it into the menu, the calculation, undo and redo.
void DetectionFitTest::fittedModulationAndPhaseReachTheMenuAndUndoRestoresThem()
{
    // The user's guess: second harmonic, 1 G of modulation, a phase of 5 degrees.
    chooseDetection(QStringLiteral("secondDerivativeAction"), QStringLiteral("1"), QStringLiteral("5"));
    const Detection guess{2, 1, 5};
    importObserved(recordedNitroxide());
    fixture_->calculate();
    FitWindow* window = openFitWindow();
    QVERIFY2(window, qPrintable(dialogs().messages.join('\n')));

    // Modulation and phase freed; sigma held (more modulation broadens much as a wider line does),
    // the baseline offset freed (a dispersion shifts the normalised spectrum).
    for (const QString& label : {kModAmpRow, kPhaseRow, QStringLiteral("Sigma (G)"), QStringLiteral("Y(obs) offset")})
        clickTick(*window, label);
    QVERIFY(tickOf(*window, kModAmpRow)->isChecked());
    QVERIFY(tickOf(*window, kPhaseRow)->isChecked());
    QVERIFY(!tickOf(*window, QStringLiteral("Sigma (G)"))->isChecked());
    // Created before the fit is started, so that the signal cannot be missed.
    QSignalSpy ended(window, &FitWindow::fitEnded);
    QTest::mouseClick(window->startButton(), Qt::LeftButton);
    QVERIFY(ended.wait(kFitTimeoutMs));
    QVERIFY2(dialogs().messages.isEmpty(), qPrintable(dialogs().messages.join('\n')));

    const int modRow = static_cast<int>(labelsOf(*window).indexOf(kModAmpRow));
    const int phaseRow = static_cast<int>(labelsOf(*window).indexOf(kPhaseRow));
    QCOMPARE(window->startText(modRow), QStringLiteral("1"));
    QCOMPARE(window->startText(phaseRow), QStringLiteral("5"));
    // The guess of 1 G and 5 degrees lies far outside both tolerances, so a fit that did not move
    // its values could not pass.
    QVERIFY2(std::abs(leadingNumber(window->fittedText(modRow)) - 1.5) < 0.02, qPrintable(window->fittedText(modRow)));
    QVERIFY2(std::abs(leadingNumber(window->fittedText(phaseRow)) - 15) < 0.3,
             qPrintable(window->fittedText(phaseRow)));
    // A freed value is shown with its uncertainty.
    QVERIFY(window->fittedText(modRow).contains(QStringLiteral("\u00b1")));
    // Nothing changes before Apply.
    QCOMPARE(form().document().request().detection(), guess);
    QCOMPARE(shownDetection(), menuOf(guess));

    QTest::mouseClick(window->applyButton(), Qt::LeftButton);
    QVERIFY2(dialogs().messages.isEmpty(), qPrintable(dialogs().messages.join('\n')));
    // The applied numbers are read once and used below as the exact reference. Only their distance
    // from the true values is given a tolerance.
    const Detection fitted = form().document().request().detection();
    QCOMPARE(fitted.harmonic, 2);
    QVERIFY2(std::abs(fitted.modAmp - 1.5) < 0.02, formatGeneral(fitted.modAmp).c_str());
    QVERIFY2(std::abs(fitted.phase - 15) < 0.3, formatGeneral(fitted.phase).c_str());
    QCOMPARE(shownDetection(), menuOf(fitted));
    // Calculate follows Apply with the fitted detection.
    QCOMPARE(form().document().calculatedRequest().detection(), fitted);

    auto* undo = control<QAction>("undoAction");
    // Apply forms one undo step, so a single undo has to bring back the modulation and the phase
    // together.
    QCOMPARE(undo->text(), QStringLiteral("&Undo Apply fit"));
    fixture_->clickMenuItem("editMenu", "undoAction");
    QCOMPARE(form().document().request().detection(), guess);
    QCOMPARE(shownDetection(), menuOf(guess));
    fixture_->clickMenuItem("editMenu", "redoAction");
    QCOMPARE(shownDetection(), menuOf(fitted));
}

void DetectionFitTest::projectAndSavedFileKeepTheDetection_data()
{
    QTest::addColumn<QString>("harmonicAction");
    QTest::addColumn<QString>("modulation");
    QTest::addColumn<QString>("phase");
    QTest::addColumn<Detection>("chosen");
    QTest::addColumn<QStringList>("recordLines");
    // The line ending is part of each expected text, so joining the lines also checks that nothing
    // stands between them in the file.
    const QString harmonic = QStringLiteral("Harmonic: %1\r\n");
    const QString modulation = QStringLiteral("Field modulation amplitude (G, peak to peak): %1\r\n");
    const QString phase = QStringLiteral("Detection phase (degrees): %1\r\n");
    // Only the settings that are not the default have a line.
    QTest::newRow("second derivative, modulated, phased")
        << "secondDerivativeAction" << "0.7512" << "-12.25" << Detection{2, 0.7512, -12.25}
        << QStringList{harmonic.arg("2 (second derivative)"), modulation.arg("0.7512"), phase.arg("-12.25")};
    // The modulation is at its default of 0 G here, so just two lines are expected. In the next
    // row the harmonic is the default and the modulation line stands alone.
    QTest::newRow("absorption with a phase") << "absorptionAction" << "" << "30" << Detection{0, 0, 30}
                                             << QStringList{harmonic.arg("0 (absorption)"), phase.arg("30")};
    QTest::newRow("first derivative over-modulated")
        << "firstDerivativeAction" << "3" << "" << Detection{1, 3, 0} << QStringList{modulation.arg("3")};
}

void DetectionFitTest::projectAndSavedFileKeepTheDetection()
{
    QFETCH(QString, harmonicAction);
    QFETCH(QString, modulation);
    QFETCH(QString, phase);
    QFETCH(Detection, chosen);
    QFETCH(QStringList, recordLines);
    form().recordTableChange();
    chooseDetection(harmonicAction, modulation, phase);
    QCOMPARE(form().document().request().detection(), chosen);
    fixture_->calculate();
    // Kept as a copy, since New and the later openings replace the result.
    const std::vector<double> calculated = y_sum();
    const QByteArray calcd = saved("SaveCalculatedSpectrum1", QStringLiteral("calcd.txt"));
    // The detection lines, in order, right after one another.
    QVERIFY2(calcd.contains(recordLines.join(QString()).toUtf8()), calcd.left(600).constData());
    // Each label must occur exactly once if its line is expected and not at all otherwise. For
    // absorption with a phase the counts are 1, 0 and 1.
    for (const char* absent : {"Harmonic: ", "Field modulation amplitude", "Detection phase"})
        QCOMPARE(calcd.count(absent), qsizetype(recordLines.join(QString()).contains(QLatin1String(absent))));
    saved("saveProjectAsAction", QStringLiteral("nitroxide.velmora"));

    // Back to the defaults first, so that whatever appears after the opening can only have come
    // from the file.
    fixture_->clickMenuItem("File1", "newAction");
    QCOMPARE(form().document().request().detection(), Detection{});
    QCOMPARE(shownDetection(), menuOf(Detection{}));

    open(QStringLiteral("nitroxide.velmora"));
    QVERIFY2(dialogs().messages.isEmpty(), qPrintable(dialogs().messages.join('\n')));
    QCOMPARE(shownDetection(), menuOf(chosen));
    // After opening the project the test calculates explicitly; the curve and the file saved from
    // it must then equal the first ones exactly, although the file name differs.
    fixture_->calculate();
    QCOMPARE(y_sum(), calculated);
    QCOMPARE(saved("SaveCalculatedSpectrum1", QStringLiteral("again.txt")), calcd);

    // The saved spectrum file brings the detection back as well.
    fixture_->clickMenuItem("File1", "newAction");
    QCOMPARE(shownDetection(), menuOf(Detection{}));
    open(QStringLiteral("calcd.txt"));
    QVERIFY2(dialogs().messages.isEmpty(), qPrintable(dialogs().messages.join('\n')));
    QCOMPARE(form().document().request().detection(), chosen);
    QCOMPARE(shownDetection(), menuOf(chosen));
    // No Calculate is clicked after opening the spectrum file, so the opening itself has to
    // produce the result compared here.
    QCOMPARE(form().document().calculatedRequest().detection(), chosen);
    QCOMPARE(y_sum(), calculated);
    QCOMPARE(saved("SaveCalculatedSpectrum1", QStringLiteral("third.txt")), calcd);
}

// Provides main and the application object. The moc output follows because the test class is
// declared in this source file.
QTEST_MAIN(DetectionFitTest)
#include "detectionfit_test.moc"
