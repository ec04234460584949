// The "Fit" command and the fit window driven through their real controls on the offscreen
// platform, on small synthetic spectra.

#include "tests/support/synthetic.h"
#include "app/fitwindow.h"
#include "app/mainwindow.h"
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
    velmora::testing::ObservedRecipe recipe;
    recipe.groups = {{1, 2, 4.90}};
    recipe.sigma = 0.8;
    recipe.points = 600;
    recipe.noise = 0.005;
    return velmora::testing::syntheticObserved(recipe);
}

constexpr int kFitTimeoutMs = 120000;

// A fit that reports progress until it is cancelled, so that a test knows it is still running.
FitResult fitUntilCancelled(const FitInput&, const std::atomic<bool>& cancel, const FitProgressCallback& progress)
{
    for (int i = 1; !cancel.load(); ++i) {
        progress(FitProgress{1, 2, i, 10.0 / i});
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FitResult r;
    r.error = "The fit was cancelled.";
    r.cancelled = true;
    return r;
}

// A finished fit without the solver, for tests that only need a result: the coupling of row 1
// rounds to 4.9 and sigma to 0.8, the rest stays where it started.
FitResult cannedFit(const FitInput& input, const std::atomic<bool>&, const FitProgressCallback&)
{
    FitResult r;
    r.table = input.table;
    r.table.setCell(ColCoupling, 1, "4.9");
    r.sigma = "0.8";
    r.overlay = input.overlay;
    r.iterations = 1;
    const std::vector<FitParameter> parameters = fitParameters(input.table);
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        FittedValue v;
        v.parameter = parameters[i];
        v.free = input.free.at(i);
        const bool coupling = v.parameter.kind == FitParameterKind::Coupling;
        const bool sigma = v.parameter.kind == FitParameterKind::Sigma;
        v.start = coupling ? 4.41 : 1.0;
        v.fitted = v.rounded = coupling ? 4.9 : sigma ? 0.8 : v.start;
        v.text = coupling ? "4.9" : sigma ? "0.8" : "1";
        r.values.push_back(v);
    }
    return r;
}

}  // namespace

class FitWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void fitNeedsACalculatedAndShownObservedSpectrum_data();
    void fitNeedsACalculatedAndShownObservedSpectrum();
    void windowListsTheParametersWithCouplingsAndSigmaTicked();
    void fitShowsResultsAndApplyWritesTheRoundedValues();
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
    void severalSpeciesAreNotFittedOneAtATime();

private:
    MainWindow& form() { return fixture_->window(); }
    RecordingDialogs& dialogs() { return fixture_->dialogs; }
    template <class T>
    T* control(const QString& name)
    {
        return findControl<T>(form(), name);
    }
    QAction* fitAction() { return control<QMenuBar>("MainMenu1")->findChild<QAction*>(QStringLiteral("Fit1")); }
    void clickFit() { MainWindowFixture::clickBar(form(), fitAction()); }
    FitWindow* fitWindow() { return form().findChild<FitWindow*>(); }
    // The table, sigma and the shown observed spectrum, centred where the import puts it;
    // showing it runs Calculate.
    void prepare(const CouplingTable& table, const ObservedSpectrum& observed, const QString& sigma)
    {
        fixture_->showTable(table);
        form().setObservedSpectrum(observed);
        control<SpinEdit>("Obs_Center")->setRange(1, std::max(1, observed.nobs()));
        control<SpinEdit>("Obs_Center")->setValue(observed.nobs() / 2);
        form().document().setSigmaText(sigma.toStdString());
        control<SpinEdit>("Obs_Disp")->setValue(1);
    }
    // Opens the window on the triplet, 10 % off, and runs the canned fit to its end.
    FitWindow* fitTriplet()
    {
        prepare(makeTable({proton("4.41", "2")}), tripletSpectrum(), QStringLiteral("1.0"));
        clickFit();
        FitWindow* window = fitWindow();
        if (!window)
            return nullptr;
        window->setFitFunction(cannedFit);
        QSignalSpy ended(window, &FitWindow::fitEnded);
        QTest::mouseClick(window->startButton(), Qt::LeftButton);
        if (!window->isRunning() && ended.isEmpty())
            return nullptr;
        if (ended.isEmpty() && !ended.wait(kFitTimeoutMs))
            return nullptr;
        return window;
    }

    std::unique_ptr<MainWindowFixture> fixture_;
};

void FitWindowTest::init()
{
    fixture_ = std::make_unique<MainWindowFixture>();
    QVERIFY(fixture_->open());
}

void FitWindowTest::cleanup()
{
    fixture_.reset();
}

