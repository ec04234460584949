// The "Fit" command and the fit window driven through their real controls on the offscreen
// platform, on small synthetic spectra.

#include "tests/support/synthetic.h"
#include "app/fitwindow.h"
#include "app/mainwindow.h"
#include "document/savedfiles.h"
#include "engine/numtext.h"
#include "display/paintbox.h"
#include "app/spinedit.h"
#include "tests/support/tables.h"
#include "tests/support/mainwindowfixture.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QRadioButton>
#include <QSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

using namespace velmora;
using velmora::testing::findControl;
using velmora::testing::MainWindowFixture;
using velmora::testing::RecordingDialogs;
using velmora::testing::makeTable;
using velmora::testing::nitrogen;
using velmora::testing::proton;

namespace {

// Two protons of 4.90 G with sigma 0.8 G, 600 points 0.05 G apart, a little noise.
ObservedSpectrum tripletSpectrum()
{
    // Three lines are expected, at -4.9, 0 and +4.9 G about the centre. They fit inside the 599 x
    // 0.05 = 29.95 G that 600 points span, so none is cut off at the edges.
    velmora::testing::ObservedRecipe recipe;
    recipe.groups = {{1, 2, 4.90}};
    recipe.sigma = 0.8;
    recipe.points = 600;
    recipe.noise = 0.005;
    return velmora::testing::syntheticObserved(recipe);
}

// An upper bound for the waits, two minutes. A wait on a signal returns as soon as the signal
// arrives, so a passing test does not spend this time.
constexpr int kFitTimeoutMs = 120000;

// A fit that reports progress until it is cancelled, so that a test knows it is still running.
FitOutcome fitUntilCancelled(const FitRequest&, const std::atomic<bool>& cancel, const FitProgressCallback& progress)
{
    // The flag is read before each report, so a fit cancelled before it begins reports nothing.
    // The loop has no other exit: a test that installs this function must cancel the fit, close
    // the window or take the main window down.
    for (int i = 1; !cancel.load(); ++i) {
        // Stage 1 of 2 is what cancelStopsTheFit looks for in the status text and the progress
        // bar. The last number falls with the iteration: 10, 5, 3.33 and so on.
        progress(FitProgress{1, 2, i, 10.0 / i});
        // The pause keeps the loop from spinning and from flooding the window with reports faster
        // than they can be shown.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A cancelled outcome carries both the flag and a text; cancelStopsTheFit expects this text
    // word for word in the status label.
    FitOutcome out;
    out.error = "The fit was cancelled.";
    out.cancelled = true;
    return out;
}

// A finished fit without the solver, for tests that only need a result: species 1's first
// coupling ends at 4.9012345 and sigma at 0.8012, the rest stays where it started.
FitOutcome cannedFit(const FitRequest& request, const std::atomic<bool>&, const FitProgressCallback&)
{
    FitOutcome out;
    // Starting from a copy of the request keeps its species, rows and other settings, so what
    // Apply writes differs from the start just in the values set below. The request must hold at
    // least one species, since front() is used on the next line.
    out.fitted = request.start;
    out.fitted.species.front().table.setCell(ColCoupling, 1, "4.9012345");
    // Sigma is kept twice, as a number and as the text shown in its field. The two must agree, so
    // both are set together.
    out.fitted.sigma = 0.8012;
    out.fitted.sigmaText = "0.8012";
    out.fitted.overlay.yScale = 100;
    out.iterations = 1;
    // The parameters are derived from the same request the window sent, so the results come out in
    // the order of the model's own list.
    const std::vector<ModelParameter> parameters = modelParameters(request.start);
    // The free and fix names of the request are turned into one flag per parameter. The loop reads
    // the flags with at(), which throws if the two lists ever had different lengths, instead of
    // reading past the end.
    const FitChoice choice = chooseFitParameters(parameters, request.free, request.fix);
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        FitParameterResult v;
        v.parameter = parameters[i];
        v.free = choice.free.at(i);
        const bool coupling = v.parameter.name == "a1";
        const bool sigma = v.parameter.name == "sigma";
        // The start values are constants and not read from the table: 4.41 and 1.0 are what
        // fitTriplet() puts in for the coupling and sigma. Other parameters report 1.0 too,
        // whatever they really started from.
        v.start = coupling ? 4.41 : 1.0;
        // Being held wins over the name. A free a1 gives 4.9012345 and a held one 4.41; a free
        // sigma gives 0.8012; a free scale ends where it started, at 1.0.
        v.value = !v.free ? v.start : coupling ? 4.9012345 : sigma ? 0.8012 : v.start;
        // A held value has no uncertainty, so its standard error stays unset. With the 0.002 set
        // here the window shows the coupling as "4.901 ± 0.002".
        if (v.free)
            v.standardError = 0.002;
        out.parameters.push_back(v);
    }
    return out;
}

// The labels and ticks of the window's list.
QStringList labelsOf(const FitWindow& window)
{
    // The labels keep the order of tickBoxes(), so an index into this list is also an index into
    // the tick boxes and into ticksOf().
    QStringList labels;
    for (const QCheckBox* tick : window.tickBoxes())
        labels << tick->text();
    return labels;
}

QList<bool> ticksOf(const FitWindow& window)
{
    // Returned by value, so the list is a snapshot: later clicks on the boxes do not change a
    // result already taken.
    QList<bool> ticked;
    for (const QCheckBox* tick : window.tickBoxes())
        ticked << tick->isChecked();
    return ticked;
}

}  // namespace

// Qt Test runs the private slots in turn and calls init() and cleanup() around each test function,
// and around each data row. Every test therefore starts with its own main window, and none can
// lean on what an earlier one left behind. The helpers below reach that window by control name, so
// a renamed control breaks them at run time and not when compiling.
class FitWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void fitNeedsACalculatedAndShownObservedSpectrum_data();
    void fitNeedsACalculatedAndShownObservedSpectrum();
    void windowListsTheParametersWithCouplingsAndSigmaTicked();
    void fitShowsResultsAndApplyWritesTheFittedValuesUnrounded();
    void closeDiscardsTheResult();
    void applyRefusesWhenTheTableChanged();
    void applyRefusesWhenTheObservedSpectrumChanged();
    void startRenewsAListThatNoLongerMatchesTheTable();
    void cancelStopsTheFit();
    void closingWhileRunningCancelsAndJoins();
    void mainWindowGoingWhileRunningIsClean();
    void reopeningListsTheCurrentTable();
    void aPoorResultIsShownInRedAndCanStillBeApplied();
    void voigtLinesAddTheirWidthsAndApplyWritesThemToThePanel();
    void applyIsOneUndoStep();
    void calculateFollowsApply();
    void aMixtureFittedFromTheDesktopRecoversItsShares();
    void ticksAreRememberedAcrossClosingAndCalculating();
    void cancelStopsARealFitMidway();
    void withAFrequencyGIsFreeAndTheFieldsAreHeld();
    void aNextFitStartsWhereTheAppliedOneLeftTheOverlay();

