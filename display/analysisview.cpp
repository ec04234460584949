/*
 * Shows the calculated, observed and residual curves in a window with zooming, panning, a readout,
 * copying and export. AnalysisView keeps the input: refresh() stores it, rebuild() computes curves
 * in the chosen unit, and AnalysisPlot::setCurves takes them. In the plot, new curves, gestures
 * and resizes all end in applyRange(), which sets ticks, then plot areas, then points, as each
 * needs the one before. Readout, copied data and pictures are made from the curves, axis and range
 * that the plot holds, so they follow what is on screen.
 */
#include "display/analysisview.h"

#include "dialogs/userdialogs.h"
#include "display/axisticks.h"
#include "display/uifont.h"
#include "engine/numtext.h"
#include "engine/resonance.h"
#include "export/safefile.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRubberBand>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <cmath>
#include <filesystem>

namespace velmora {

namespace {

const QColor kCalculatedColour = QColor::fromRgb(kCalculatedRgb);
const QColor kObservedColour = QColor::fromRgb(kObservedRgb);
const QColor kResidualColour = QColor::fromRgb(kResidualRgb);

// Room around the plot areas beyond what the texts take, in pixels.
constexpr int kSpare = 10;
constexpr int kRightMargin = 24;
constexpr int kStripTop = 6;

// Expects a y for each x; the x count alone drives the loop.
QList<QPointF> pointsOf(const Curve& c)
{
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(c.x.size()));
    for (std::size_t i = 0; i < c.x.size(); ++i)
        points.append(QPointF(c.x[i], c.y[i]));
    return points;
}

QLineSeries* lineSeries(QChart* chart, const QColor& colour, qreal width)
{
    auto* s = new QLineSeries(chart);
    QPen pen(colour);
    pen.setWidthF(width);
    // A cosmetic pen keeps its width in pixels whatever transformation the view applies.
    pen.setCosmetic(true);
    s->setPen(pen);
    // The chart takes ownership. An axis can be attached only to a series already in a chart, so
    // callers attach theirs after this.
    chart->addSeries(s);
    return s;
}

QChart* plainChart()
{
    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setBackgroundRoundness(0);
    // No margins of the chart's own, since layoutPlotAreas works out all the room around the
    // plots.
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->setBackgroundBrush(Qt::white);
    return chart;
}

// Ticks on round numbers, at most `maxTicks`; their texts. Every change makes the chart lay out
// its labels again, so only what differs is set.
AxisTicks placeTicks(QValueAxis* axis, double low, double high, int maxTicks)
{
    if (axis->min() != low || axis->max() != high)
        axis->setRange(low, high);
    const AxisTicks ticks = niceTicks(low, high, maxTicks);
    // Without ticks the axis has its new range but keeps its earlier tick settings; there is no
    // first value to anchor to.
    if (ticks.values.empty())
        return ticks;
    if (axis->tickType() != QValueAxis::TicksDynamic)
        axis->setTickType(QValueAxis::TicksDynamic);
    // Dynamic ticks are counted from the anchor in steps of the interval, so anchoring at the
    // first round value puts them all on round values, not at the range's ends.
    if (axis->tickAnchor() != ticks.values.front())
        axis->setTickAnchor(ticks.values.front());
    if (axis->tickInterval() != ticks.step)
        axis->setTickInterval(ticks.step);
    // Two decimals give "%.2f". The labels have to match the texts in `ticks`, because the left
    // margin is measured from those.
    const QString format = QStringLiteral("%.%1f").arg(ticks.decimals);
    if (axis->labelFormat() != format)
        axis->setLabelFormat(format);
    return ticks;
}

// As many intensity ticks as `height` pixels hold with room between their texts.
int ticksFor(int height, const QFont& font)
{
    // One tick for each two lines of text, within 3 to 8: with lines of 15 pixels, a height of 150
    // gives 5, 300 gives 10 and so 8, and 60 gives 2 and so 3.
    return std::clamp(height / (QFontMetrics(font).height() * 2), 3, 8);
}

int widestText(const AxisTicks& ticks, const QFont& font)
{
    const QFontMetrics fm(font);
    int widest = 0;
    for (const std::string& text : ticks.texts)
        widest = std::max(widest, fm.horizontalAdvance(QString::fromStdString(text)));
    return widest;
}

QString number(double value, int decimals)
{
    return QString::fromStdString(formatFixed(value, 0, decimals));
}

}  // namespace

