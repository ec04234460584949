// View > Analysis View, driven through the real widgets and mouse events on the offscreen
// platform: it follows Calculate and the overlay, zooms, pans, resets, exports and copies.

#include "display/analysisview.h"
#include "app/mainwindow.h"
#include "app/spinedit.h"
#include "display/paintbox.h"
#include "tests/support/findcontrol.h"
#include "tests/support/recordingdialogs.h"
#include "tests/support/tables.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QCheckBox>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTest>
#include <QWheelEvent>
#include <QtCharts/QChartView>

#include <cmath>
#include <memory>

using namespace velmora;
using velmora::testing::findControl;
using velmora::testing::makeTable;
using velmora::testing::nitrogen;
using velmora::testing::RecordingDialogs;

// Checks the Analysis View against the calculator's own spectrum while driving the program as a
// user would. Each test, and each data row, starts with a new main window holding one nitrogen
// table, already calculated, because Qt Test runs init and cleanup around it. A test then opens
// the view, turns fractions of the plot area into viewport pixels, sends events there and reads
// the outcome back from the plot's range, curves and axis. Tests that need an overlay load a
// made-up observed spectrum first. The window works with the dialogs and the temporary folder, so
// both must outlive it.
class AnalysisViewTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void viewMenuOpensTheWindowWithTheLastCalculate();
    void followsCalculateAndTheOverlayWithTheResidual();
    void draggedRectangleZoomsAndHomeResets();
    void wheelZoomsAboutThePointerAndMiddleDragPans();
    void crossHairReadsFieldAndBothIntensities();
    // Qt Test pairs this slot with the test of the same name by its _data suffix, and runs that
    // test once for each row it adds.
    void exportWritesWhatIsShownAtTheChosenSize_data();
    void exportWritesWhatIsShownAtTheChosenSize();
    void copyDataCopiesTheShownCurves();
    void millitesla();
    void classicPlotStaysAsItIs();
    void aFrequencyMakesTheFieldAbsoluteAndSpeciesShowTheirParts();

private:
    MainWindow& form() { return *form_; }
    // Searches under the main window only; controls inside the Analysis View are looked up from
    // the view itself with findControl.
    template <class T>
    T* control(const char* name)
    {
        return findControl<T>(*form_, name);
    }
    // Uses the F6 shortcut, so the menu action is exercised too. The result is null when no view
    // appeared, which is why callers verify it before use. Waiting for exposure matters because
    // the pixel positions that tests compute depend on the plot being laid out.
    AnalysisView* openView()
    {
        QTest::keyClick(form_.get(), Qt::Key_F6);
        AnalysisView* view = form().analysisView();
        if (view)
            (void)QTest::qWaitForWindowExposed(view);
        return view;
    }
    // Tests read the new spectrum straight after this returns, so they count on Calculate
    // finishing within the click.
    void calculate() { QTest::mouseClick(control<QPushButton>("Calculate"), Qt::LeftButton); }
    // The chart view is a scroll area, which receives its mouse events on its viewport; events and
    // positions must both refer to that widget.
    QWidget* viewport(AnalysisView* view) { return view->plot()->mainView()->viewport(); }
    // A point of the plot area, at fractions of its width and height.
    QPoint at(AnalysisView* view, double fx, double fy)
    {
        // Goes from chart to scene to viewport coordinates. With a plot area starting at 60 and
        // 400 wide, fx 0.25 gives chart x 160. fy counts downwards from the top edge. The result
        // is rounded to whole pixels, so tests take their expected values from valueAt at the
        // returned point, not from the fractions.
        const QRectF area = view->plot()->mainView()->chart()->plotArea();
        const QPointF scene = view->plot()->mainView()->chart()->mapToScene(
            QPointF(area.left() + fx * area.width(), area.top() + fy * area.height()));
        return view->plot()->mainView()->mapFromScene(scene);
    }
    // Lays 41 points over the plot, from 3380 to 3420 G in steps of 1 G, alternating between -50
    // and 50 and beginning with -50.
    void loadObserved()
    {
        ObservedSpectrum observed;
        std::vector<ObservedPoint> points;
        for (int k = 0; k <= 40; ++k)
            points.push_back({3380.0 + k, k % 2 ? 50.0 : -50.0});
        observed.assign(points);
        form().setObservedSpectrum(observed);
        // The range is set first so that it admits all 41 points before one is chosen. Point 21,
        // counted from one, lies at 3400 G and becomes field 0, so the overlay spans -20 to 20.
        control<SpinEdit>("Obs_Center")->setRange(1, 41);
        control<SpinEdit>("Obs_Center")->setValue(21);
        // A value of 1 shows the overlay and 0 hides it.
        control<SpinEdit>("Obs_Disp")->setValue(1);
    }

    // Declared in order of dependence: members are destroyed in reverse, so even without cleanup
    // the window would go before the dialogs and the folder.
    std::unique_ptr<QTemporaryDir> tmp_;
    std::unique_ptr<RecordingDialogs> dialogs_;
    std::unique_ptr<MainWindow> form_;
};