private:
    // Valid between init() and cleanup() alone, because it dereferences the fixture that those two
    // create and destroy.
    MainWindow& form() { return fixture_->window(); }
    RecordingDialogs& dialogs() { return fixture_->dialogs; }
    template <class T>
    T* control(const QString& name)
    {
        return findControl<T>(form(), name);
    }
    // The action is looked up by its object name below the menu bar, so its visible text may
    // change without touching the tests.
    QAction* fitAction() { return control<QMenuBar>("MainMenu1")->findChild<QAction*>(QStringLiteral("Fit1")); }
    // The click goes through the menu bar and not through trigger(), so it takes the same path as
    // a user's click.
    void clickFit() { MainWindowFixture::clickBar(form(), fitAction()); }
    // Null until the command has opened the window for the first time. Afterwards the window is
    // found even when it is hidden, as findChild does not look at visibility; tests that care must
    // ask isVisible() as well.
    FitWindow* fitWindow() { return form().findChild<FitWindow*>(); }
    // The table, sigma and the shown observed spectrum, centred where the import puts it;
    // showing it runs Calculate.
    void prepare(const CouplingTable& table, const ObservedSpectrum& observed, const QString& sigma)
    {
        // The order matters. Turning on Obs_Disp runs Calculate, so the table, the observed
        // spectrum, its centre and sigma must all be in place before that last line.
        fixture_->showTable(table);
        form().setObservedSpectrum(observed);
        // The range is set before the value so that the new centre is judged against the new
        // spectrum: 600 points give the range 1 to 600 and the centre 300. With no points, max()
        // keeps the range at 1 to 1 instead of turning it upside down.
        control<SpinEdit>("Obs_Center")->setRange(1, std::max(1, observed.nobs()));
        control<SpinEdit>("Obs_Center")->setValue(observed.nobs() / 2);
        form().document().setSigmaText(sigma.toStdString());
        control<SpinEdit>("Obs_Disp")->setValue(1);
    }
    // Opens the window on the triplet, 10 % off, and runs the canned fit to its end.
    FitWindow* fitTriplet()
    {
        // 4.41 is 0.9 x 4.90, and sigma starts at 1.0 against the true 0.8. The canned fit does
        // not look at the spectrum, but the command refuses to open without one.
        prepare(makeTable({proton("4.41", "2")}), tripletSpectrum(), QStringLiteral("1.0"));
        clickFit();
        FitWindow* window = fitWindow();
        if (!window)
            return nullptr;
        // The replacement has to be installed before the click, or the real solver would run.
        window->setFitFunction(cannedFit);
        // The spy is attached before the click so that a fit that ends at once is still counted.
        QSignalSpy ended(window, &FitWindow::fitEnded);
        QTest::mouseClick(window->startButton(), Qt::LeftButton);
        // Neither running nor ended means that Start was refused. Returning null here makes the
        // caller fail at once instead of after the full timeout.
        if (!window->isRunning() && ended.isEmpty())
            return nullptr;
        // wait() looks for a new emission and ignores those already recorded, so it is called just
        // when the spy is still empty. Otherwise an early end would be missed and the wait would
        // run out.
        if (ended.isEmpty() && !ended.wait(kFitTimeoutMs))
            return nullptr;
        return window;
    }

    // Held by pointer so that init() can build a fresh fixture for each test and cleanup() can
    // destroy it at a known moment.
    std::unique_ptr<MainWindowFixture> fixture_;
};

void FitWindowTest::init()
{
    fixture_ = std::make_unique<MainWindowFixture>();
    // When this check fails, Qt Test skips the test function, so form() is not used on a window
    // that did not open.
    QVERIFY(fixture_->open());
}

void FitWindowTest::cleanup()
{
    // The main window goes here and not at the start of the next init(), so two fixtures never
    // exist side by side.
    fixture_.reset();
}

void FitWindowTest::fitNeedsACalculatedAndShownObservedSpectrum_data()
{
    // Each row breaks one of the conditions for fitting and leaves the others met, so a missing
    // check cannot hide behind another one.
    QTest::addColumn<bool>("coupling");
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("display");
    QTest::newRow("nothing calculated") << false << 600 << 1;
    QTest::newRow("no observed spectrum") << true << 0 << 1;
    QTest::newRow("a single observed point") << true << 1 << 1;
    QTest::newRow("observed display off") << true << 600 << 0;
}

void FitWindowTest::fitNeedsACalculatedAndShownObservedSpectrum()
{
    QFETCH(bool, coupling);
    QFETCH(int, points);
    QFETCH(int, display);
    ObservedSpectrum observed;
    // With 0 points the spectrum stays as constructed, that is, empty.
    if (points > 0) {
        std::vector<ObservedPoint> all = tripletSpectrum().points();
        // Cuts the triplet down to its first points: 1 leaves a single point, while 600 leaves the
        // spectrum whole.
        all.resize(static_cast<std::size_t>(points));
        observed.assign(all);
    }
    // A count of "0" gives a row without any protons, so Calculate has nothing to produce. The
    // coupling stays 4.41 in both cases, which lets the last check compare against one value.
    prepare(coupling ? makeTable({proton("4.41", "2")}) : makeTable({proton("4.41", "0")}), observed,
            QStringLiteral("1.0"));
    // prepare() has already switched the display on and so calculated. Switching it off afterwards
    // leaves a calculated spectrum with a hidden observed one, which is the case the last row
    // wants.
    control<SpinEdit>("Obs_Disp")->setValue(display);
    // Checks the setup itself: a row meant to fail for another reason must really have a
    // calculated spectrum.
    QCOMPARE(form().document().hasSpectrum(), coupling);
    // Messages from the preparation are dropped, so the count below belongs to the click.
    dialogs().messages.clear();

    clickFit();
    QCOMPARE(dialogs().messages.size(), 1);
    // A refusal must come before the window is created, not open it and then complain.
    QVERIFY(!fitWindow());
    QCOMPARE(form().table().cell(ColCoupling, 1), std::string("4.41"));
}