AnalysisPlot::AnalysisPlot(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("analysisPlot"));
    main_ = plainChart();
    residual_ = plainChart();

    fieldAxis_ = new QValueAxis(main_);
    intensityAxis_ = new QValueAxis(main_);
    intensityAxis_->setTitleText(QStringLiteral("Intensity"));
    gAxis_ = new QCategoryAxis(main_);
    // A category axis would otherwise centre each label between two limits, and a g value belongs
    // exactly at its field.
    gAxis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    gAxis_->setTitleText(QStringLiteral("g"));
    gAxis_->setGridLineVisible(false);
    main_->addAxis(fieldAxis_, Qt::AlignBottom);
    main_->addAxis(intensityAxis_, Qt::AlignLeft);
    main_->addAxis(gAxis_, Qt::AlignTop);
    // Hidden until setCurves gets an axis with both a centre field and a frequency.
    gAxis_->setVisible(false);

    residualFieldAxis_ = new QValueAxis(residual_);
    residualAxis_ = new QValueAxis(residual_);
    residualAxis_->setTitleText(QStringLiteral("Obs \u2212 calc"));
    residual_->addAxis(residualFieldAxis_, Qt::AlignBottom);
    residual_->addAxis(residualAxis_, Qt::AlignLeft);

    calculatedSeries_ = lineSeries(main_, kCalculatedColour, 1);
    observedSeries_ = lineSeries(main_, kObservedColour, 1);
    for (QLineSeries* s : {calculatedSeries_, observedSeries_}) {
        s->attachAxis(fieldAxis_);
        s->attachAxis(intensityAxis_);
    }
    // showLegend takes its texts from these series names.
    calculatedSeries_->setName(QStringLiteral("Calculated"));
    observedSeries_->setName(QStringLiteral("Observed"));

    zeroSeries_ = lineSeries(residual_, QColor(200, 200, 200), 1);
    residualSeries_ = lineSeries(residual_, kResidualColour, 1);
    for (QLineSeries* s : {zeroSeries_, residualSeries_}) {
        s->attachAxis(residualFieldAxis_);
        s->attachAxis(residualAxis_);
    }

    mainView_ = new QChartView(main_, this);
    mainView_->setObjectName(QStringLiteral("analysisMainChart"));
    residualView_ = new QChartView(residual_, this);
    residualView_->setObjectName(QStringLiteral("analysisResidualChart"));
    for (QChartView* v : {mainView_, residualView_}) {
        v->setRenderHint(QPainter::Antialiasing, false);
        // The charts must not take the keyboard focus, or the window's Home and copy keys would
        // not reach AnalysisView.
        v->setFocusPolicy(Qt::NoFocus);
        v->setFrameShape(QFrame::NoFrame);
    }
    // The curves change at every Calculate: a scene index would be rebuilt each time for nothing.
    for (QChartView* v : {mainView_, residualView_})
        v->scene()->setItemIndexMethod(QGraphicsScene::NoIndex);
    // Mouse and wheel events arrive at the viewport, resizes are watched on the views themselves,
    // so both kinds of object need the filter.
    mainView_->viewport()->installEventFilter(this);
    mainView_->installEventFilter(this);
    residualView_->installEventFilter(this);
    // Without tracking, moves are reported only while a button is down, and the cross hair has to
    // follow the bare pointer.
    mainView_->viewport()->setMouseTracking(true);
    mainView_->setDragMode(QGraphicsView::NoDrag);

    QPen crossPen(QColor(90, 90, 90));
    crossPen.setStyle(Qt::DashLine);
    crossPen.setCosmetic(true);
    // Children of the chart, so their lines are given in chart coordinates, the same as the plot
    // area's. The high z value lifts them over the curves.
    crossX_ = new QGraphicsLineItem(main_);
    crossY_ = new QGraphicsLineItem(main_);
    for (QGraphicsLineItem* l : {crossX_, crossY_}) {
        l->setPen(crossPen);
        l->setZValue(100);
        l->hide();
    }
    // As a child of the viewport the band uses the coordinates of the mouse events directly.
    rubberBand_ = new QRubberBand(QRubberBand::Rectangle, mainView_->viewport());
    // Inside the plot's top-right corner, placed by layoutPlotAreas.
    legend_ = new CurveLegend(mainView_->viewport());
    legend_->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The main chart gets three quarters of the height. When the strip is hidden the layout gives
    // it everything.
    layout->addWidget(mainView_, 3);
    layout->addWidget(residualView_, 1);
    // Small enough windows still hold every text whole: the strip its upright title, the main
    // chart the g scale, the field texts and a few intensity ticks.
    const QFontMetrics labels(residualAxis_->labelsFont()), titles(residualAxis_->titleFont());
    residualView_->setMinimumHeight(titles.horizontalAdvance(residualAxis_->titleText()) + kStripTop + labels.height() +
                                    titles.height() + 3 * kSpare);
    mainView_->setMinimumHeight(12 * labels.height() + 2 * titles.height() + 4 * kSpare);
}