void FitWindowTest::fitNeedsACalculatedAndShownObservedSpectrum_data()
{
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
    if (points > 0) {
        std::vector<ObservedPoint> all = tripletSpectrum().points();
        all.resize(static_cast<std::size_t>(points));
        observed.assign(all);
    }
    prepare(coupling ? makeTable({proton("4.41", "2")}) : makeTable({proton("4.41", "0")}), observed,
            QStringLiteral("1.0"));
    control<SpinEdit>("Obs_Disp")->setValue(display);
    QCOMPARE(form().document().hasSpectrum(), coupling);
    dialogs().messages.clear();

    clickFit();
    QCOMPARE(dialogs().messages.size(), 1);
    QVERIFY(!fitWindow());
    QCOMPARE(form().table().cell(ColCoupling, 1), std::string("4.41"));
}

void FitWindowTest::windowListsTheParametersWithCouplingsAndSigmaTicked()
{
    prepare(makeTable({proton("4.41", "2"), nitrogen("15.6")}), tripletSpectrum(), QStringLiteral("1.0"));
    clickFit();
    FitWindow* window = fitWindow();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(window->isWindow());
    QVERIFY(dialogs().messages.isEmpty());

    QStringList labels;
    QList<bool> ticked;
    for (QCheckBox* tick : window->tickBoxes()) {
        labels << tick->text();
        ticked << tick->isChecked();
    }
    QCOMPARE(labels.size(), 6);
    QVERIFY(labels[0].startsWith(QStringLiteral("Row 1")) && labels[0].contains(QStringLiteral("1H")));
    QVERIFY(labels[1].startsWith(QStringLiteral("Row 2")) && labels[1].contains(QStringLiteral("14N")));
    // Couplings and sigma, and with the observed spectrum its position and scale.
    QCOMPARE(ticked, (QList<bool>{true, true, true, true, true, false}));
    QVERIFY(window->startButton()->isEnabled());
    QVERIFY(!window->cancelButton()->isEnabled());
    QVERIFY(!window->applyButton()->isEnabled());
    QCOMPARE(window->startButton()->text(), QStringLiteral("Fit"));
    QCOMPARE(window->cancelButton()->text(), QStringLiteral("Cancel"));
    QCOMPARE(window->applyButton()->text(), QStringLiteral("Apply"));
    QCOMPARE(window->closeButton()->text(), QStringLiteral("Close"));
}

void FitWindowTest::fitShowsResultsAndApplyWritesTheRoundedValues()
{
    prepare(makeTable({proton("4.41", "2")}), tripletSpectrum(), QStringLiteral("1.0"));
    control<SpinEdit>("Y_scale")->setValue(90);
    const int centre = control<SpinEdit>("Obs_Center")->value();
    clickFit();
    FitWindow* window = fitWindow();
    QVERIFY(window);
    // Coupling, sigma, field position, Y scale, Y offset: hold the position.
    QTest::mouseClick(window->tickBoxes()[2], Qt::LeftButton);
    QVERIFY(!window->tickBoxes()[2]->isChecked());
    QVERIFY(window->tickBoxes()[3]->isChecked());

    QSignalSpy ended(window, &FitWindow::fitEnded);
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
    QCOMPARE(window->roundedText(0), QStringLiteral("4.9"));
    QCOMPARE(window->roundedText(1), QStringLiteral("0.8"));
    QVERIFY(window->fittedText(2).endsWith(QStringLiteral("(fixed)")));
    QVERIFY(window->residualsLabel()->text().startsWith(QStringLiteral("RMS residual: before ")));
    QVERIFY(window->applyButton()->isEnabled());
    // Nothing is written before Apply.
    QCOMPARE(form().table().cell(ColCoupling, 1), std::string("4.41"));
    QCOMPARE(control<QLineEdit>("sigma_disp")->text(), QStringLiteral("1.0"));

    const qint64 drawn = control<PaintBox>("PaintBox1")->picture().cacheKey();
    QTest::mouseClick(window->applyButton(), Qt::LeftButton);
    QVERIFY2(dialogs().messages.isEmpty(), qPrintable(dialogs().messages.join('\n')));
    QCOMPARE(form().table().cell(ColCoupling, 1), std::string("4.9"));
    QCOMPARE(control<QTableWidget>("StringGrid1")->item(0, ColCoupling)->text(), QStringLiteral("4.9"));
    QCOMPARE(control<QLineEdit>("sigma_disp")->text(), QStringLiteral("0.8"));
    QVERIFY2(control<SpinEdit>("Y_scale")->value() >= 97 && control<SpinEdit>("Y_scale")->value() <= 103,
             qPrintable(control<SpinEdit>("Y_scale")->text()));
    QCOMPARE(control<SpinEdit>("Obs_Center")->value(), centre);
    QCOMPARE(control<SpinEdit>("Field_Fine")->value(), 0);
    QCOMPARE(control<SpinEdit>("Y_offset")->value(), 0);
    // Calculate ran with the new values.
    QVERIFY(control<PaintBox>("PaintBox1")->picture().cacheKey() != drawn);
    QVERIFY(!window->applyButton()->isEnabled());
}