void FitWindowTest::windowListsTheParametersWithCouplingsAndSigmaTicked()
{
    // A second row of another nucleus shows that the list follows the table row by row.
    prepare(makeTable({proton("4.41", "2"), nitrogen("15.6")}), tripletSpectrum(), QStringLiteral("1.0"));
    clickFit();
    FitWindow* window = fitWindow();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    // The window is a child of the main window, which is how fitWindow() finds it, and must still
    // be a top-level window of its own.
    QVERIFY(window->isWindow());
    QVERIFY(dialogs().messages.isEmpty());

    QStringList labels;
    QList<bool> ticked;
    for (QCheckBox* tick : window->tickBoxes()) {
        labels << tick->text();
        ticked << tick->isChecked();
    }
    // Six entries: two couplings, sigma, field position, Y scale and Y offset. The offset is the
    // one left unticked.
    QCOMPARE(labels.size(), 6);
    QVERIFY(labels[0].startsWith(QStringLiteral("Row 1")) && labels[0].contains(QStringLiteral("1H")));
    QVERIFY(labels[1].startsWith(QStringLiteral("Row 2")) && labels[1].contains(QStringLiteral("14N")));
    // Couplings and sigma, and with the observed spectrum its position and scale.
    QCOMPARE(ticked, (QList<bool>{true, true, true, true, true, false}));
    // Before the first fit there is nothing to cancel and nothing to apply.
    QVERIFY(window->startButton()->isEnabled());
    QVERIFY(!window->cancelButton()->isEnabled());
    QVERIFY(!window->applyButton()->isEnabled());
    QCOMPARE(window->startButton()->text(), QStringLiteral("Fit"));
    QCOMPARE(window->cancelButton()->text(), QStringLiteral("Cancel"));
    QCOMPARE(window->applyButton()->text(), QStringLiteral("Apply"));
    QCOMPARE(window->closeButton()->text(), QStringLiteral("Close"));
}

void FitWindowTest::fitShowsResultsAndApplyWritesTheFittedValuesUnrounded()
{
    prepare(makeTable({proton("4.41", "2")}), tripletSpectrum(), QStringLiteral("1.0"));
    // The synthetic spectrum matches at a scale near 100. Starting from 90 makes sure that the 97
    // to 103 checked after Apply was brought there by the fit.
    control<SpinEdit>("Y_scale")->setValue(90);
    // Read before the fit, since the held position must leave this control exactly where it is.
    const int centre = control<SpinEdit>("Obs_Center")->value();
    clickFit();
    FitWindow* window = fitWindow();
    QVERIFY(window);
    // Coupling, sigma, field position, Y scale, Y offset: hold the position.
    QCOMPARE(labelsOf(*window)[2], QStringLiteral("Field position (G)"));
    // Unticking the position makes one listed value fixed, which the "(fixed)" text and the size
    // of the correlation table below depend on.
    QTest::mouseClick(window->tickBoxes()[2], Qt::LeftButton);
    QVERIFY(!window->tickBoxes()[2]->isChecked());
    QVERIFY(window->tickBoxes()[3]->isChecked());

    QSignalSpy ended(window, &FitWindow::fitEnded);
    // No replacement function is installed in this test, so the real solver runs. That is why the
    // checks below allow tolerances instead of exact values.
    QTest::mouseClick(window->startButton(), Qt::LeftButton);
    QVERIFY(window->isRunning());
    QVERIFY(!window->startButton()->isEnabled());
    QVERIFY(window->cancelButton()->isEnabled());
    QVERIFY(ended.wait(kFitTimeoutMs));
    QVERIFY(!window->isRunning());
    QVERIFY2(dialogs().messages.isEmpty(), qPrintable(dialogs().messages.join('\n')));

    QCOMPARE(window->startText(0), QStringLiteral("4.41"));
    QVERIFY2(window->fittedText(0).startsWith(QStringLiteral("4.9")), qPrintable(window->fittedText(0)));
    QVERIFY(window->fittedText(0).contains(QStringLiteral("\u00b1")));
    // The text has the form "value ± error", so the part before the first space is the number
    // alone.
    QVERIFY2(std::abs(window->fittedText(1).section(QLatin1Char(' '), 0, 0).toDouble() - 0.8) < 0.02,
             qPrintable(window->fittedText(1)));
    QVERIFY(window->fittedText(2).endsWith(QStringLiteral("(fixed)")));
    QVERIFY(window->residualsLabel()->text().startsWith(QStringLiteral("RMS residual: before ")));
    // The values as fitted calculate: the RMS of their own spectrum is there.
    QVERIFY2(window->residualsLabel()->text().contains(QStringLiteral(", calculated ")),
             qPrintable(window->residualsLabel()->text()));
    // One species: no shares; the free values' correlations, named as velmora-calc names them.
    QCOMPARE(window->sharesLabel()->text(), QString());
    QTableWidget* correlation = window->correlationTable();
    QVERIFY(correlation->isVisible());
    // Five values are listed; the position was unticked and the offset is unticked by default,
    // which leaves three free: coupling, sigma and Y scale.
    QCOMPARE(correlation->columnCount(), 3);
    QCOMPARE(correlation->horizontalHeaderItem(0)->text(), QStringLiteral("a1"));
    QCOMPARE(correlation->verticalHeaderItem(1)->text(), QStringLiteral("sigma"));
    // A value correlates with itself at exactly 1, and the table is symmetric, so the cells (0, 1)
    // and (1, 0) must read the same.
    QCOMPARE(correlation->item(1, 1)->text(), QStringLiteral("1.00"));
    QCOMPARE(correlation->item(0, 1)->text(), correlation->item(1, 0)->text());
    QVERIFY(window->applyButton()->isEnabled());
    // Nothing is written before Apply.
    QCOMPARE(form().table().cell(ColCoupling, 1), std::string("4.41"));
    QCOMPARE(control<QLineEdit>("sigma_disp")->text(), QStringLiteral("1.0"));

    QTest::mouseClick(window->applyButton(), Qt::LeftButton);
    // The values as fitted, not the hundredths the coupling dialog keeps.
    const std::string coupling = form().table().cell(ColCoupling, 1);
    // A text that does not parse becomes 0, which fails the check below instead of stopping the
    // test with an exception.
    const double a = parseReal(coupling).value_or(0);
    // Rounding to two decimals must change the number. 4.9012345 would pass, as it rounds to 4.90,
    // while a stored 4.90 would fail.
    QVERIFY2(std::abs(a - 4.9) < 0.05 && roundToDecimals(a, 2) != a, coupling.c_str());
    // The same text must stand in the main window's table, the document's table and the visible
    // grid. The grid counts its rows from 0 where the table's first nucleus is row 1.
    QCOMPARE(form().document().gridTable().cell(ColCoupling, 1), coupling);
    QCOMPARE(control<QTableWidget>("StringGrid1")->item(0, ColCoupling)->text(), QString::fromStdString(coupling));
    const std::string sigma = form().document().request().sigmaText;
    // The text and the number of sigma are stored separately. They must agree to 1e-12, so that a
    // calculation from either gives the same spectrum.
    QVERIFY2(std::abs(parseReal(sigma).value_or(0) - form().document().request().sigma) < 1e-12, sigma.c_str());
    QVERIFY2(roundToDecimals(form().document().request().sigma, 3) != form().document().request().sigma, sigma.c_str());
    QCOMPARE(control<QLineEdit>("sigma_disp")->text(), QString::fromStdString(sigma));
    // The control holds whole numbers, so the fitted scale arrives rounded; three units either way
    // of 100 leave room for the noise.
    QVERIFY2(control<SpinEdit>("Y_scale")->value() >= 97 && control<SpinEdit>("Y_scale")->value() <= 103,
             qPrintable(control<SpinEdit>("Y_scale")->text()));
    QCOMPARE(control<SpinEdit>("Obs_Center")->value(), centre);
    QCOMPARE(control<SpinEdit>("Field_Fine")->value(), 0);
    QCOMPARE(control<SpinEdit>("Y_offset")->value(), 0);
    // A saved file records them with every digit.
    QVERIFY(!window->applyButton()->isEnabled());
    // The saved text must contain the very strings that were applied, so a save that formats the
    // numbers anew with fewer digits is caught.
    const std::string saved = calculatedFileOf(form().document());
    QVERIFY2(saved.find(coupling) != std::string::npos, saved.substr(0, 400).c_str());
    QVERIFY2(saved.find(sigma) != std::string::npos, saved.substr(0, 400).c_str());
    // Calculate follows Apply and places every line of the unrounded coupling, without a message.
    QVERIFY2(dialogs().messages.isEmpty(), qPrintable(dialogs().messages.join('\n')));
    // Zero means that no line was left without a place on the grid, although the coupling does not
    // fall on a round step.
    QCOMPARE(form().document().result().peakNotFound, std::int64_t{0});
    QVERIFY(!form().document().result().spectrum.y_sum.empty());
}