// Takes copies of the curves and the axis, because later gestures and resizes draw from them
// again. A zoomed range is kept, so it must be in the new axis' unit; rebuild(false) clears the
// zoom when the unit changes.
void AnalysisPlot::setCurves(const AnalysisCurves& curves, const PlotAxis& axis, bool showComponents,
                             const std::vector<std::string>& componentNames)
{
    curves_ = curves;
    axis_ = axis;
    for (QLineSeries* s : componentSeries_) {
        // Removing a series hands its ownership back from the chart, so it has to be deleted here.
        main_->removeSeries(s);
        delete s;
    }
    componentSeries_.clear();
    if (showComponents)
        for (std::size_t k = 0; k < curves.components.size(); ++k) {
            QLineSeries* s = lineSeries(main_, QColor::fromRgb(speciesColour(k)), 1);
            s->setName(QString::fromStdString(speciesLegendName(componentNames, k)));
            s->attachAxis(fieldAxis_);
            s->attachAxis(intensityAxis_);
            componentSeries_.push_back(s);
        }
    // Without an observed spectrum there is no residual: the main chart takes the strip's room
    // and the field axis title.
    const bool strip = curves.residual.has_value();
    residualView_->setVisible(strip);
    const QString title = QString::fromStdString(axisTitle(axis));
    // The title belongs to the lowest field axis on show. Titles are set only when they differ,
    // which spares the charts another layout.
    QValueAxis* titled = strip ? residualFieldAxis_ : fieldAxis_;
    QValueAxis* untitled = strip ? fieldAxis_ : residualFieldAxis_;
    if (titled->titleText() != title)
        titled->setTitleText(title);
    if (!untitled->titleText().isEmpty())
        untitled->setTitleText(QString());
    // layoutPlotAreas reads this visibility for the top margin, so it must be settled before
    // applyRange below.
    gAxis_->setVisible(axis.centreField && axis.frequencyGHz);
    if (!zoomed_)
        range_ = fullRange(curves_);
    applyRange();
}

void AnalysisPlot::setRange(const PlotRange& range)
{
    // Written as negated comparisons so that a NaN limit is refused along with an empty or
    // reversed range. The old range then stays in place.
    if (!(range.xmax > range.xmin) || !(range.ymax > range.ymin))
        return;
    range_ = range;
    // Marks the range as the user's own, which stops setCurves from replacing it with the full
    // one.
    zoomed_ = true;
    applyRange();
}

// Takes the full range of the curves held now, and clears the flag so that curves set later are
// shown whole as well.
void AnalysisPlot::resetRange()
{
    zoomed_ = false;
    range_ = fullRange(curves_);
    applyRange();
}

