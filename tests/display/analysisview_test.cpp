// The analysis view on its own, driven through its real widgets and mouse events on the
// offscreen platform: zoom, pan, reset, the cross-hair read-out, export and copy, on a calculated
// nitrogen triplet (and an observed spectrum laid over it).

#include "display/analysisview.h"
#include "engine/calculation.h"
#include "tests/support/figures.h"
#include "tests/support/findcontrol.h"
#include "tests/support/recordingdialogs.h"
#include "tests/support/tables.h"

#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsTextItem>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <QtCharts/QChartView>

#include <algorithm>
#include <memory>
#include <optional>

using namespace velmora;
using velmora::testing::findControl;
using velmora::testing::makeTable;
using velmora::testing::nitrogen;
using velmora::testing::pixelsOf;
using velmora::testing::svgTexts;
using velmora::testing::RecordingDialogs;

// QtTest runs init() before a test function, or before one row of its data table, and cleanup()
// after it, so a test starts with a new view over a fresh calculation. Tests that need the
// observed spectrum call loadObserved() first and then openView() or refresh(input()), because the
// view shows only what the last refresh() handed it. Dialog answers are queued before the click,
// since the click runs the button's handler before it returns.
class AnalysisViewTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void draggedRectangleZoomsAndHomeResets();
    void wheelZoomsAboutThePointerAndMiddleDragPans();
    void crossHairReadsFieldAndBothIntensities();
    void exportWritesAFigureOfTheChosenPhysicalSize_data();
    void exportWritesAFigureOfTheChosenPhysicalSize();
    void exportDrawsTheShownRange();
    void stripAndLegendFollowWhatIsDrawn();
    void everyChartTextIsWhole_data();
    void everyChartTextIsWhole();
    void copyDataCopiesTheShownCurves();
    void millitesla();

private:
    // What the main window hands over after a Calculate: the spectrum, and the observed one
    // with its overlay once loadObserved() has run.
    AnalysisInput input() const
    {
        AnalysisInput in;
        in.spectrum = calculator_.spectrum();
        in.observed = observed_;
        in.overlay = overlay_;
        return in;
    }
    // The view showing input(), exposed.
    AnalysisView* openView()
    {
        // The data goes in before show(), and the wait lets the window system lay the view out,
        // because at() and valueAt() work from the chart's plot area on screen. A window that
        // isn't exposed in time gives only a warning; the test still runs.
        view_->refresh(input());
        view_->show();
        if (!QTest::qWaitForWindowExposed(view_.get()))
            qWarning("view not shown");
        return view_.get();
    }
    // A QGraphicsView receives mouse and wheel events in its viewport, and the positions in them
    // are viewport pixels, so the simulated events have to be sent there and not to the chart
    // view.
    QWidget* viewport(AnalysisView* view) { return view->plot()->mainView()->viewport(); }
    static QStringList legendNames(AnalysisView* view)
    {
        QStringList names;
        for (const CurveLegend::Entry& e : view->plot()->legend()->entries())
            names << e.name;
        return names;
    }
    // A point of the plot area, at fractions of its width and height.
    QPoint at(AnalysisView* view, double fx, double fy)
    {
        // Goes from chart to scene to viewport coordinates. fy counts downwards from the top edge,
        // so 0.2 lies above 0.6. The result is rounded to whole pixels; tests that need the exact
        // value under it ask valueAt() for that pixel instead of working it out from the
        // fractions.
        const QRectF area = view->plot()->mainView()->chart()->plotArea();
        const QPointF scene = view->plot()->mainView()->chart()->mapToScene(
            QPointF(area.left() + fx * area.width(), area.top() + fy * area.height()));
        return view->plot()->mainView()->mapFromScene(scene);
    }
    // 41 points 1 G apart around 3400 G, centred on point 21 as the overlay controls place it.
    void loadObserved()
    {
        std::vector<ObservedPoint> points;
        // k = 20 is the 21st point, at 3400 G, so with centre 21 the points lie from -20 to 20 G
        // about field 0. Even k gives -50 and odd k gives 50.
        for (int k = 0; k <= 40; ++k)
            points.push_back({3380.0 + k, k % 2 ? 50.0 : -50.0});
        ObservedSpectrum observed;
        observed.assign(points);
        observed_ = observed;
        // Centre point 21, no fine shift, scale 100 and offset 0: the intensities are drawn as
        // they were stored.
        overlay_ = Overlay{21, 0, 100, 0};
    }

    // One directory serves the whole run and is deleted with the test object. Files stay in it
    // from test to test, so the tests write under different names.
    QTemporaryDir tmp_;
    RecordingDialogs dialogs_;
    Calculator calculator_;
    std::optional<ObservedSpectrum> observed_;
    Overlay overlay_;
    // Built on dialogs_, so it is declared after it: members are destroyed in reverse order and
    // the view goes first.
    std::unique_ptr<AnalysisView> view_;
};