void FitWindowTest::closeDiscardsTheResult()
{
    FitWindow* window = fitTriplet();
    QVERIFY(window);
    // The value behind this text is 4.9012345. The window shortens it for display, while Apply
    // writes the long form.
    QCOMPARE(window->fittedText(0), QStringLiteral("4.901 \u00b1 0.002"));
    QTest::mouseClick(window->closeButton(), Qt::LeftButton);
    QVERIFY(!window->isVisible());
    QCOMPARE(form().table().cell(ColCoupling, 1), std::string("4.41"));
    QCOMPARE(control<QLineEdit>("sigma_disp")->text(), QStringLiteral("1.0"));
    // Opened again, it starts afresh.
    clickFit();
    // The pointer taken before closing is used again, so closing must hide the window and not
    // delete it.
    QVERIFY(window->isVisible());
    QCOMPARE(window->fittedText(0), QString());
    QVERIFY(!window->applyButton()->isEnabled());
}

void FitWindowTest::applyRefusesWhenTheTableChanged()
{
    FitWindow* window = fitTriplet();
    QVERIFY(window);
    QVERIFY(window->applyButton()->isEnabled());
    // A row added and the first deleted while the window is open: row 1 is now another row.
    form().table().setRowCount(3);
    form().table().setCell(ColRow, 2, "2");
    form().table().setCell(ColNucleus, 2, "14N (I=1)");
    // This column holds twice the spin, so I=1 is written as 2.
    form().table().setCell(ColSpin2, 2, "2");
    form().table().setCell(ColCount, 2, "1");
    form().table().setCell(ColCoupling, 2, "15.6");
    form().table().setCell(ColAbundance, 2, "100");
    // The nitrogen moves up into row 1 and the row count returns to 2. A comparison of row counts
    // alone would see no change, and the fitted proton coupling would land on the nitrogen.
    form().table().deleteRow(1);
    form().refreshTable();
    dialogs().messages.clear();

    QTest::mouseClick(window->applyButton(), Qt::LeftButton);
    // One message, and after it the table, the grid and sigma as the user left them: a refusal
    // must not write part of the result.
    QCOMPARE(dialogs().messages.size(), 1);
    QVERIFY(dialogs().messages[0].contains(QStringLiteral("changed")));
    QCOMPARE(form().table().rowCount(), 2);
    QCOMPARE(form().table().cell(ColCoupling, 1), std::string("15.6"));
    QCOMPARE(control<QTableWidget>("StringGrid1")->item(0, ColCoupling)->text(), QStringLiteral("15.6"));
    QCOMPARE(control<QLineEdit>("sigma_disp")->text(), QStringLiteral("1.0"));
}

void FitWindowTest::applyRefusesWhenTheObservedSpectrumChanged()
{
    FitWindow* window = fitTriplet();
    QVERIFY(window);
    std::vector<ObservedPoint> points = form().observedSpectrum().points();
    // One point fewer, 599 instead of 600, is enough to make it another spectrum, while the table
    // still matches the fit.
    points.pop_back();
    ObservedSpectrum other;
    other.assign(points);
    form().setObservedSpectrum(other);
    dialogs().messages.clear();

    QTest::mouseClick(window->applyButton(), Qt::LeftButton);
    QCOMPARE(dialogs().messages.size(), 1);
    QVERIFY(dialogs().messages[0].contains(QStringLiteral("observed spectrum has changed")));
    QCOMPARE(form().table().cell(ColCoupling, 1), std::string("4.41"));
    QCOMPARE(control<QLineEdit>("sigma_disp")->text(), QStringLiteral("1.0"));
}