// Brings both charts in line with range_. The tick texts decide the left margin, the margins
// decide the plot's width, and the width decides how many points are handed over, so the steps
// cannot be swapped.
void AnalysisPlot::applyRange()
{
    const QFont labels = intensityAxis_->labelsFont();
    placeTicks(fieldAxis_, range_.xmin, range_.xmax, 8);
    placeTicks(residualFieldAxis_, range_.xmin, range_.xmax, 8);
    // The plot area is not laid out yet, so two thirds of the view's height stand in for it, and
    // half of the strip's height below.
    const AxisTicks intensity =
        placeTicks(intensityAxis_, range_.ymin, range_.ymax, ticksFor(mainView_->height() * 2 / 3, labels));
    const PlotRange strip = residualRange(curves_, range_);
    const AxisTicks residual =
        placeTicks(residualAxis_, strip.ymin, strip.ymax, ticksFor(residualView_->height() / 2, labels));
    zeroSeries_->replace(QList<QPointF>{{range_.xmin, 0}, {range_.xmax, 0}});

    if (axis_.centreField && axis_.frequencyGHz) {
        // The category axis ignores a label it already has and a limit not above the last one. The
        // old labels are therefore removed first, and the new ones have to come with distinct
        // texts and rising fields.
        for (const QString& label : gAxis_->categoriesLabels())
            gAxis_->remove(label);
        gAxis_->setRange(range_.xmin, range_.xmax);
        gAxis_->setStartValue(range_.xmin);
        // The difference drops any constant shift and leaves axis units per gauss. In millitesla
        // it is 0.1, so a range of 330 to 340 becomes 3300 to 3400 gauss, and a tick at 3350 goes
        // back to 335.
        const double perGauss = toAxis(axis_, 1) - toAxis(axis_, 0);
        const double low = range_.xmin / perGauss, high = range_.xmax / perGauss;
        for (const GTick& t : gScaleTicks(low, high, *axis_.frequencyGHz))
            gAxis_->append(QString::fromStdString(t.text), t.field * perGauss);
    }
    layoutPlotAreas(std::max(widestText(intensity, labels), widestText(residual, labels)));

    // The series last, once the axes hold their ranges: each change of either makes the charts
    // lay out every point again. Only the points that the plot's pixel columns need are handed
    // over, which draws the same lines.
    const int columns = std::max(1, static_cast<int>(main_->plotArea().width()));
    auto show = [&](QLineSeries* series, const Curve* curve) {
        // A null curve empties its series, which clears what an earlier input had drawn there.
        series->replace(curve ? pointsOf(decimated(*curve, range_.xmin, range_.xmax, columns)) : QList<QPointF>{});
    };
    show(calculatedSeries_, &curves_.calculated);
    show(observedSeries_, curves_.observed ? &*curves_.observed : nullptr);
    show(residualSeries_, curves_.residual ? &*curves_.residual : nullptr);
    // The series list is empty while the components are switched off, so both counts bound the
    // loop.
    for (std::size_t k = 0; k < componentSeries_.size() && k < curves_.components.size(); ++k)
        show(componentSeries_[k], &curves_.components[k]);
}

void AnalysisPlot::layoutPlotAreas(int widestText)
{
    // The margins hold the widest tick texts and the titles in the axes' own fonts, so that
    // nothing there is cut short; both plots share the left one, so their field axes line up.
    const QFontMetrics labels(intensityAxis_->labelsFont()), titles(intensityAxis_->titleFont());
    // The widest number, the title turned on its side at one line's height, and spare room on both
    // sides.
    const int left = widestText + titles.height() + 2 * kSpare;
    const int texts = labels.height() + kSpare;
    const int top = gAxis_->isVisible() ? texts + titles.height() + kSpare : kSpare;
    // Asks whether the strip is meant to be shown inside this widget. Plain visibility would be
    // false for as long as the window itself is hidden.
    const bool strip = residualView_->isVisibleTo(this);
    // With a strip the main chart needs room only for its tick texts, as the field title is under
    // the strip.
    const int bottom = strip ? texts : texts + titles.height() + kSpare;
    const QSizeF upper = mainView_->size(), lower = residualView_->size();
    // Keeps the area at 10 pixels or more: a view 60 wide with a left margin of 50 would come to
    // -14.
    main_->setPlotArea(QRectF(left, top, std::max(10.0, upper.width() - left - kRightMargin),
                              std::max(10.0, upper.height() - top - bottom)));
    residual_->setPlotArea(QRectF(left, kStripTop, std::max(10.0, lower.width() - left - kRightMargin),
                                  std::max(10.0, lower.height() - kStripTop - texts - titles.height() - kSpare)));
    // After the plot areas, since the legend is placed from the main one's corner.
    showLegend();
}