void FitWindowTest::closeDiscardsTheResult()
{
    FitWindow* window = fitTriplet();
    QVERIFY(window);
    QCOMPARE(window->roundedText(0), QStringLiteral("4.9"));
    QTest::mouseClick(window->closeButton(), Qt::LeftButton);
    QVERIFY(!window->isVisible());
    QCOMPARE(form().table().cell(ColCoupling, 1), std::string("4.41"));
    QCOMPARE(control<QLineEdit>("sigma_disp")->text(), QStringLiteral("1.0"));
    // Opened again, it starts afresh.
    clickFit();
    QVERIFY(window->isVisible());
    QCOMPARE(window->roundedText(0), QString());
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
    form().table().setCell(ColSpin2, 2, "2");
    form().table().setCell(ColCount, 2, "1");
    form().table().setCell(ColCoupling, 2, "15.6");
    form().table().setCell(ColAbundance, 2, "100");
    form().table().deleteRow(1);
    form().refreshTable();
    dialogs().messages.clear();

    QTest::mouseClick(window->applyButton(), Qt::LeftButton);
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
    QVERIFY(!window->isRunning());
    QVERIFY(window->statusLabel()->text().contains(QStringLiteral("changed")));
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
    QCOMPARE(window->progressBar()->maximum(), 2);
    QCOMPARE(window->progressBar()->value(), 1);
    QVERIFY(window->isRunning());
    QVERIFY(!window->tickBoxes()[0]->isEnabled());
    QTest::mouseClick(window->cancelButton(), Qt::LeftButton);
    QVERIFY(!window->cancelButton()->isEnabled());
    QVERIFY(ended.wait(kFitTimeoutMs));
    QCOMPARE(window->statusLabel()->text(), QStringLiteral("The fit was cancelled."));
    QCOMPARE(window->roundedText(0), QString());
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
    QVERIFY(!window->isRunning());
    QVERIFY(!window->isVisible());
    // What the stopped fit left queued is dropped.
    QCoreApplication::processEvents();
    QCOMPARE(ended.count(), 0);
    QCOMPARE(window->roundedText(0), QString());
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
    form().table() = makeTable({proton("4.41", "2"), nitrogen("15.6")});
    form().refreshTable();
    clickFit();
    QCOMPARE(fitWindow(), window);
    QCOMPARE(window->tickBoxes().size(), std::size_t{6});
}

void FitWindowTest::aPoorResultIsShownInRedAndCanStillBeApplied()
{
    prepare(makeTable({proton("4.41", "2")}), tripletSpectrum(), QStringLiteral("1.0"));
    clickFit();
    FitWindow* window = fitWindow();
    QVERIFY(window);
    window->setFitFunction([](const FitInput& input, const std::atomic<bool>& cancel, const FitProgressCallback& p) {
        FitResult r = cannedFit(input, cancel, p);
        r.poorReasons = {"Sigma (G) ended on the limit 0.1 of its control."};
        return r;
    });
    QSignalSpy ended(window, &FitWindow::fitEnded);
    QTest::mouseClick(window->startButton(), Qt::LeftButton);
    QVERIFY(ended.wait(kFitTimeoutMs));
    QCOMPARE(window->qualityLabel()->text(),
             QStringLiteral("Poor fit: Sigma (G) ended on the limit 0.1 of its control."));
    QVERIFY(window->qualityLabel()->isVisible());
    QCOMPARE(window->qualityLabel()->palette().color(QPalette::WindowText), QColor(Qt::red));
    QVERIFY(window->applyButton()->isEnabled());
    QTest::mouseClick(window->applyButton(), Qt::LeftButton);
    QCOMPARE(form().table().cell(ColCoupling, 1), std::string("4.9"));

    // A good result shows no flag.
    window->setFitFunction(cannedFit);
    QTest::mouseClick(window->startButton(), Qt::LeftButton);
    QVERIFY(ended.wait(kFitTimeoutMs));
    QCOMPARE(window->qualityLabel()->text(), QString());
}