void AnalysisViewTest::init()
{
    tmp_ = std::make_unique<QTemporaryDir>();
    dialogs_ = std::make_unique<RecordingDialogs>();
    form_ = std::make_unique<MainWindow>(*dialogs_, DirMemory{tmp_->path().toStdString(), ""});
    // Replaces quitting with nothing, so a request to quit cannot end the test run.
    form_->setQuitFunction([] {});
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    // The table is replaced behind the window's back, so refreshTable has to follow before
    // Calculate is clicked.
    form().table() = makeTable({nitrogen("15.3")});
    form().refreshTable();
    calculate();
}

void AnalysisViewTest::cleanup()
{
    // The window goes first because it was built with a reference to the dialogs and the path of
    // the folder.
    form_.reset();
    dialogs_.reset();
    tmp_.reset();
}

void AnalysisViewTest::viewMenuOpensTheWindowWithTheLastCalculate()
{
    // The view does not exist until it is first asked for.
    QVERIFY(!form().analysisView());
    auto* menu = control<QMenu>("viewMenu");
    // Ampersands mark keyboard mnemonics in menu texts and are removed before comparing.
    QCOMPARE(menu->title().remove(QLatin1Char('&')), QStringLiteral("View"));
    auto* action = control<QAction>("analysisViewAction");
    QCOMPARE(action->text().remove(QLatin1Char('&')), QStringLiteral("Analysis View"));
    QCOMPARE(action->shortcut(), QKeySequence(Qt::Key_F6));
    QMenuBar* bar = control<QMenuBar>("MainMenu1");
    // Opens the menu through its place in the bar; the popup must be on screen before the entry
    // inside it can be clicked.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    AnalysisView* view = form().analysisView();
    QVERIFY(view);
    QVERIFY(QTest::qWaitForWindowExposed(view));
    QCOMPARE(view->windowTitle(), QStringLiteral("Analysis View"));
    const Spectrum& s = form().calculator().spectrum();
    // The intensities must equal the calculator's sum point for point, so the view may neither
    // thin nor rescale them.
    QCOMPARE(view->plot()->curves().calculated.y, s.y_sum);
    QCOMPARE(view->plot()->range().xmin, s.dxmin);
    QCOMPARE(view->plot()->range().xmax, s.dxmax);
    QVERIFY(!view->plot()->curves().observed);
    QVERIFY(dialogs_->messages.isEmpty());
}

void AnalysisViewTest::followsCalculateAndTheOverlayWithTheResidual()
{
    AnalysisView* view = openView();
    QVERIFY(view);
    // Changes the number of points, so that matching sizes afterwards show the curves came from
    // the second calculation.
    QTest::mouseClick(control<SpinEdit>("no_points")->upButton(), Qt::LeftButton);
    calculate();
    QCOMPARE(view->plot()->curves().calculated.x.size(), form().calculator().spectrum().x_real.size());

    loadObserved();
    const AnalysisCurves& c = view->plot()->curves();
    QVERIFY(c.observed && c.residual);
    QCOMPARE(c.observed->x.front(), -20.0);
    QCOMPARE(c.observed->x.back(), 20.0);
    // Every residual point is the observed curve less the calculated one at that field.
    for (std::size_t i = 0; i < c.residual->x.size(); i += 97) {
        // The observed curve has 41 points on its own grid, so the curves are looked up by field
        // and not by index. Every 97th residual point is sampled.
        const double x = c.residual->x[i];
        QVERIFY(qAbs(c.residual->y[i] - (*valueAt(*c.observed, x) - *valueAt(c.calculated, x))) < 1e-9);
    }
    // An overlay change redraws: the scale doubles the observed curve.
    const double before = c.observed->y.front();
    // The scale is a percentage: 200 gives a factor of 2. The earlier intensity was copied as a
    // number, since c refers to curves that this change replaces.
    control<SpinEdit>("Y_scale")->setValue(200);
    QCOMPARE(view->plot()->curves().observed->y.front(), 2 * before);
    control<SpinEdit>("Obs_Disp")->setValue(0);
    QVERIFY(!view->plot()->curves().observed);
}