void AnalysisPlot::showLegend()
{
    std::vector<CurveLegend::Entry> entries{{kCalculatedColour, calculatedSeries_->name()}};
    if (curves_.observed)
        entries.push_back({kObservedColour, observedSeries_->name()});
    for (QLineSeries* s : componentSeries_)
        entries.push_back({s->pen().color(), s->name()});
    // Taken before the entries are moved away below. A single curve needs no legend.
    const bool shown = entries.size() > 1;
    legend_->setEntries(std::move(entries));
    legend_->setVisible(shown);
    if (!shown)
        return;
    const QRectF area = main_->plotArea();
    // From chart to scene to viewport coordinates, because the legend is a child of the viewport.
    // It then sits 6 pixels in from the plot's top right corner.
    const QPoint corner = mainView_->mapFromScene(main_->mapToScene(QPointF(area.right(), area.top()))) + QPoint(-6, 6);
    // No layout manages the legend, so it is sized by hand, and before the move, which uses its
    // width to align the right edge.
    legend_->resize(legend_->sizeHint());
    legend_->move(corner.x() - legend_->width(), corner.y());
}

// A small box of line samples and names, drawn over the plot. showLegend gives it its entries,
// then its size and place.
CurveLegend::CurveLegend(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("analysisLegend"));
    // The plot's gestures go on under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CurveLegend::setEntries(std::vector<Entry> entries)
{
    entries_ = std::move(entries);
    updateGeometry();
    update();
}

QSize CurveLegend::sizeHint() const
{
    const QFontMetrics fm(font());
    int widest = 0;
    for (const Entry& e : entries_)
        widest = std::max(widest, fm.horizontalAdvance(e.name));
    // With lines of 15 pixels and two entries the box is 45 wider than the longest name and 37
    // high. paintEvent starts names at two and a half lines and leaves a quarter line above, so
    // the two must change together.
    return {widest + 3 * fm.height(), static_cast<int>(entries_.size()) * fm.height() + fm.height() / 2};
}

void CurveLegend::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QColor(160, 160, 160));
    // A one-pixel outline reaches one pixel past the rectangle it is given, so right and bottom
    // are pulled in to stay visible.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    const QFontMetrics fm(font());
    const int line = fm.height();
    for (std::size_t k = 0; k < entries_.size(); ++k) {
        // Each row is one line high. The sample runs from half a line to two lines, level with the
        // row's middle.
        const int top = line / 4 + static_cast<int>(k) * line;
        painter.setPen(QPen(entries_[k].colour, 2));
        painter.drawLine(line / 2, top + line / 2, line * 2, top + line / 2);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(line * 5 / 2, top + fm.ascent(), entries_[k].name);
    }
}

// Gives the field and intensity under a viewport point, or nothing outside the plot area. The
// calculated series only tells the chart which pair of axes to use.
std::optional<QPointF> AnalysisPlot::valueAt(QPoint viewportPoint) const
{
    const QPointF inChart = main_->mapFromScene(mainView_->mapToScene(viewportPoint));
    if (!main_->plotArea().contains(inChart))
        return std::nullopt;
    return main_->mapToValue(inChart, calculatedSeries_);
}

// crossX_ is the horizontal line at the value's height and crossY_ the vertical one at its field.
// The signal also goes out without a value, which is how the readout gets cleared.
void AnalysisPlot::moveCrossHair(std::optional<QPointF> value)
{
    crossX_->setVisible(value.has_value());
    crossY_->setVisible(value.has_value());
    if (value) {
        const QRectF area = main_->plotArea();
        const QPointF at = main_->mapToPosition(*value, calculatedSeries_);
        crossX_->setLine(area.left(), at.y(), area.right(), at.y());
        crossY_->setLine(at.x(), area.top(), at.x(), area.bottom());
    }
    emit pointed(value);
}

