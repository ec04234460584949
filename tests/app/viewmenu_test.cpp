// View > Analysis View from the main window, driven through its real controls on the offscreen
// platform: the menu entry and F6, the view following every Calculate and overlay change, and
// the classic plot left as it is.

#include "app/mainwindow.h"
#include "app/spinedit.h"
#include "display/analysisview.h"
#include "display/paintbox.h"
#include "tests/support/mainwindowfixture.h"
#include "tests/support/tables.h"

#include "tests/support/qtfiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <memory>

using namespace velmora;
using velmora::testing::findControl;
using velmora::testing::MainWindowFixture;
using velmora::testing::makeTable;
using velmora::testing::nitrogen;
using velmora::testing::RecordingDialogs;

class ViewMenuTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void viewMenuOpensTheWindowWithTheLastCalculate();
    void followsCalculateAndTheOverlayWithTheResidual();
    void classicPlotStaysAsItIs();
    void aFrequencyMakesTheFieldAbsoluteAndSpeciesShowTheirParts();
    void fieldUnitIsKeptInTheProjectAndRestoredOnOpen();

private:
    MainWindow& form() { return fixture_->window(); }
    RecordingDialogs& dialogs() { return fixture_->dialogs; }
    template <class T>
    T* control(const char* name)
    {
        return fixture_->control<T>(name);
    }
    AnalysisView* openView()
    {
        QTest::keyClick(&form(), Qt::Key_F6);
        AnalysisView* view = form().analysisView();
        if (view)
            (void)QTest::qWaitForWindowExposed(view);
        return view;
    }
    void calculate() { fixture_->calculate(); }
    void loadObserved()
    {
        ObservedSpectrum observed;
        std::vector<ObservedPoint> points;
        for (int k = 0; k <= 40; ++k)
            points.push_back({3380.0 + k, k % 2 ? 50.0 : -50.0});
        observed.assign(points);
        form().setObservedSpectrum(observed);
        control<SpinEdit>("Obs_Center")->setRange(1, 41);
        control<SpinEdit>("Obs_Center")->setValue(21);
        control<SpinEdit>("Obs_Disp")->setValue(1);
    }

    std::unique_ptr<MainWindowFixture> fixture_;
};

void ViewMenuTest::init()
{
    fixture_ = std::make_unique<MainWindowFixture>();
    QVERIFY(fixture_->open());
    fixture_->showTable(makeTable({nitrogen("15.3")}));
    calculate();
}

void ViewMenuTest::cleanup()
{
    fixture_.reset();
}

void ViewMenuTest::viewMenuOpensTheWindowWithTheLastCalculate()
{
    QVERIFY(!form().analysisView());
    auto* menu = control<QMenu>("viewMenu");
    QCOMPARE(menu->title().remove(QLatin1Char('&')), QStringLiteral("View"));
    auto* action = control<QAction>("analysisViewAction");
    QCOMPARE(action->text().remove(QLatin1Char('&')), QStringLiteral("Analysis View"));
    QCOMPARE(action->shortcut(), QKeySequence(Qt::Key_F6));
    QMenuBar* bar = control<QMenuBar>("MainMenu1");
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    AnalysisView* view = form().analysisView();
    QVERIFY(view);
    QVERIFY(QTest::qWaitForWindowExposed(view));
    QCOMPARE(view->windowTitle(), QStringLiteral("Analysis View"));
    const Spectrum& s = form().document().result().spectrum;
    QCOMPARE(view->plot()->curves().calculated.y, s.y_sum);
    QCOMPARE(view->plot()->range().xmin, s.dxmin);
    QCOMPARE(view->plot()->range().xmax, s.dxmax);
    QVERIFY(!view->plot()->curves().observed);
    QVERIFY(dialogs().messages.isEmpty());
}

void ViewMenuTest::followsCalculateAndTheOverlayWithTheResidual()
{
    AnalysisView* view = openView();
    QVERIFY(view);
    QTest::mouseClick(control<SpinEdit>("no_points")->upButton(), Qt::LeftButton);
    calculate();
    QCOMPARE(view->plot()->curves().calculated.x.size(), form().document().result().spectrum.x_real.size());

    loadObserved();
    const AnalysisCurves& c = view->plot()->curves();
    QVERIFY(c.observed && c.residual);
    QCOMPARE(c.observed->x.front(), -20.0);
    QCOMPARE(c.observed->x.back(), 20.0);
    // Every residual point is the observed curve less the calculated one at that field.
    for (std::size_t i = 0; i < c.residual->x.size(); i += 97) {
        const double x = c.residual->x[i];
        QVERIFY(qAbs(c.residual->y[i] - (*valueAt(*c.observed, x) - *valueAt(c.calculated, x))) < 1e-9);
    }
    // An overlay change redraws: the scale doubles the observed curve.
    const double before = c.observed->y.front();
    control<SpinEdit>("Y_scale")->setValue(200);
    QCOMPARE(view->plot()->curves().observed->y.front(), 2 * before);
    control<SpinEdit>("Obs_Disp")->setValue(0);
    QVERIFY(!view->plot()->curves().observed);
}