void AnalysisViewTest::draggedRectangleZoomsAndHomeResets()
{
    AnalysisView* view = openView();
    QVERIFY(view);
    const PlotRange full = view->plot()->range();
    const QPoint a = at(view, 0.25, 0.2), b = at(view, 0.5, 0.6);
    // Both corners are read before the drag, because zooming changes which values lie under the
    // same pixels.
    const QPointF va = *view->plot()->valueAt(a), vb = *view->plot()->valueAt(b);
    QTest::mousePress(viewport(view), Qt::LeftButton, {}, a);
    QTest::mouseMove(viewport(view), (a + b) / 2);
    QTest::mouseMove(viewport(view), b);
    QTest::mouseRelease(viewport(view), Qt::LeftButton, {}, b);
    const PlotRange zoomed = view->plot()->range();
    QCOMPARE(zoomed, rectangleOf(va.x(), va.y(), vb.x(), vb.y()));
    // The drag covers a quarter of the width, from 0.25 to 0.5, so the bound of a third leaves
    // room for pixel rounding.
    QVERIFY(zoomed.xmax - zoomed.xmin < (full.xmax - full.xmin) / 3);
    // The zoom stays through the next Calculate.
    calculate();
    QCOMPARE(view->plot()->range(), zoomed);
    // A click is no rectangle.
    QTest::mouseClick(viewport(view), Qt::LeftButton, {}, a);
    QCOMPARE(view->plot()->range(), zoomed);

    QTest::keyClick(view, Qt::Key_Home);
    QCOMPARE(view->plot()->range(), full);
}

void AnalysisViewTest::wheelZoomsAboutThePointerAndMiddleDragPans()
{
    AnalysisView* view = openView();
    QVERIFY(view);
    const PlotRange full = view->plot()->range();
    // Three quarters across is off centre on purpose: a zoom about the middle of the plot would
    // fail the checks below.
    const QPoint p = at(view, 0.75, 0.5);
    const QPointF under = *view->plot()->valueAt(p);
    // An angle delta of 120 is one notch of an ordinary wheel, and one notch scales the range by
    // 0.8. With the pointer at 75 in a range of 0 to 100, the new range is 15 to 95, and 75 is
    // still three quarters across.
    QWheelEvent wheel(p, viewport(view)->mapToGlobal(p), {}, QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(viewport(view), &wheel);
    const PlotRange in = view->plot()->range();
    QCOMPARE(in, zoomedAbout(full, under.x(), under.y(), 0.8));
    const QPointF still = *view->plot()->valueAt(p);
    QVERIFY(qAbs(still.x() - under.x()) < (in.xmax - in.xmin) / 100);

    // Middle-drag moves what is under the pointer along with it.
    const QPoint from = at(view, 0.5, 0.5), to = at(view, 0.3, 0.5);
    const QPointF grabbed = *view->plot()->valueAt(from);
    QTest::mousePress(viewport(view), Qt::MiddleButton, {}, from);
    QTest::mouseMove(viewport(view), to);
    QTest::mouseRelease(viewport(view), Qt::MiddleButton, {}, to);
    const PlotRange moved = view->plot()->range();
    // Dragging left from 0.5 to 0.3 brings higher fields into view, so the lower limit rises by
    // about a fifth of the width while the width itself stays.
    QVERIFY(moved.xmin > in.xmin);
    QCOMPARE(moved.xmax - moved.xmin, in.xmax - in.xmin);
    QVERIFY(qAbs(view->plot()->valueAt(to)->x() - grabbed.x()) < (in.xmax - in.xmin) / 100);
    // Shift-drag pans too.
    QTest::mousePress(viewport(view), Qt::LeftButton, Qt::ShiftModifier, to);
    QTest::mouseMove(viewport(view), from);
    QTest::mouseRelease(viewport(view), Qt::LeftButton, Qt::ShiftModifier, from);
    // This drag runs the opposite way, from 0.3 back to 0.5, so it undoes the middle-button pan to
    // within a hundredth of the width.
    QVERIFY(qAbs(view->plot()->range().xmin - in.xmin) < (in.xmax - in.xmin) / 100);
    QTest::mouseClick(findControl<QPushButton>(*view, "resetZoomButton"), Qt::LeftButton);
    QCOMPARE(view->plot()->range(), full);
}

void AnalysisViewTest::crossHairReadsFieldAndBothIntensities()
{
    // The overlay is in place before the view opens, so the view has to pick it up on opening.
    loadObserved();
    AnalysisView* view = openView();
    QVERIFY(view);
    // A move with no button held: QTest would only move the cursor, which the offscreen
    // platform does not report, so the event is sent as the window system would send it.
    const QPoint p = at(view, 0.4, 0.5);
    QMouseEvent move(QEvent::MouseMove, p, viewport(view)->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport(view), &move);
    const QString text = findControl<QLabel>(*view, "readoutLabel")->text();
    QVERIFY2(text.startsWith(QStringLiteral("Field ")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral(" G   calculated ")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("   observed ")), qPrintable(text));
    // A comma would mean that a locale's decimal or grouping sign had slipped into the numbers.
    QVERIFY(!text.contains(QLatin1Char(',')));
    const QPointF value = *view->plot()->valueAt(p);
    // The expected text is built from the value at the same pixel, with three decimals for the
    // field and two for the intensity.
    QVERIFY2(text.contains(QStringLiteral("Field %1 G").arg(value.x(), 0, 'f', 3)), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("calculated %1")
                               .arg(*valueAt(view->plot()->curves().calculated, value.x()), 0, 'f', 2)),
             qPrintable(text));
    // Leaving the plot clears it.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(viewport(view), &leave);
    QVERIFY(findControl<QLabel>(*view, "readoutLabel")->text().isEmpty());
}