void AnalysisViewTest::init()
{
    // A failed check in init() makes QtTest skip the test function, so no test goes on without a
    // directory or a drawn spectrum.
    QVERIFY(tmp_.isValid());
    CouplingTable table = makeTable({nitrogen("15.3")});
    QVERIFY(calculator_.calculate(table, CalcSettings{}).drawn);
    observed_.reset();
    overlay_ = Overlay{};
    // Made last, and not yet filled or shown; openView() does that, so that a test can load the
    // observed spectrum in between.
    view_ = std::make_unique<AnalysisView>(dialogs_);
}

void AnalysisViewTest::cleanup()
{
    // Destroying the view also drops its zoom and the figure size it remembers from one export to
    // the next; a test that expects the first proposal to be the default relies on this.
    view_.reset();
    dialogs_.messages.clear();
    dialogs_.figureProposals.clear();
    dialogs_.figureAnswers.clear();
    dialogs_.saveAnswers.clear();
    dialogs_.replaceQuestions.clear();
}

void AnalysisViewTest::draggedRectangleZoomsAndHomeResets()
{
    AnalysisView* view = openView();
    const PlotRange full = view->plot()->range();
    const QPoint a = at(view, 0.25, 0.2), b = at(view, 0.5, 0.6);
    // Both corners are read before the drag, because after the zoom the same pixels stand for
    // other values.
    const QPointF va = *view->plot()->valueAt(a), vb = *view->plot()->valueAt(b);
    // Press, move twice and release, as a real drag would arrive. The release is at b, so the
    // rectangle runs from a to b and the midpoint leaves no trace in it.
    QTest::mousePress(viewport(view), Qt::LeftButton, {}, a);
    QTest::mouseMove(viewport(view), (a + b) / 2);
    QTest::mouseMove(viewport(view), b);
    QTest::mouseRelease(viewport(view), Qt::LeftButton, {}, b);
    const PlotRange zoomed = view->plot()->range();
    QCOMPARE(zoomed, rectangleOf(va.x(), va.y(), vb.x(), vb.y()));
    // The rectangle is a quarter of the plot's width (0.25 to 0.5), so less than a third holds
    // with room for pixel rounding. It guards against a comparison that passes with the range
    // unchanged.
    QVERIFY(zoomed.xmax - zoomed.xmin < (full.xmax - full.xmin) / 3);
    // The zoom stays through the next Calculate.
    view->refresh(input());
    QCOMPARE(view->plot()->range(), zoomed);
    // A click is no rectangle.
    QTest::mouseClick(viewport(view), Qt::LeftButton, {}, a);
    QCOMPARE(view->plot()->range(), zoomed);

    // Sent to the view itself, not to the plot, so the key has to work from the view as a whole.
    QTest::keyClick(view, Qt::Key_Home);
    QCOMPARE(view->plot()->range(), full);
}