bool AnalysisPlot::eventFilter(QObject* watched, QEvent* event)
{
    // Either chart laid out afresh, also when the strip comes or goes and the main one takes
    // its room.
    if ((watched == mainView_ || watched == residualView_) && event->type() == QEvent::Resize) {
        // Tick counts, margins and pixel columns all depend on the size. Returning false lets the
        // view handle its resize as well.
        applyRange();
        return false;
    }
    if (watched != mainView_->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint p = e->position().toPoint();
        const auto value = valueAt(p);
        // A press outside the plot is swallowed and starts nothing, so the moves that follow only
        // drive the cross hair.
        if (!value)
            return true;
        if (e->button() == Qt::MiddleButton ||
            (e->button() == Qt::LeftButton && e->modifiers().testFlag(Qt::ShiftModifier))) {
            // Keeps the value under the pointer at the press, not the pixel.
            panFrom_ = value;
        } else if (e->button() == Qt::LeftButton) {
            selecting_ = true;
            // Kept in pixels, because the size test on release and the band both work in them.
            pressPoint_ = p;
            rubberBand_->setGeometry(QRect(p, QSize()));
            rubberBand_->show();
        }
        return true;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint p = e->position().toPoint();
        if (selecting_)
            rubberBand_->setGeometry(QRect(pressPoint_, p).normalized());
        if (panFrom_) {
            // Mapped without valueAt's bounds, so that a pan goes on when the pointer leaves the
            // plot.
            const QPointF now = main_->mapToValue(main_->mapFromScene(mainView_->mapToScene(p)), calculatedSeries_);
            // Grabbed at 3300 with the pointer now over 3310, the shift is -10. This should bring
            // 3300 back under the pointer, which is why panFrom_ stays as it was for the next
            // move.
            setRange(panned(range_, panFrom_->x() - now.x(), panFrom_->y() - now.y()));
        }
        // After the pan, so that the cross hair and the readout use the range now shown.
        moveCrossHair(valueAt(p));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint p = e->position().toPoint();
        if (selecting_) {
            selecting_ = false;
            rubberBand_->hide();
            const QRect r = QRect(pressPoint_, p).normalized();
            // A click, or a drag of a few pixels, is no rectangle.
            if (r.width() > 4 && r.height() > 4) {
                // Corners outside the plot are mapped too, so a drag that ends beyond the edge
                // selects past the present range.
                auto corner = [&](QPoint q) {
                    return main_->mapToValue(main_->mapFromScene(mainView_->mapToScene(q)), calculatedSeries_);
                };
                const QPointF a = corner(pressPoint_), b = corner(p);
                // The drag may have gone in either direction, so the corners are passed unsorted.
                // setRange refuses a result without width or height.
                setRange(rectangleOf(a.x(), a.y(), b.x(), b.y()));
            }
        }
        // The release of whichever button ends a pan.
        panFrom_.reset();
        return true;
    }
    case QEvent::Wheel: {
        auto* e = static_cast<QWheelEvent*>(event);
        const auto value = valueAt(e->position().toPoint());
        // A wheel notch is 120 units, and smaller turns divide to 0 and do nothing. The factor is
        // 0.8 to the number of notches: 0.64 for two forward, 1.25 for one back.
        const int notches = e->angleDelta().y() / 120;
        if (value && notches != 0)
            setRange(zoomedAbout(range_, value->x(), value->y(), std::pow(0.8, notches)));
        return true;
    }
    case QEvent::Leave:
        // Hides the cross hair and clears the readout; the viewport still gets the event.
        moveCrossHair(std::nullopt);
        return false;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

// A window of its own even when it has a parent. The dialogs are kept by reference and must
// outlive the view.
AnalysisView::AnalysisView(UserDialogs& dialogs, QWidget* parent) : QWidget(parent, Qt::Window), dialogs_(dialogs)
{
    setObjectName(QStringLiteral("analysisView"));
    setWindowTitle(QStringLiteral("Analysis View"));
    setFont(velmoraFont(12));
    setFocusPolicy(Qt::StrongFocus);
    resize(900, 620);

    unitBox_ = new QComboBox(this);
    unitBox_->setObjectName(QStringLiteral("fieldUnitBox"));
    // fieldUnit() and setFieldUnit() go by position, 0 for gauss and 1 for millitesla, so the
    // order here must stay. Filling the box before its signal is connected keeps this from causing
    // a rebuild.
    unitBox_->addItems({QStringLiteral("G"), QStringLiteral("mT")});
    componentsBox_ = new QCheckBox(QStringLiteral("Species components"), this);
    componentsBox_->setObjectName(QStringLiteral("componentsBox"));
    componentsBox_->setEnabled(false);
    auto* copyDataButton = new QPushButton(QStringLiteral("Copy data"), this);
    copyDataButton->setObjectName(QStringLiteral("copyDataButton"));
    auto* exportButton = new QPushButton(QStringLiteral("Export\u2026"), this);
    exportButton->setObjectName(QStringLiteral("exportButton"));
    auto* resetButton = new QPushButton(QStringLiteral("Whole spectrum"), this);
    resetButton->setObjectName(QStringLiteral("resetZoomButton"));
    // The controls never take the focus, so that key presses stay with the window's keyPressEvent.
    for (QWidget* w :
         std::initializer_list<QWidget*>{unitBox_, componentsBox_, copyDataButton, exportButton, resetButton})
        w->setFocusPolicy(Qt::NoFocus);

    plot_ = new AnalysisPlot(this);
    readout_ = new QLabel(this);
    readout_->setObjectName(QStringLiteral("readoutLabel"));

    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("Field unit"), this));
    bar->addWidget(unitBox_);
    bar->addWidget(componentsBox_);
    bar->addStretch();
    bar->addWidget(resetButton);
    bar->addWidget(copyDataButton);
    bar->addWidget(exportButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(plot_, 1);
    layout->addWidget(readout_);

    // The zoomed range is in the old unit and would be wrong in the new one, so it is dropped. The
    // signal follows once the plot shows the new unit.
    connect(unitBox_, &QComboBox::currentIndexChanged, this, [this] {
        rebuild(false);
        emit fieldUnitChanged(fieldUnit());
    });
    // Switching the components leaves the unit alone, so the zoom is kept.
    connect(componentsBox_, &QCheckBox::toggled, this, [this] { rebuild(true); });
    connect(copyDataButton, &QPushButton::clicked, this, &AnalysisView::copyData);
    connect(exportButton, &QPushButton::clicked, this, &AnalysisView::exportPicture);
    connect(resetButton, &QPushButton::clicked, plot_, &AnalysisPlot::resetRange);
    connect(plot_, &AnalysisPlot::pointed, this, &AnalysisView::showReadout);
}