void AnalysisViewTest::exportWritesWhatIsShownAtTheChosenSize_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("start");
    // Each row gives a file name, whose extension selects the format, and the bytes such a file
    // begins with. The hexadecimal escape ends before the P, which is no hexadecimal digit.
    QTest::newRow("png") << "shown.png" << QByteArray("\x89PNG");
    QTest::newRow("svg") << "shown.svg" << QByteArray("<?xml");
    QTest::newRow("pdf") << "shown.pdf" << QByteArray("%PDF");
}

void AnalysisViewTest::exportWritesWhatIsShownAtTheChosenSize()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, start);
    AnalysisView* view = openView();
    QVERIFY(view);
    const QString path = tmp_->filePath(name);
    // Both answers are queued before the click, because the export asks for path and size while
    // the click is being handled.
    dialogs_->saveAnswers << path;
    dialogs_->sizeAnswers << QSize(640, 420);
    QTest::mouseClick(findControl<QPushButton>(*view, "exportButton"), Qt::LeftButton);
    QVERIFY(dialogs_->messages.isEmpty());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith(start));
    if (name.endsWith(QLatin1String(".png"))) {
        QImage image;
        QVERIFY(image.loadFromData(bytes));
        QCOMPARE(image.size(), QSize(640, 420));
        // Drawn: blue curve pixels and dark axis texts on the white.
        int blue = 0;
        // Only pure blue counts, so pixels blended with the background at a curve's edge are left
        // out; each match adds one.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                blue += image.pixelColor(x, y) == QColor(0, 0, 255);
        QVERIFY(blue > 50);
    } else if (name.endsWith(QLatin1String(".svg"))) {
        // SVG is text, so the chosen width and the axis title can be searched for directly. For
        // PDF only the opening bytes are checked.
        QVERIFY(bytes.contains("width=\"640\""));
        QVERIFY(bytes.contains("Intensity"));
    }
}