void AnalysisViewTest::wheelZoomsAboutThePointerAndMiddleDragPans()
{
    AnalysisView* view = openView();
    const PlotRange full = view->plot()->range();
    const QPoint p = at(view, 0.75, 0.5);
    const QPointF under = *view->plot()->valueAt(p);
    // One notch of an ordinary wheel away from the user: 120 eighths of a degree, or 15 degrees.
    // The pixel delta is left empty, as a plain mouse wheel reports it.
    QWheelEvent wheel(p, viewport(view)->mapToGlobal(p), {}, QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(viewport(view), &wheel);
    const PlotRange in = view->plot()->range();
    // One notch keeps 0.8 of the range about the pointer. If the range were 0 to 100 with the
    // pointer at 75, it would become 15 to 95: 60 of the 80 still lie to its left, so the pointer
    // stays at 0.75 of the width.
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
    // Dragging left from 0.5 to 0.3 pulls higher fields into view, so the lower bound rises by
    // about a fifth of the width, while the width itself must not change.
    QVERIFY(moved.xmin > in.xmin);
    QCOMPARE(moved.xmax - moved.xmin, in.xmax - in.xmin);
    QVERIFY(qAbs(view->plot()->valueAt(to)->x() - grabbed.x()) < (in.xmax - in.xmin) / 100);
    // Shift-drag pans too.
    QTest::mousePress(viewport(view), Qt::LeftButton, Qt::ShiftModifier, to);
    QTest::mouseMove(viewport(view), from);
    QTest::mouseRelease(viewport(view), Qt::LeftButton, Qt::ShiftModifier, from);
    // This drag is the reverse of the middle-button one, so it has to end where the wheel zoom
    // left the range.
    QVERIFY(qAbs(view->plot()->range().xmin - in.xmin) < (in.xmax - in.xmin) / 100);
    QTest::mouseClick(findControl<QPushButton>(*view, "resetZoomButton"), Qt::LeftButton);
    QCOMPARE(view->plot()->range(), full);
}

void AnalysisViewTest::crossHairReadsFieldAndBothIntensities()
{
    // Before openView(), so that the first refresh already carries the observed curve and the
    // read-out has a second intensity to show.
    loadObserved();
    AnalysisView* view = openView();
    // A move with no button held: QTest would only move the cursor, which the offscreen
    // platform does not report, so the event is sent as the window system would send it.
    const QPoint p = at(view, 0.4, 0.5);
    QMouseEvent move(QEvent::MouseMove, p, viewport(view)->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport(view), &move);
    const QString text = findControl<QLabel>(*view, "readoutLabel")->text();
    QVERIFY2(text.startsWith(QStringLiteral("Field ")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral(" G   calculated ")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("   observed ")), qPrintable(text));
    // The numbers must use a point for decimals and no group separators, whatever the locale; a
    // comma anywhere in the text would betray one or the other.
    QVERIFY(!text.contains(QLatin1Char(',')));
    const QPointF value = *view->plot()->valueAt(p);
    QVERIFY2(text.contains(QStringLiteral("Field %1 G").arg(value.x(), 0, 'f', 3)), qPrintable(text));
    // The intensity comes from the calculated curve at the pointer's field, not from the pointer's
    // height: moving the pointer straight up or down must leave this number as it is. It has two
    // decimals, the field three.
    QVERIFY2(
        text.contains(
            QStringLiteral("calculated %1").arg(*valueAt(view->plot()->curves().calculated, value.x()), 0, 'f', 2)),
        qPrintable(text));
    // Leaving the plot clears it.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(viewport(view), &leave);
    QVERIFY(findControl<QLabel>(*view, "readoutLabel")->text().isEmpty());
}

void AnalysisViewTest::exportWritesAFigureOfTheChosenPhysicalSize_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("start");
    // The first bytes identify the format whatever the file is called: the PNG signature, an XML
    // declaration and the PDF header. The hex escape ends at P, which is no hex digit.
    QTest::newRow("png") << "shown.png" << QByteArray("\x89PNG");
    QTest::newRow("svg") << "shown.svg" << QByteArray("<?xml");
    QTest::newRow("pdf") << "shown.pdf" << QByteArray("%PDF");
}