FieldUnit AnalysisView::fieldUnit() const
{
    return unitBox_->currentIndex() == 1 ? FieldUnit::Millitesla : FieldUnit::Gauss;
}

void AnalysisView::setFieldUnit(FieldUnit unit)
{
    // The box signals only a real change: setting the unit already shown does nothing, another one
    // rebuilds the plot and emits fieldUnitChanged.
    unitBox_->setCurrentIndex(unit == FieldUnit::Millitesla ? 1 : 0);
}

PlotAxis AnalysisView::fieldAxis() const
{
    return fieldAxisOf(input_, fieldUnit());
}

void AnalysisView::refresh(AnalysisInput input)
{
    input_ = std::move(input);
    // The parts are offered only for several species. Disabling the box keeps its tick, so each
    // place that reads it tests both that it is enabled and that it is checked.
    componentsBox_->setEnabled(input_.components.size() > 1);
    // The zoom survives a new input, so that successive results can be compared over the same
    // part.
    rebuild(true);
}

void AnalysisView::rebuild(bool keepRange)
{
    const PlotAxis axis = fieldAxis();
    // The range computed here still comes from the old curves. What counts is the cleared zoom,
    // which makes setCurves take the full range of the new ones.
    if (!keepRange)
        plot_->resetRange();
    plot_->setCurves(analysisCurves(input_, axis), axis, componentsBox_->isEnabled() && componentsBox_->isChecked(),
                     input_.componentNames);
}

