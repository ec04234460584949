// The analysis view's redraw: 10 000 calculated and 8192 observed points (with the residual on
// the calculated grid) handed to the charts and drawn offscreen into an image, as one Calculate
// or overlay change redraws it. It must stay well under a frame (16 ms). And the same curves
// exported as a figure for print, 85 x 60 mm (a PNG at 600 dpi), in each format.

#include "display/analysisview.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QtCharts/QChartView>

#include <cmath>

using namespace velmora;

namespace {

// Both curves are a sine under a bell-shaped envelope. The calculated one runs over x from -50 to
// 50, both ends included; the observed one runs from 3300 to 3400, centred on 3350, and leads by
// 0.1 in phase, so the two never coincide entirely. A different `phase` gives different data of
// the same size.
AnalysisCurves curvesAt(double phase)
{
    Spectrum s;
    for (int i = 0; i <= 9999; ++i) {
        const double x = -50 + 100.0 * i / 9999;
        s.x_real.push_back(x);
        s.y_sum.push_back(100 * std::sin(x * 0.7 + phase) * std::exp(-x * x / 800));
    }
    std::vector<ObservedPoint> points;
    for (int k = 0; k < 8192; ++k) {
        const double f = 3300 + 100.0 * k / 8191;
        points.push_back(
            {f, 100 * std::sin((f - 3350) * 0.7 + phase + 0.1) * std::exp(-(f - 3350) * (f - 3350) / 800)});
    }
    ObservedSpectrum observed;
    observed.assign(std::move(points));
    return analysisCurves(s, &observed, Overlay{4096, 0, 100, 0}, PlotAxis{});
}

// Times the whole path from new curves to finished pixels. Both curve sets are built before the
// loop, so their cost is not measured, and they alternate so that each pass brings data unlike the
// last.
void redrawIntoImage(benchmark::State& state)
{
    AnalysisPlot plot;
    // Set before show(): the widget then counts as shown and gets its layout, but no window
    // appears.
    plot.setAttribute(Qt::WA_DontShowOnScreen);
    plot.resize(1000, 700);
    plot.show();
    const AnalysisCurves curves[2] = {curvesAt(0), curvesAt(0.5)};
    QImage image(plot.size(), QImage::Format_ARGB32_Premultiplied);
    int k = 0;
    for (auto _ : state) {
        plot.setCurves(curves[k++ % 2], PlotAxis{}, false);
        // Runs the events posted by the new curves inside the timed pass; otherwise their work
        // could slip into a later one.
        QCoreApplication::processEvents();
        image.fill(Qt::white);
        QPainter painter(&image);
        plot.render(&painter);
        // Ends painting before the image's bytes are read.
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(redrawIntoImage)->Unit(benchmark::kMillisecond);

// The same after a zoom: the axes change too, so the charts lay out their labels again.
void zoomIntoImage(benchmark::State& state)
{
    AnalysisPlot plot;
    plot.setAttribute(Qt::WA_DontShowOnScreen);
    plot.resize(1000, 700);
    plot.show();
    plot.setCurves(curvesAt(0), PlotAxis{}, false);
    QImage image(plot.size(), QImage::Format_ARGB32_Premultiplied);
    int k = 0;
    for (auto _ : state) {
        // Half widths alternate 40, 30, 40 and so on, so no pass sets the range already shown.
        const double half = ++k % 2 ? 40 : 30;
        plot.setRange({-half, half, -120, 120});
        QCoreApplication::processEvents();
        image.fill(Qt::white);
        QPainter painter(&image);
        plot.render(&painter);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(zoomIntoImage)->Unit(benchmark::kMillisecond);

// The redraw without rendering into an image; set against the full redraw, it shows how much time
// goes into handing over the curves and handling events.
void setCurvesOnly(benchmark::State& state)
{
    AnalysisPlot plot;
    plot.setAttribute(Qt::WA_DontShowOnScreen);
    plot.resize(1000, 700);
    plot.show();
    const AnalysisCurves curves[2] = {curvesAt(0), curvesAt(0.5)};
    int k = 0;
    for (auto _ : state) {
        plot.setCurves(curves[k++ % 2], PlotAxis{}, false);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(setCurvesOnly)->Unit(benchmark::kMillisecond);

// The counterpart: the curves stay the same and only the drawing into the image is timed.
void renderOnly(benchmark::State& state)
{
    AnalysisPlot plot;
    plot.setAttribute(Qt::WA_DontShowOnScreen);
    plot.resize(1000, 700);
    plot.show();
    plot.setCurves(curvesAt(0), PlotAxis{}, false);
    // Handles the events left by the setup now, so that they do not burden the first timed pass.
    QCoreApplication::processEvents();
    QImage image(plot.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        plot.render(&painter);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(renderOnly)->Unit(benchmark::kMillisecond);

// Arg: 0 PNG, 1 SVG, 2 PDF.
void exportFigure(benchmark::State& state)
{
    // The registrations below pass the enumerators as integers, so this cast gives back the same
    // format.
    const FigureFormat format = static_cast<FigureFormat>(state.range(0));
    FigureContent content;
    content.curves = curvesAt(0);
    content.range = fullRange(content.curves);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const EncodedFigure figure = encodeFigure(format, FigureSize{}, content);
        bytes = static_cast<std::size_t>(figure.bytes.size());
        benchmark::DoNotOptimize(figure.bytes.constData());
    }
    // A plain counter: the size of the last encoded figure, not divided by time or iterations.
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(exportFigure)
    ->Arg(static_cast<int>(FigureFormat::Png))
    ->Arg(static_cast<int>(FigureFormat::Svg))
    ->Arg(static_cast<int>(FigureFormat::Pdf))
    ->Unit(benchmark::kMillisecond);

}  // namespace

// Written out because the widgets need a QApplication before any benchmark runs.
int main(int argc, char** argv)
{
    // Must come before the QApplication, which picks its platform plugin when constructed;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // QApplication has by now removed the arguments it knows, leaving the rest for the benchmark
    // library.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