void ViewMenuTest::classicPlotStaysAsItIs()
{
    const QImage before = control<PaintBox>("PaintBox1")->picture();
    AnalysisView* view = openView();
    QVERIFY(view);
    calculate();
    QCOMPARE(control<PaintBox>("PaintBox1")->picture(), before);
    QVERIFY(dialogs().messages.isEmpty());
}

void ViewMenuTest::aFrequencyMakesTheFieldAbsoluteAndSpeciesShowTheirParts()
{
    AnalysisView* view = openView();
    QVERIFY(view);
    QVERIFY(!view->plot()->axis().centreField);
    QVERIFY(!findControl<QCheckBox>(*view, "componentsBox")->isEnabled());

    form().document().edit(QStringLiteral("Species"), [](CalcRequest& r) {
        r.frequency = 9.5;
        r.species.front().table = makeTable({nitrogen("15.3")});
        SpeciesRequest second;
        second.table = makeTable({nitrogen("14.1")});
        second.g = 2.006;
        second.weight = 50;
        second.name = "DPPH";
        r.species.push_back(second);
    });
    calculate();

    // The axis runs from the first species' centre field, with the g scale of 9.5 GHz.
    const PlotAxis& axis = view->plot()->axis();
    QVERIFY(axis.centreField);
    QCOMPARE(*axis.centreField, static_cast<double>(*form().document().result().centreField));
    QVERIFY(std::abs(*axis.centreField - 3389.87) < 0.01);
    QCOMPARE(axis.frequencyGHz, std::optional<double>(9.5));
    auto* parts = findControl<QCheckBox>(*view, "componentsBox");
    QVERIFY(parts->isEnabled());
    QCOMPARE(view->plot()->curves().components.size(), std::size_t{2});
    // Ticked, each part is named in the legend: the unnamed first by its number.
    QTest::mouseClick(parts, Qt::LeftButton);
    QStringList names;
    for (const CurveLegend::Entry& e : view->plot()->legend()->entries())
        names << e.name;
    QCOMPARE(names, (QStringList{"Calculated", "Species 1", "DPPH"}));
}

void ViewMenuTest::fieldUnitIsKeptInTheProjectAndRestoredOnOpen()
{
    const QString gaussPath = fixture_->dataDir + "/gauss.velmora";
    const QString mTPath = fixture_->dataDir + "/millitesla.velmora";
    const auto saveAs = [this](MainWindow& w, const QString& path) {
        dialogs().saveAnswers << path;
        MainWindowFixture::clickMenuItem(w, "File1", "saveProjectAsAction");
    };
    AnalysisView* view = openView();
    QVERIFY(view);
    // Gauss, the default, is no key of the project: a classic project keeps its bytes.
    saveAs(form(), gaussPath);
    QVERIFY(!velmora::testing::readFile(gaussPath).contains("analysisView"));

    auto* unitBox = findControl<QComboBox>(*view, "fieldUnitBox");
    QTest::keyClick(unitBox, Qt::Key_Down);
    QCOMPARE(unitBox->currentText(), QStringLiteral("mT"));
    QVERIFY(form().windowTitle().endsWith('*'));
    saveAs(form(), mTPath);
    QVERIFY(velmora::testing::readFile(mTPath).contains("\"analysisView\": {\n        \"fieldUnit\": \"mT\""));

    // Opened in the open view, each project brings its unit back.
    for (const auto& [path, unit] : {std::pair{gaussPath, QStringLiteral("G")}, std::pair{mTPath, QStringLiteral("mT")}}) {
        dialogs().openAnswers << path;
        MainWindowFixture::clickMenuItem(form(), "File1", "openAction");
        QCOMPARE(unitBox->currentText(), unit);
        QCOMPARE(view->plot()->axis().unit == FieldUnit::Millitesla, unit == "mT");
        QVERIFY(!form().windowTitle().endsWith('*'));
    }

    // A view first opened after the Open shows the project's unit too.
    auto other = fixture_->makeWindow(true);
    dialogs().openAnswers << mTPath;
    MainWindowFixture::clickMenuItem(*other, "File1", "openAction");
    QTest::keyClick(other.get(), Qt::Key_F6);
    QVERIFY(other->analysisView());
    QCOMPARE(findControl<QComboBox>(*other->analysisView(), "fieldUnitBox")->currentText(), QStringLiteral("mT"));
}

QTEST_MAIN(ViewMenuTest)
#include "viewmenu_test.moc"