void AnalysisViewTest::exportWritesAFigureOfTheChosenPhysicalSize()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, start);
    AnalysisView* view = openView();
    const QString path = tmp_.filePath(name);
    const bool png = name.endsWith(QLatin1String(".png"));
    dialogs_.saveAnswers << path;
    // The lengths are in millimetres even with inches chosen; the unit is remembered for the next
    // proposal but doesn't rescale the numbers, as the 100 mm in the SVG check below shows.
    dialogs_.figureAnswers << FigureSize{100, 70, 300, LengthUnit::Inch};
    QTest::mouseClick(findControl<QPushButton>(*view, "exportButton"), Qt::LeftButton);
    QVERIFY(dialogs_.messages.isEmpty());
    // Asked in millimetres at 85 x 60 mm first, the resolution for a PNG only.
    QCOMPARE(dialogs_.figureProposals.size(), 1);
    QCOMPARE(dialogs_.figureProposals.front().first, FigureSize{});
    QCOMPARE(dialogs_.figureProposals.front().second, png);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith(start));
    if (png) {
        QImage image;
        QVERIFY(image.loadFromData(bytes));
        // At 300 dots per inch, 100 mm is 100 / 25.4 * 300 = 1181.1 and 70 mm is 826.8 pixels,
        // rounded to 1181 and 827.
        QCOMPARE(image.size(), QSize(1181, 827));
        // PNG stores whole dots per metre: 300 per inch is 11811.02, kept as 11811, which gives
        // 299.9995 on the way back, hence the rounding.
        QCOMPARE(qRound(image.dotsPerMeterX() * 0.0254), 300);
        QVERIFY(pixelsOf(image, QColor(0, 0, 255)) > 50);
    } else if (name.endsWith(QLatin1String(".svg"))) {
        QVERIFY(bytes.contains("width=\"100mm\" height=\"70mm\""));
        QVERIFY(svgTexts(bytes).contains(QStringLiteral("Intensity")));
    } else {
        // A PDF page is measured in points of 1/72 inch: 100 mm is 283.46. Only the whole part is
        // compared, so the number of decimals written doesn't matter.
        QVERIFY(bytes.contains("/MediaBox [0 0 283"));
    }

    // The next export starts at the size and unit chosen; a cancelled size writes nothing, and
    // an existing file is replaced only when the user agrees.
    QVERIFY(file.remove());
    // Only a path is queued and no figure size, which stands for the user cancelling the size
    // dialog.
    dialogs_.saveAnswers << path;
    QTest::mouseClick(findControl<QPushButton>(*view, "exportButton"), Qt::LeftButton);
    QCOMPARE(dialogs_.figureProposals.back().first, (FigureSize{100, 70, 300, LengthUnit::Inch}));
    QVERIFY(!QFile::exists(path));
    // Puts an empty file at the path; the temporary QFile closes it at the end of the statement.
    // Its size of 0 is the mark that later shows whether the refused export touched it.
    QVERIFY(QFile(path).open(QIODevice::WriteOnly));
    dialogs_.saveAnswers << path;
    dialogs_.figureAnswers << FigureSize{};
    dialogs_.replaceAnswers << false;
    QTest::mouseClick(findControl<QPushButton>(*view, "exportButton"), Qt::LeftButton);
    // Exactly one question in the whole test: the first two exports had no file in their way and
    // must not have asked.
    QCOMPARE(dialogs_.replaceQuestions, QStringList{path});
    QCOMPARE(QFileInfo(path).size(), 0);
}