void FitWindowTest::voigtLinesAddTheirWidthsAndApplyWritesThemToThePanel()
{
    prepare(makeTable({nitrogen("13")}), tripletSpectrum(), QStringLiteral("0.4"));
    QMenuBar* bar = control<QMenuBar>("MainMenu1");
    auto* menu = control<QMenu>("modelMenu");
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(control<QAction>("lineShapeAction")).center());
    QVERIFY(QTest::qWaitForWindowExposed(control<QWidget>("lineShapePanel")));
    auto* voigt = control<QRadioButton>("voigtButton");
    QTest::mouseClick(voigt, Qt::LeftButton, {}, QPoint(8, voigt->height() / 2));
    QVERIFY(voigt->isChecked());
    auto* row = control<QSpinBox>("widthRowBox");
    row->setFocus();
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
    QCOMPARE(labels.mid(1, 4),
             (QStringList{QStringLiteral("Sigma (G)"), QStringLiteral("Gamma (G)"),
                          QStringLiteral("Width variation B (G)"), QStringLiteral("Width variation C (G)")}));
    QCOMPARE(ticked, (QList<bool>{true, true, true, true, true, true, true, false}));

    window->setFitFunction([](const FitInput& input, const std::atomic<bool>&, const FitProgressCallback&) {
        FitResult r;
        r.table = input.table;
        r.sigma = input.settings.sigma;
        r.overlay = input.overlay;
        r.lineShape = input.settings.lineShape;
        r.lineShape.gamma = 0.46;
        r.lineShape.widthVariation.B = 0.144;
        r.lineShape.widthVariation.C = 0.212;
        const std::vector<FitParameter> parameters = fitParameters(input.table, input.settings.lineShape);
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            FittedValue v;
            v.parameter = parameters[i];
            v.free = input.free.at(i);
            v.text = "1";
            r.values.push_back(v);
        }
        return r;
    });
    QSignalSpy ended(window, &FitWindow::fitEnded);
    QTest::mouseClick(window->startButton(), Qt::LeftButton);
    QVERIFY(ended.wait(kFitTimeoutMs));
    QTest::mouseClick(window->applyButton(), Qt::LeftButton);
    QVERIFY2(dialogs().messages.isEmpty(), qPrintable(dialogs().messages.join('\n')));
    QCOMPARE(control<QDoubleSpinBox>("gammaBox")->value(), 0.46);
    QCOMPARE(control<QDoubleSpinBox>("widthBBox")->value(), 0.144);
    QCOMPARE(control<QDoubleSpinBox>("widthCBox")->value(), 0.212);
    QCOMPARE(form().lineShapeSettings().gamma, 0.46);
}

void FitWindowTest::applyIsOneUndoStep()
{
    FitWindow* window = fitTriplet();
    QVERIFY(window);
    const int steps = form().document().historyIndex();
    const Overlay before = form().overlay();
    QTest::mouseClick(window->applyButton(), Qt::LeftButton);
    QCOMPARE(form().document().historyIndex(), steps + 1);
    QCOMPARE(control<QAction>("undoAction")->text(), QStringLiteral("&Undo Apply fit"));

    control<QAction>("undoAction")->trigger();
    QCOMPARE(form().table().cell(ColCoupling, 1), std::string("4.41"));
    QCOMPARE(control<QTableWidget>("StringGrid1")->item(0, ColCoupling)->text(), QStringLiteral("4.41"));
    QCOMPARE(control<QLineEdit>("sigma_disp")->text(), QStringLiteral("1.0"));
    QCOMPARE(control<SpinEdit>("Y_scale")->value(), before.yScale);
    control<QAction>("redoAction")->trigger();
    QCOMPARE(form().table().cell(ColCoupling, 1), std::string("4.9"));
    QCOMPARE(control<QLineEdit>("sigma_disp")->text(), QStringLiteral("0.8"));
}

void FitWindowTest::severalSpeciesAreNotFittedOneAtATime()
{
    prepare(makeTable({proton("4.41", "2")}), tripletSpectrum(), QStringLiteral("1.0"));
    form().document().editSpecies(QStringLiteral("Add species"),
                                  [](CalcRequest& r, std::size_t&) { r.species.push_back(r.species.front()); });
    fixture_->calculate();
    dialogs().messages.clear();
    clickFit();
    QCOMPARE(dialogs().messages, QStringList{oneSpeciesMessage(2)});
    QVERIFY(dialogs().messages[0].contains(QStringLiteral("2 species are loaded")));
    QVERIFY(!fitWindow());

    // A window opened with one species says so too when a second one comes before Fit.
    form().document().undo();
    clickFit();
    FitWindow* window = fitWindow();
    QVERIFY(window);
    window->setFitFunction(cannedFit);
    form().document().redo();
    dialogs().messages.clear();
    QTest::mouseClick(window->startButton(), Qt::LeftButton);
    QVERIFY(!window->isRunning());
    QCOMPARE(dialogs().messages, QStringList{oneSpeciesMessage(2)});
}

QTEST_MAIN(FitWindowTest)
#include "fitwindow_test.moc"