void AnalysisViewTest::copyDataCopiesTheShownCurves()
{
    loadObserved();
    AnalysisView* view = openView();
    QVERIFY(view);
    // Narrows the field to -5 to 5 G so that copying has to leave out the points beyond it.
    view->plot()->setRange({-5, 5, -100, 100});
    QTest::mouseClick(findControl<QPushButton>(*view, "copyDataButton"), Qt::LeftButton);
    const QString text = QApplication::clipboard()->text();
    QCOMPARE(text, view->shownData());
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.front(), QStringLiteral("Field from the centre (G)\tcalculated\tobserved\tresidual"));
    const std::vector<double>& x = form().calculator().spectrum().x_real;
    // Both limits are inclusive, as in the per-line check below; the header accounts for the extra
    // line.
    const auto shown = std::count_if(x.begin(), x.end(), [](double f) { return f >= -5 && f <= 5; });
    QCOMPARE(lines.size(), shown + 1);
    for (const QString& line : lines.mid(1)) {
        // Empty cells are kept by this split, so a missing value would still count as a column and
        // is tested for separately.
        const QStringList cells = line.split(QLatin1Char('\t'));
        QCOMPARE(cells.size(), 4);
        bool ok = false;
        const double field = cells[0].toDouble(&ok);
        QVERIFY(ok && field >= -5 && field <= 5);
        QVERIFY(!line.contains(QLatin1Char(',')));
        // The overlay reaches from -20 to 20 G, so every copied field has an observed value.
        QVERIFY(!cells[2].isEmpty());
    }
    // Ctrl+C copies the picture of what is shown.
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->image().size(), view->plot()->size());
}

void AnalysisViewTest::millitesla()
{
    AnalysisView* view = openView();
    QVERIFY(view);
    auto* unit = findControl<QComboBox>(*view, "fieldUnitBox");
    // Entry 1 is millitesla. As 1 mT is 10 G, a limit of 50 G becomes 5 mT, and curves and range
    // must both be divided by 10.
    unit->setCurrentIndex(1);
    const Spectrum& s = form().calculator().spectrum();
    QCOMPARE(view->plot()->range().xmin, s.dxmin / 10);
    QCOMPARE(view->plot()->curves().calculated.x.back(), s.dxmax / 10);
    QVERIFY(view->shownData().startsWith(QStringLiteral("Field from the centre (mT)\t")));
}

void AnalysisViewTest::classicPlotStaysAsItIs()
{
    // Taken after the calculation in init and before the view exists, so the comparison covers
    // both opening the view and calculating again with it open.
    const QImage before = control<PaintBox>("PaintBox1")->picture();
    AnalysisView* view = openView();
    QVERIFY(view);
    calculate();
    QCOMPARE(control<PaintBox>("PaintBox1")->picture(), before);
    QVERIFY(dialogs_->messages.isEmpty());
}

void AnalysisViewTest::aFrequencyMakesTheFieldAbsoluteAndSpeciesShowTheirParts()
{
    AnalysisView* view = openView();
    QVERIFY(view);
    // Without a frequency there is no centre field and the axis shows offsets; with a single
    // species there are no parts to choose.
    QVERIFY(!view->plot()->axis().centreField);
    QVERIFY(!findControl<QCheckBox>(*view, "componentsBox")->isEnabled());

    SpeciesState state;
    state.frequency = "9.5";
    // A new state already holds one species, so only its table is filled in; the second is
    // appended with its own g and weight.
    state.species.front().table = makeTable({nitrogen("15.3")});
    Species second;
    second.table = makeTable({nitrogen("14.1")});
    second.g = "2.0060";
    second.weight = "50";
    state.species.push_back(second);
    form().showSpeciesState(state);
    calculate();

    // The axis runs from the first species' centre field, with the g scale of 9.5 GHz.
    const FieldAxis& axis = view->plot()->axis();
    QVERIFY(axis.centreField);
    QCOMPARE(*axis.centreField, static_cast<double>(*form().calculator().centreField()));
    // The resonance field is h times the frequency over g times the Bohr magneton: 9.5 GHz and g
    // of about 2.0023 give 3389.87 G. The second species' g of 2.0060 would give about 3383.6 G,
    // well outside the tolerance.
    QVERIFY(std::abs(*axis.centreField - 3389.87) < 0.01);
    QCOMPARE(axis.frequencyGHz, std::optional<double>(9.5));
    auto* parts = findControl<QCheckBox>(*view, "componentsBox");
    QVERIFY(parts->isEnabled());
    // One component curve for each of the two species.
    QCOMPARE(view->plot()->curves().components.size(), std::size_t{2});
}

// Supplies main with an application object and runs the private slots in the order they are
// declared. The class has Q_OBJECT in a source file, so the generated moc code must be included
// after it.
QTEST_MAIN(AnalysisViewTest)
#include "analysisview_test.moc"