void FitWindowTest::startRenewsAListThatNoLongerMatchesTheTable()
{
    prepare(makeTable({proton("4.41", "2"), nitrogen("15.6")}), tripletSpectrum(), QStringLiteral("1.0"));
    clickFit();
    FitWindow* window = fitWindow();
    QVERIFY(window);
    // Row 1 goes while the window is open: the first tick box would stand for the nitrogen.
    form().table().deleteRow(1);
    form().refreshTable();

    QTest::mouseClick(window->startButton(), Qt::LeftButton);
    // Start does not fit at once with a renewed list. It stops, so that the user can look at the
    // new ticks first.
    QVERIFY(!window->isRunning());
    QVERIFY(window->statusLabel()->text().contains(QStringLiteral("changed")));
    // One coupling is left, and with it sigma, position, scale and offset.
    QCOMPARE(window->tickBoxes().size(), std::size_t{5});
    QVERIFY(window->tickBoxes()[0]->text().contains(QStringLiteral("14N")));
}

void FitWindowTest::cancelStopsTheFit()
{
    prepare(makeTable({proton("4.41", "2")}), tripletSpectrum(), QStringLiteral("1.0"));
    clickFit();
    FitWindow* window = fitWindow();
    QVERIFY(window);
    window->setFitFunction(fitUntilCancelled);
    QSignalSpy ended(window, &FitWindow::fitEnded);
    QTest::mouseClick(window->startButton(), Qt::LeftButton);
    // Progress reaches the window while the fit runs.
    QTRY_VERIFY_WITH_TIMEOUT(window->statusLabel()->text().startsWith(QStringLiteral("Stage 1 of 2")), kFitTimeoutMs);
    // The bar counts stages and not iterations: it stays at 1 of 2 however many reports come in.
    QCOMPARE(window->progressBar()->maximum(), 2);
    QCOMPARE(window->progressBar()->value(), 1);
    QVERIFY(window->isRunning());
    // The list is locked during a fit, because the ticks must keep matching the request already
    // handed over.
    QVERIFY(!window->tickBoxes()[0]->isEnabled());
    QTest::mouseClick(window->cancelButton(), Qt::LeftButton);
    // Checked before any waiting: the button goes off with the click itself, while the fit ends a
    // moment later.
    QVERIFY(!window->cancelButton()->isEnabled());
    QVERIFY(ended.wait(kFitTimeoutMs));
    QCOMPARE(window->statusLabel()->text(), QStringLiteral("The fit was cancelled."));
    // A cancelled fit leaves no partial values in the list, so there is nothing for Apply to take.
    QCOMPARE(window->fittedText(0), QString());
    QVERIFY(!window->applyButton()->isEnabled());
    QVERIFY(window->startButton()->isEnabled());
    QVERIFY(dialogs().messages.isEmpty());
}

void FitWindowTest::closingWhileRunningCancelsAndJoins()
{
    prepare(makeTable({proton("4.41", "2")}), tripletSpectrum(), QStringLiteral("1.0"));
    clickFit();
    FitWindow* window = fitWindow();
    QVERIFY(window);
    QSignalSpy ended(window, &FitWindow::fitEnded);
    window->setFitFunction(fitUntilCancelled);
    QTest::mouseClick(window->startButton(), Qt::LeftButton);
    QVERIFY(window->isRunning());
    QTest::mouseClick(window->closeButton(), Qt::LeftButton);
    // No event loop runs between the click and this check, so closing must itself have waited for
    // the fit to stop.
    QVERIFY(!window->isRunning());
    QVERIFY(!window->isVisible());
    // What the stopped fit left queued is dropped.
    QCoreApplication::processEvents();
    QCOMPARE(ended.count(), 0);
    QCOMPARE(window->fittedText(0), QString());
    QCOMPARE(form().table().cell(ColCoupling, 1), std::string("4.41"));
}

void FitWindowTest::mainWindowGoingWhileRunningIsClean()
{
    prepare(makeTable({proton("4.41", "2")}), tripletSpectrum(), QStringLiteral("1.0"));
    clickFit();
    FitWindow* window = fitWindow();
    QVERIFY(window);
    window->setFitFunction(fitUntilCancelled);
    QTest::mouseClick(window->startButton(), Qt::LeftButton);
    QVERIFY(window->isRunning());
    // The replacement function returns just when it is cancelled, so a main window that waited
    // without cancelling would hang here. The test has no check after this line: it passes by
    // getting through the closing and the leftover events, and it does not touch the window
    // pointer again.
    fixture_->close();
    QCoreApplication::processEvents();
}

void FitWindowTest::reopeningListsTheCurrentTable()
{
    prepare(makeTable({proton("4.41", "2")}), tripletSpectrum(), QStringLiteral("1.0"));
    clickFit();
    FitWindow* window = fitWindow();
    QVERIFY(window);
    QCOMPARE(window->tickBoxes().size(), std::size_t{5});
    QTest::mouseClick(window->closeButton(), Qt::LeftButton);
    // The table is replaced through the reference, which does not redraw anything by itself;
    // refreshTable() must follow.
    form().table() = makeTable({proton("4.41", "2"), nitrogen("15.6")});
    form().refreshTable();
    clickFit();
    // The same window is used again instead of a second one being created beside it.
    QCOMPARE(fitWindow(), window);
    QCOMPARE(window->tickBoxes().size(), std::size_t{6});
}