void AnalysisViewTest::exportDrawsTheShownRange()
{
    AnalysisView* view = openView();
    // Bounds in the order xmin, xmax, ymin, ymax. 50 is the largest of them, so a number above 50
    // in the figure could only belong to a wider range.
    view->plot()->setRange({-5, 5, -50, 50});
    const QString path = tmp_.filePath(QStringLiteral("zoomed.svg"));
    dialogs_.saveAnswers << path;
    dialogs_.figureAnswers << FigureSize{};
    QTest::mouseClick(findControl<QPushButton>(*view, "exportButton"), Qt::LeftButton);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList texts = svgTexts(file.readAll());
    QVERIFY(texts.contains(QStringLiteral("Field from the centre (G)")));
    int numbers = 0;
    for (const QString& t : texts) {
        // Titles and other words don't convert to a number and pass; only tick labels are held to
        // the limit.
        bool ok = false;
        const double v = t.toDouble(&ok);
        numbers += ok;
        QVERIFY2(!ok || qAbs(v) <= 50, qPrintable(t));
    }
    // Without this the loop would also pass on a figure that has no numbers at all.
    QVERIFY(numbers > 4);
}

void AnalysisViewTest::stripAndLegendFollowWhatIsDrawn()
{
    AnalysisView* view = openView();
    // With the calculated curve alone there is nothing to subtract and nothing to tell apart, so
    // both the residual strip and the legend stay hidden.
    QVERIFY(!view->plot()->residualView()->isVisible());
    QVERIFY(!view->plot()->legend()->isVisible());
    loadObserved();
    view->refresh(input());
    QVERIFY(view->plot()->residualView()->isVisible());
    QVERIFY(view->plot()->legend()->isVisible());
    QCOMPARE(legendNames(view), (QStringList{"Calculated", "Observed"}));

    // Two species: their parts, once ticked, each in its own colour and by its name.
    AnalysisInput in = input();
    in.observed.reset();
    // The parts have the shape of the sum and add up to it (0.6 + 0.4), as those of two species
    // would.
    for (double share : {0.6, 0.4}) {
        std::vector<double> part;
        for (double y : in.spectrum.y_sum)
            part.push_back(share * y);
        in.components.push_back(part);
    }
    // One name per part, in the same order. An empty name falls back to "Species" and its number
    // counted from 1.
    in.componentNames = {"", "DPPH"};
    view->refresh(in);
    QVERIFY(!view->plot()->residualView()->isVisible());
    QVERIFY(!view->plot()->legend()->isVisible());
    // The parts are handed over before this click but stay undrawn, and out of the legend, until
    // the box is ticked.
    QTest::mouseClick(findControl<QCheckBox>(*view, "componentsBox"), Qt::LeftButton);
    QCOMPARE(legendNames(view), (QStringList{"Calculated", "Species 1", "DPPH"}));
    const auto& entries = view->plot()->legend()->entries();
    QVERIFY(entries[1].colour != entries[2].colour);
    QVERIFY(entries[1].colour != entries[0].colour && entries[2].colour != entries[0].colour);
}

void AnalysisViewTest::everyChartTextIsWhole_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("as opened") << QSize(900, 620);
    // resize() never goes below a widget's minimum size, so if that is larger than 100 x 100, the
    // view stops there.
    QTest::newRow("smallest") << QSize(100, 100);
}