void AnalysisView::showReadout(std::optional<QPointF> value)
{
    if (!value) {
        readout_->clear();
        return;
    }
    const PlotAxis& axis = plot_->axis();
    const QString unit = axis.unit == FieldUnit::Millitesla ? QStringLiteral("mT") : QStringLiteral("G");
    QString text =
        QStringLiteral("Field %1 %2").arg(number(value->x(), axis.unit == FieldUnit::Millitesla ? 4 : 3), unit);
    if (axis.centreField && axis.frequencyGHz) {
        // fromAxis gives the field relative to the centre, so the centre is added for the absolute
        // field in gauss. At zero or below there is no g value to show, and that part is left out.
        const double gauss = fromAxis(axis, value->x()) + *axis.centreField;
        if (gauss > 0)
            text +=
                QStringLiteral("   g %1").arg(number(static_cast<double>(gFromField(gauss, *axis.frequencyGHz)), 5));
    }
    const AnalysisCurves& c = plot_->curves();
    // The curves are read at the pointer's field, whatever its height in the plot. A curve with no
    // value there is left out of the text.
    if (const auto calc = velmora::valueAt(c.calculated, value->x()))
        text += QStringLiteral("   calculated %1").arg(number(*calc, 2));
    if (c.observed)
        if (const auto obs = velmora::valueAt(*c.observed, value->x()))
            text += QStringLiteral("   observed %1").arg(number(*obs, 2));
    readout_->setText(text);
}

QString AnalysisView::shownData() const
{
    // Only the horizontal limits select the data; a vertical zoom does not drop points.
    const PlotRange r = plot_->range();
    return QString::fromStdString(curvesText(plot_->curves(), plot_->axis(), r.xmin, r.xmax));
}

void AnalysisView::copyData()
{
    QApplication::clipboard()->setText(shownData());
}

// Takes the plot's present range, so a zoomed view is copied and exported zoomed.
FigureContent AnalysisView::shownFigure() const
{
    FigureContent content;
    content.curves = plot_->curves();
    content.axis = plot_->axis();
    content.range = plot_->range();
    content.showComponents = componentsBox_->isEnabled() && componentsBox_->isChecked();
    content.componentNames = input_.componentNames;
    return content;
}

QImage AnalysisView::picture(QSize size) const
{
    // At the screen's own resolution the point sizes of the texts come out as they would on this
    // screen.
    return figureImage(size, logicalDpiY(), shownFigure());
}

void AnalysisView::copyPicture()
{
    QApplication::clipboard()->setImage(picture(plot_->size()));
}

// Asks for everything before it writes: name, format, size, then leave to replace. A cancelled
// step ends the export with the target untouched.
void AnalysisView::exportPicture()
{
    const QString chosen = dialogs_.getSaveFileName(this, QString(), QStringLiteral("analysis.png"));
    if (chosen.isEmpty())
        return;
    const std::optional<FigureFormat> format = figureFormatFor(chosen);
    if (!format) {
        dialogs_.showMessage(this, QStringLiteral("The analysis view is exported as PNG, SVG or PDF: choose a file "
                                                  "name ending in \".png\", \".svg\" or \".pdf\" instead of \"%1\".")
                                       .arg(QFileInfo(chosen).fileName()));
        return;
    }
    const std::optional<FigureSize> size = dialogs_.getFigureSize(this, figureSize_, format == FigureFormat::Png);
    if (!size)
        return;
    // Remembered as the next dialog's starting value, even when the export is given up after this.
    figureSize_ = *size;
    if (QFileInfo::exists(chosen) && !dialogs_.confirmReplace(this, chosen))
        return;
    // The whole file is made in memory first, so a failed encoding cannot harm a file that already
    // exists.
    const EncodedFigure figure = encodeFigure(*format, *size, shownFigure());
    if (!figure.error.isEmpty()) {
        dialogs_.showMessage(this, figure.error);
        return;
    }
    // The path is passed on as bytes in the system's file name encoding, and made absolute so that
    // it does not depend on the working directory.
    const std::string path = QFile::encodeName(QFileInfo(chosen).absoluteFilePath()).toStdString();
    if (const auto error = saveFileAtomically(
            std::filesystem::path(path),
            std::string_view(figure.bytes.constData(), static_cast<std::size_t>(figure.bytes.size()))))
        dialogs_.showMessage(this, QString::fromStdString(*error));
}

void AnalysisView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Home) {
        plot_->resetRange();
        return;
    }
    // The platform's copy shortcut copies the picture; the numbers have their own button. Keys not
    // handled here go on to the base class.
    if (event->matches(QKeySequence::Copy)) {
        copyPicture();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace velmora