void FitWindowTest::aPoorResultIsShownInRedAndCanStillBeApplied()
{
    prepare(makeTable({proton("4.41", "2")}), tripletSpectrum(), QStringLiteral("1.0"));
    clickFit();
    FitWindow* window = fitWindow();
    QVERIFY(window);
    // Wraps the canned fit, so the values are the usual ones and the difference lies in the
    // quality texts alone.
    window->setFitFunction(
        [](const FitRequest& request, const std::atomic<bool>& cancel, const FitProgressCallback& p) {
            FitOutcome out = cannedFit(request, cancel, p);
            // The reasons and the notes go to different labels: a reason gets the prefix "Poor
            // fit: " and the red colour, a note is shown as it stands.
            out.poorReasons = {"sigma reached 0.1, the limit of its control."};
            out.notes = {"offset is held."};
            return out;
        });
    QSignalSpy ended(window, &FitWindow::fitEnded);
    QTest::mouseClick(window->startButton(), Qt::LeftButton);
    QVERIFY(ended.wait(kFitTimeoutMs));
    QCOMPARE(window->qualityLabel()->text(), QStringLiteral("Poor fit: sigma reached 0.1, the limit of its control."));
    QVERIFY(window->qualityLabel()->isVisible());
    QCOMPARE(window->qualityLabel()->palette().color(QPalette::WindowText), QColor(Qt::red));
    QCOMPARE(window->notesLabel()->text(), QStringLiteral("offset is held."));
    // The flag is advice, not a lock: the user may still take the result.
    QVERIFY(window->applyButton()->isEnabled());
    QTest::mouseClick(window->applyButton(), Qt::LeftButton);
    QCOMPARE(form().table().cell(ColCoupling, 1), std::string("4.9012345"));

    // A good result shows no flag.
    window->setFitFunction(cannedFit);
    QTest::mouseClick(window->startButton(), Qt::LeftButton);
    // The spy already holds the first ending; wait() needs a new one, so this cannot pass on the
    // old signal.
    QVERIFY(ended.wait(kFitTimeoutMs));
    QCOMPARE(window->qualityLabel()->text(), QString());
    QCOMPARE(window->notesLabel()->text(), QString());
}
void FitWindowTest::voigtLinesAddTheirWidthsAndApplyWritesThemToThePanel()
{
    prepare(makeTable({nitrogen("13")}), tripletSpectrum(), QStringLiteral("0.4"));
    QMenuBar* bar = control<QMenuBar>("MainMenu1");
    auto* menu = control<QMenu>("modelMenu");
    // Menu entries are not widgets of their own, so the click is aimed at the rectangle that the
    // bar reports for the menu's title.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    // The menu must be on screen before its entries have positions that a click can hit.
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(control<QAction>("lineShapeAction")).center());
    QVERIFY(QTest::qWaitForWindowExposed(control<QWidget>("lineShapePanel")));
    auto* voigt = control<QRadioButton>("voigtButton");
    // A radio button reacts to clicks on its circle and label, not on its whole width, so the
    // click goes near the left edge instead of the centre.
    QTest::mouseClick(voigt, Qt::LeftButton, {}, QPoint(8, voigt->height() / 2));
    QVERIFY(voigt->isChecked());
    auto* row = control<QSpinBox>("widthRowBox");
    row->setFocus();
    // Select all first, so that the typed 1 replaces the old text instead of being added to it.
    // Tab then leaves the box, which commits the entry.
    QTest::keyClick(row, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(row, QStringLiteral("1"));
    QTest::keyClick(row, Qt::Key_Tab);
    QCOMPARE(row->value(), 1);

    clickFit();
    FitWindow* window = fitWindow();
    QVERIFY(window);
    QStringList labels;
    QList<bool> ticked;
    for (QCheckBox* tick : window->tickBoxes()) {
        labels << tick->text();
        ticked << tick->isChecked();
    }
    // Skips the coupling at index 0. Gamma and the two width variations stand directly after
    // sigma.
    QCOMPARE(labels.mid(1, 4),
             (QStringList{QStringLiteral("Sigma (G)"), QStringLiteral("Gamma (G)"),
                          QStringLiteral("Width variation B (G)"), QStringLiteral("Width variation C (G)")}));
    // Eight entries: coupling, sigma, gamma, B, C, position, scale and offset, again with the
    // offset unticked.
    QCOMPARE(ticked, (QList<bool>{true, true, true, true, true, true, true, false}));

    window->setFitFunction(
        [](const FitRequest& request, const std::atomic<bool>& cancel, const FitProgressCallback& p) {
            FitOutcome out = cannedFit(request, cancel, p);
            // Puts the start values back over the canned coupling and sigma, so that gamma, B and
            // C are the changes under test.
            out.fitted = request.start;
            out.fitted.gamma = 0.46123;
            out.fitted.species.front().widthVariation.B = 0.14449;
            out.fitted.species.front().widthVariation.C = 0.2121;
            return out;
        });
    QSignalSpy ended(window, &FitWindow::fitEnded);
    QTest::mouseClick(window->startButton(), Qt::LeftButton);
    QVERIFY(ended.wait(kFitTimeoutMs));
    QTest::mouseClick(window->applyButton(), Qt::LeftButton);
    QVERIFY2(dialogs().messages.isEmpty(), qPrintable(dialogs().messages.join('\n')));
    // The panel shows what its boxes can; the document keeps the values as fitted.
    QCOMPARE(control<QDoubleSpinBox>("gammaBox")->value(), 0.46);
    QCOMPARE(control<QDoubleSpinBox>("widthBBox")->value(), 0.144);
    QCOMPARE(control<QDoubleSpinBox>("widthCBox")->value(), 0.212);
    QCOMPARE(form().lineShapeSettings().gamma, 0.46123);
    QCOMPARE(form().lineShapeSettings().widthVariation.B, 0.14449);
    QCOMPARE(form().lineShapeSettings().widthVariation.C, 0.2121);
}

void FitWindowTest::applyIsOneUndoStep()
{
    FitWindow* window = fitTriplet();
    QVERIFY(window);
    const int steps = form().document().historyIndex();
    // A copy taken before Apply, to compare the scale with after the undo.
    const Overlay before = form().overlay();
    QTest::mouseClick(window->applyButton(), Qt::LeftButton);
    // Coupling, sigma and overlay change together but must count as a single step, or one undo
    // would leave a mixture of old and fitted values.
    QCOMPARE(form().document().historyIndex(), steps + 1);
    QCOMPARE(control<QAction>("undoAction")->text(), QStringLiteral("&Undo Apply fit"));

    control<QAction>("undoAction")->trigger();
    QCOMPARE(form().table().cell(ColCoupling, 1), std::string("4.41"));
    QCOMPARE(control<QTableWidget>("StringGrid1")->item(0, ColCoupling)->text(), QStringLiteral("4.41"));
    QCOMPARE(control<QLineEdit>("sigma_disp")->text(), QStringLiteral("1.0"));
    QCOMPARE(control<SpinEdit>("Y_scale")->value(), before.yScale);
    // Redo must bring back the long text 4.9012345, so the history has to keep the text itself and
    // not a rounded number.
    control<QAction>("redoAction")->trigger();
    QCOMPARE(form().table().cell(ColCoupling, 1), std::string("4.9012345"));
    QCOMPARE(control<QLineEdit>("sigma_disp")->text(), QStringLiteral("0.8012"));
}