void AnalysisViewTest::everyChartTextIsWhole()
{
    QFETCH(QSize, size);
    loadObserved();
    AnalysisView* view = openView();
    AnalysisInput in = input();
    // A centre field together with a frequency gives the plot absolute fields and a g axis, hence
    // "Field (G)" below and not "Field from the centre (G)". At 9.4 GHz and 3350 G, g is about
    // 2.0048, so a tick at 2.005 lies some 0.3 G below the centre.
    in.centreField = 3350;
    in.frequencyGHz = 9.4;
    view->refresh(in);
    view->resize(size);
    // Lets the new size reach the charts and their axes before the texts are collected.
    QCoreApplication::processEvents();
    QStringList texts;
    for (QChartView* chart : {view->plot()->mainView(), view->plot()->residualView()})
        for (QGraphicsItem* item : chart->scene()->items())
            if (auto* text = dynamic_cast<QGraphicsTextItem*>(item); text && text->isVisible())
                texts << text->toPlainText();
    // Shortened text ends in an ellipsis, either as the single character U+2026 or as three dots;
    // neither may occur.
    for (const QString& t : texts)
        QVERIFY2(!t.contains(QChar(0x2026)) && !t.contains(QLatin1String("...")), qPrintable(texts.join('|')));
    // A label that was hidden or dropped would pass the check above unnoticed, so the titles and
    // one g tick are also looked for by their full text.
    for (const QString& t : {QStringLiteral("Intensity"), QStringLiteral("Field (G)"), QStringLiteral("g"),
                             QString::fromUtf8("Obs \u2212 calc"), QStringLiteral("2.005")})
        QVERIFY2(texts.contains(t), qPrintable(t + " missing from " + texts.join('|')));
}

void AnalysisViewTest::copyDataCopiesTheShownCurves()
{
    loadObserved();
    AnalysisView* view = openView();
    view->plot()->setRange({-5, 5, -100, 100});
    QTest::mouseClick(findControl<QPushButton>(*view, "copyDataButton"), Qt::LeftButton);
    const QString text = QApplication::clipboard()->text();
    QCOMPARE(text, view->shownData());
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.front(), QStringLiteral("Field from the centre (G)\tcalculated\tobserved\tresidual"));
    const std::vector<double>& x = calculator_.spectrum().x_real;
    // Rows are chosen by field alone, with both ends included; a point whose intensity lies
    // outside the range still counts. The extra line in the comparison is the header.
    const auto shown = std::count_if(x.begin(), x.end(), [](double f) { return f >= -5 && f <= 5; });
    QCOMPARE(lines.size(), shown + 1);
    for (const QString& line : lines.mid(1)) {
        const QStringList cells = line.split(QLatin1Char('\t'));
        QCOMPARE(cells.size(), 4);
        bool ok = false;
        const double field = cells[0].toDouble(&ok);
        QVERIFY(ok && field >= -5 && field <= 5);
        QVERIFY(!line.contains(QLatin1Char(',')));
        // The observed points reach from -20 to 20 G, so every row between -5 and 5 has an
        // observed value.
        QVERIFY(!cells[2].isEmpty());
    }
    // Ctrl+C copies the picture of what is shown: the figure at the plot's size, on white.
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    const QImage copied = QApplication::clipboard()->image();
    QCOMPARE(copied.size(), view->plot()->size());
    QCOMPARE(copied.pixelColor(0, 0), QColor(Qt::white));
}

void AnalysisViewTest::millitesla()
{
    AnalysisView* view = openView();
    auto* unit = findControl<QComboBox>(*view, "fieldUnitBox");
    // The second entry of the box is millitesla. The change has to reach the plot by itself: there
    // is no refresh() after it.
    unit->setCurrentIndex(1);
    const Spectrum& s = calculator_.spectrum();
    // 10 G are 1 mT, so a bound at -25 G would appear at -2.5. The range, the curve and the copied
    // header all have to change together; otherwise the curve would leave its axis.
    QCOMPARE(view->plot()->range().xmin, s.dxmin / 10);
    QCOMPARE(view->plot()->curves().calculated.x.back(), s.dxmax / 10);
    QVERIFY(view->shownData().startsWith(QStringLiteral("Field from the centre (mT)\t")));
}

// The class is declared in this .cpp file, so the code moc generates for it is included below;
// without that the test would not link.
QTEST_MAIN(AnalysisViewTest)
#include "analysisview_test.moc"