void FitWindowTest::calculateFollowsApply()
{
    prepare(makeTable({proton("4.41", "2")}), tripletSpectrum(), QStringLiteral("1.0"));
    clickFit();
    FitWindow* window = fitWindow();
    QVERIFY(window);
    // A coupling on the 0.01 G steps the first-order lattice places in every build.
    window->setFitFunction(
        [](const FitRequest& request, const std::atomic<bool>& cancel, const FitProgressCallback& p) {
            FitOutcome out = cannedFit(request, cancel, p);
            out.fitted.species.front().table.setCell(ColCoupling, 1, "4.91");
            return out;
        });
    QSignalSpy ended(window, &FitWindow::fitEnded);
    QTest::mouseClick(window->startButton(), Qt::LeftButton);
    QVERIFY(ended.wait(kFitTimeoutMs));
    // The key of a picture changes when it is drawn anew, so comparing keys shows a redraw without
    // comparing pixels.
    const qint64 drawn = control<PaintBox>("PaintBox1")->picture().cacheKey();
    dialogs().messages.clear();
    QTest::mouseClick(window->applyButton(), Qt::LeftButton);
    QVERIFY2(dialogs().messages.isEmpty(), qPrintable(dialogs().messages.join('\n')));
    QVERIFY(control<PaintBox>("PaintBox1")->picture().cacheKey() != drawn);
    // The request of the last calculation equals the current one, so the spectrum on show belongs
    // to the applied values. The next check rules out that both are still the old request.
    QVERIFY(form().document().calculatedRequest() == form().document().request());
    QCOMPARE(form().document().calculatedRequest().sigmaText, std::string("0.8012"));
}

void FitWindowTest::aMixtureFittedFromTheDesktopRecoversItsShares()
{
    // Two spin-trap adducts, 60 % and 40 %, Gaussian lines of 0.5 G; the start's couplings
    // 5 % off and its weights equal.
    CalcRequest truth;
    truth.species = {SpeciesRequest{}, SpeciesRequest{}};
    truth.species[0].table = makeTable({nitrogen("14.9"), proton("14.9")});
    truth.species[0].weight = 60;
    truth.species[1].table = makeTable({nitrogen("16.1"), proton("23")});
    truth.species[1].weight = 40;
    truth.sigma = 0.5;
    const ObservedSpectrum observed = velmora::testing::calculatedObserved(truth, -40, 40, 2048, 0.02, 41);
    // For the first species the nitrogen starts 5 % high, 14.9 x 1.05 = 15.645, and the proton 5 %
    // low, 14.9 x 0.95 = 14.155. The second has the same offsets: 16.905 for 16.1 and 21.85 for
    // 23.
    prepare(makeTable({nitrogen("15.645"), proton("14.155")}), observed, QStringLiteral("0.5"));
    // prepare() takes one table, so the second species is added by an edit of the document. Its
    // weight is not set here and keeps the default of a new species.
    form().document().editSpecies(QStringLiteral("Add species"), [](CalcRequest& r, std::size_t&) {
        SpeciesRequest second;
        second.table = makeTable({nitrogen("16.905"), proton("21.85")});
        r.species.push_back(second);
    });
    // The calculation made by prepare() knew one species; without a new one the command would meet
    // a spectrum that does not belong to the document.
    fixture_->calculate();
    dialogs().messages.clear();

    clickFit();
    FitWindow* window = fitWindow();
    QVERIFY2(window, qPrintable(dialogs().messages.join('\n')));
    QVERIFY(dialogs().messages.isEmpty());
    const QStringList labels = labelsOf(*window);
    QVERIFY(labels.contains(QStringLiteral("Species 2 share")));
    // Indices 0 and 1 are the two couplings of species 1, so the second species begins at 2.
    QVERIFY(labels[2].startsWith(QStringLiteral("Species 2, row 1")));
    QVERIFY(ticksOf(*window)[static_cast<int>(labels.indexOf(QStringLiteral("Species 2 share")))]);

    QSignalSpy ended(window, &FitWindow::fitEnded);
    QTest::mouseClick(window->startButton(), Qt::LeftButton);
    QVERIFY(window->isRunning());
    QVERIFY(ended.wait(kFitTimeoutMs));
    QVERIFY2(dialogs().messages.isEmpty(), qPrintable(dialogs().messages.join('\n')));
    // "Shares: species 1 0.600 ± 0.00x, species 2 0.400 ± 0.00x"
    const QString shares = window->sharesLabel()->text();
    QVERIFY2(shares.startsWith(QStringLiteral("Shares: species 1 0.")), qPrintable(shares));
    // Takes the five characters after the prefix, as in "0.600", which leaves out the error that
    // follows.
    const double first = shares.mid(QStringLiteral("Shares: species 1 ").size(), 5).toDouble();
    QVERIFY2(std::abs(first - 0.6) <= 0.01, qPrintable(shares));
    QVERIFY2(shares.contains(QStringLiteral(", species 2 0.")) && shares.count(QStringLiteral("\u00b1")) == 2,
             qPrintable(shares));

    const int steps = form().document().historyIndex();
    QTest::mouseClick(window->applyButton(), Qt::LeftButton);
    QCOMPARE(form().document().historyIndex(), steps + 1);
    const CalcRequest& applied = form().document().request();
    QCOMPARE(applied.species.size(), std::size_t{2});
    // Weights are relative and need not add up to 100, so they are divided by their sum: 60 and 40
    // give 0.6.
    const double share = applied.species[0].weight / (applied.species[0].weight + applied.species[1].weight);
    // The label shows three decimals, so the applied share may differ from it by half of the last
    // one, 0.0005.
    QVERIFY2(std::abs(share - first) <= 0.0005, qPrintable(QString::number(share)));
    // Row 2 of the second species is the proton. It started 1.15 G away from 23 and must come
    // within 0.2 G.
    QVERIFY(std::abs(parseReal(applied.species[1].table.cell(ColCoupling, 2)).value_or(0) - 23) < 0.2);
}

void FitWindowTest::ticksAreRememberedAcrossClosingAndCalculating()
{
    prepare(makeTable({proton("4.41", "2")}), tripletSpectrum(), QStringLiteral("1.0"));
    clickFit();
    FitWindow* window = fitWindow();
    QVERIFY(window);
    // Coupling, sigma, field position, Y scale, Y offset.
    QCOMPARE(ticksOf(*window), (QList<bool>{true, true, true, true, false}));
    // One default is turned off and one turned on, so neither choice could be mistaken for the
    // default after reopening.
    QTest::mouseClick(window->tickBoxes()[1], Qt::LeftButton);
    QTest::mouseClick(window->tickBoxes()[4], Qt::LeftButton);
    const QList<bool> chosen{true, false, true, true, true};
    QCOMPARE(ticksOf(*window), chosen);

    QTest::mouseClick(window->closeButton(), Qt::LeftButton);
    fixture_->calculate();
    clickFit();
    QCOMPARE(ticksOf(*window), chosen);

    // A row added: the values already listed keep their ticks, the new one takes its default.
    QTest::mouseClick(window->closeButton(), Qt::LeftButton);
    form().table() = makeTable({proton("4.41", "2"), nitrogen("15.6")});
    form().refreshTable();
    fixture_->calculate();
    clickFit();
    QCOMPARE(labelsOf(*window).size(), 6);
    // The new coupling stands second and pushes sigma to the third place. Ticks remembered by
    // position would now switch off the new row and free sigma; they have to follow the value.
    QCOMPARE(ticksOf(*window), (QList<bool>{true, true, false, true, true, true}));

    // What the fit is asked to vary is what the ticks say.
    std::vector<std::string> freed, held;
    window->setFitFunction(
        [&](const FitRequest& request, const std::atomic<bool>& cancel, const FitProgressCallback& p) {
            // The names are stored in locals of the test, so they are read after fitEnded has
            // arrived and not while the fit may still be writing them.
            freed = request.free;
            held = request.fix;
            return cannedFit(request, cancel, p);
        });
    QSignalSpy ended(window, &FitWindow::fitEnded);
    QTest::mouseClick(window->startButton(), Qt::LeftButton);
    QVERIFY(ended.wait(kFitTimeoutMs));
    // Ticked names go to free and unticked ones to fix, so no value is left for the solver to
    // decide on its own.
    QCOMPARE(held, std::vector<std::string>{"sigma"});
    QCOMPARE(freed, (std::vector<std::string>{"a1", "a2", "center", "scale", "offset"}));
}

void FitWindowTest::cancelStopsARealFitMidway()
{
    prepare(makeTable({proton("4.41", "2"), nitrogen("15.6")}), tripletSpectrum(), QStringLiteral("1.0"));
    clickFit();
    FitWindow* window = fitWindow();
    QVERIFY(window);
    QSignalSpy ended(window, &FitWindow::fitEnded);
    QTest::mouseClick(window->startButton(), Qt::LeftButton);
    QVERIFY(window->isRunning());
    // Cancel follows Start directly, with the real solver at work, so the solver itself has to
    // watch the flag. Even an early cancel must end with the signal and the text for a cancelled
    // fit.
    QTest::mouseClick(window->cancelButton(), Qt::LeftButton);
    QVERIFY(ended.wait(kFitTimeoutMs));
    QCOMPARE(window->statusLabel()->text(), QStringLiteral("The fit was cancelled."));
    QVERIFY(!window->applyButton()->isEnabled());
    QCOMPARE(form().table().cell(ColCoupling, 1), std::string("4.41"));
    QVERIFY(dialogs().messages.isEmpty());
}

void FitWindowTest::withAFrequencyGIsFreeAndTheFieldsAreHeld()
{
    prepare(makeTable({proton("4.41", "2")}), tripletSpectrum(), QStringLiteral("1.0"));
    // The edit comes after prepare() has calculated, so Calculate has to run again before the
    // command is clicked.
    form().document().edit(QStringLiteral("Frequency"), [](CalcRequest& r) {
        r.frequency = 9.75;
        r.positions = LinePositions::Exact;
    });
    fixture_->calculate();
    clickFit();
    FitWindow* window = fitWindow();
    QVERIFY2(window, qPrintable(dialogs().messages.join('\n')));
    // With a frequency the single field position gives way to two entries, g and a field
    // correction. Both shift the spectrum along the field, and g alone is ticked by default.
    QCOMPARE(labelsOf(*window), (QStringList{QStringLiteral("Row 1: 1H (I=1/2)"), QStringLiteral("Sigma (G)"),
                                             QStringLiteral("g (species 1)"), QStringLiteral("Field correction (G)"),
                                             QStringLiteral("Y(obs) scale (%)"), QStringLiteral("Y(obs) offset")}));
    QCOMPARE(ticksOf(*window), (QList<bool>{true, true, true, false, true, false}));
}

void FitWindowTest::aNextFitStartsWhereTheAppliedOneLeftTheOverlay()
{
    prepare(makeTable({proton("4.41", "2")}), tripletSpectrum(), QStringLiteral("1.0"));
    clickFit();
    FitWindow* window = fitWindow();
    QVERIFY(window);
    // Fractions that whole-number controls cannot hold, so finding them in the next request proves
    // that they did not come from the controls.
    const FitOverlay fitted{3480.125, 97.25, 0.5};
    std::optional<FitOverlay> asked;
    window->setFitFunction(
        [&](const FitRequest& request, const std::atomic<bool>& cancel, const FitProgressCallback& p) {
            // Overwritten by every run, also with an empty value; empty means that the fit is to
            // start from the controls.
            asked = request.overlay;
            FitOutcome out = cannedFit(request, cancel, p);
            // The result carries the overlay twice: exact here, and as the whole number 97 for the
            // control on the next line.
            out.overlay = fitted;
            out.fitted.overlay.yScale = 97;
            return out;
        });
    QSignalSpy ended(window, &FitWindow::fitEnded);
    QTest::mouseClick(window->startButton(), Qt::LeftButton);
    QVERIFY(ended.wait(kFitTimeoutMs));
    QVERIFY(!asked);
    QTest::mouseClick(window->applyButton(), Qt::LeftButton);
    QCOMPARE(control<SpinEdit>("Y_scale")->value(), 97);

    QTest::mouseClick(window->startButton(), Qt::LeftButton);
    QVERIFY(ended.wait(kFitTimeoutMs));
    QVERIFY(asked);
    // The second fit gets 97.25 and not the 97 on show, so repeated fits do not lose a little to
    // rounding each time.
    QCOMPARE(*asked, fitted);

    // Once the user moves an overlay control, the controls are the start again.
    control<SpinEdit>("Y_scale")->setValue(95);
    QTest::mouseClick(window->startButton(), Qt::LeftButton);
    QVERIFY(ended.wait(kFitTimeoutMs));
    QVERIFY(!asked);
}

// Supplies main() with an application object and runs the slots of the class. The moc file has to
// be included after it because the class with Q_OBJECT is defined in a source file and not in a
// header.
QTEST_MAIN(FitWindowTest)
#include "fitwindow_test.moc"
