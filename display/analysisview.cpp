#include "display/analysisview.h"

#include "dialogs/userdialogs.h"
#include "display/axisticks.h"
#include "display/uifont.h"
#include "engine/numtext.h"
#include "engine/resonance.h"
#include "export/safefile.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QRubberBand>
#include <QSvgGenerator>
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

const QColor kCalculatedColour(0, 0, 255);
const QColor kObservedColour(255, 0, 0);
const QColor kResidualColour(128, 128, 128);

// Fixed margins around both plot areas, so that their field axes line up.
constexpr int kLeftMargin = 78;
constexpr int kRightMargin = 24;
constexpr int kTopMargin = 44;     // room for the g scale
constexpr int kBottomMargin = 26;  // tick texts of the main chart
constexpr int kStripBottom = 52;   // tick texts and the axis title under the strip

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
    pen.setCosmetic(true);
    s->setPen(pen);
    chart->addSeries(s);
    return s;
}

QChart* plainChart()
{
    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setBackgroundRoundness(0);
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->setBackgroundBrush(Qt::white);
    return chart;
}

// Ticks on round numbers, as many as the axis has room for. Every change makes the chart lay
// out its labels again, so only what differs is set.
void placeTicks(QValueAxis* axis, double low, double high)
{
    if (axis->min() != low || axis->max() != high)
        axis->setRange(low, high);
    const AxisTicks ticks = niceTicks(low, high);
    if (ticks.values.empty())
        return;
    if (axis->tickType() != QValueAxis::TicksDynamic)
        axis->setTickType(QValueAxis::TicksDynamic);
    if (axis->tickAnchor() != ticks.values.front())
        axis->setTickAnchor(ticks.values.front());
    if (axis->tickInterval() != ticks.step)
        axis->setTickInterval(ticks.step);
    const QString format = QStringLiteral("%.%1f").arg(ticks.decimals);
    if (axis->labelFormat() != format)
        axis->setLabelFormat(format);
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
    gAxis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    gAxis_->setTitleText(QStringLiteral("g"));
    gAxis_->setGridLineVisible(false);
    main_->addAxis(fieldAxis_, Qt::AlignBottom);
    main_->addAxis(intensityAxis_, Qt::AlignLeft);
    main_->addAxis(gAxis_, Qt::AlignTop);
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
    calculatedSeries_->setName(QStringLiteral("calculated"));
    observedSeries_->setName(QStringLiteral("observed"));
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
        v->setFocusPolicy(Qt::NoFocus);
        v->setFrameShape(QFrame::NoFrame);
    }
    // The curves change at every Calculate: a scene index would be rebuilt each time for nothing.
    for (QChartView* v : {mainView_, residualView_})
        v->scene()->setItemIndexMethod(QGraphicsScene::NoIndex);
    mainView_->viewport()->installEventFilter(this);
    mainView_->viewport()->setMouseTracking(true);
    mainView_->setDragMode(QGraphicsView::NoDrag);

    QPen crossPen(QColor(90, 90, 90));
    crossPen.setStyle(Qt::DashLine);
    crossPen.setCosmetic(true);
    crossX_ = new QGraphicsLineItem(main_);
    crossY_ = new QGraphicsLineItem(main_);
    for (QGraphicsLineItem* l : {crossX_, crossY_}) {
        l->setPen(crossPen);
        l->setZValue(100);
        l->hide();
    }
    rubberBand_ = new QRubberBand(QRubberBand::Rectangle, mainView_->viewport());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(mainView_, 3);
    layout->addWidget(residualView_, 1);
}

void AnalysisPlot::setCurves(const AnalysisCurves& curves, const FieldAxis& axis, bool showComponents)
{
    curves_ = curves;
    axis_ = axis;
    for (QLineSeries* s : componentSeries_) {
        main_->removeSeries(s);
        delete s;
    }
    componentSeries_.clear();
    if (showComponents)
        for (std::size_t k = 0; k < curves.components.size(); ++k) {
            QLineSeries* s = lineSeries(main_, QColor(0, 140, 0), 0.6);
            s->attachAxis(fieldAxis_);
            s->attachAxis(intensityAxis_);
            componentSeries_.push_back(s);
        }
    const QString title = QString::fromStdString(axisTitle(axis));
    if (residualFieldAxis_->titleText() != title)
        residualFieldAxis_->setTitleText(title);
    gAxis_->setVisible(axis.centreField && axis.frequencyGHz);
    if (!zoomed_)
        range_ = fullRange(curves_);
    applyRange();
}

void AnalysisPlot::setRange(const PlotRange& range)
{
    if (!(range.xmax > range.xmin) || !(range.ymax > range.ymin))
        return;
    range_ = range;
    zoomed_ = true;
    applyRange();
}

void AnalysisPlot::resetRange()
{
    zoomed_ = false;
    range_ = fullRange(curves_);
    applyRange();
}

void AnalysisPlot::applyRange()
{
    placeTicks(fieldAxis_, range_.xmin, range_.xmax);
    placeTicks(intensityAxis_, range_.ymin, range_.ymax);
    placeTicks(residualFieldAxis_, range_.xmin, range_.xmax);
    const PlotRange strip = residualRange(curves_, range_);
    placeTicks(residualAxis_, strip.ymin, strip.ymax);
    zeroSeries_->replace(QList<QPointF>{{range_.xmin, 0}, {range_.xmax, 0}});

    if (axis_.centreField && axis_.frequencyGHz) {
        for (const QString& label : gAxis_->categoriesLabels())
            gAxis_->remove(label);
        gAxis_->setRange(range_.xmin, range_.xmax);
        gAxis_->setStartValue(range_.xmin);
        const double perGauss = toAxis(axis_, 1) - toAxis(axis_, 0);
        const double low = range_.xmin / perGauss, high = range_.xmax / perGauss;
        for (const GTick& t : gScaleTicks(low, high, *axis_.frequencyGHz))
            gAxis_->append(QString::fromStdString(t.text), t.field * perGauss);
    }
    layoutPlotAreas();

    // The series last, once the axes hold their ranges: each change of either makes the charts
    // lay out every point again. Only the points that the plot's pixel columns need are handed
    // over, which draws the same lines.
    const int columns = std::max(1, static_cast<int>(main_->plotArea().width()));
    auto show = [&](QLineSeries* series, const Curve* curve) {
        series->replace(curve ? pointsOf(decimated(*curve, range_.xmin, range_.xmax, columns)) : QList<QPointF>{});
    };
    show(calculatedSeries_, &curves_.calculated);
    show(observedSeries_, curves_.observed ? &*curves_.observed : nullptr);
    show(residualSeries_, curves_.residual ? &*curves_.residual : nullptr);
    for (std::size_t k = 0; k < componentSeries_.size() && k < curves_.components.size(); ++k)
        show(componentSeries_[k], &curves_.components[k]);
}

void AnalysisPlot::layoutPlotAreas()
{
    const QSizeF top = mainView_->size(), bottom = residualView_->size();
    main_->setPlotArea(QRectF(kLeftMargin, kTopMargin, std::max(10.0, top.width() - kLeftMargin - kRightMargin),
                              std::max(10.0, top.height() - kTopMargin - kBottomMargin)));
    residual_->setPlotArea(QRectF(kLeftMargin, 6, std::max(10.0, bottom.width() - kLeftMargin - kRightMargin),
                                  std::max(10.0, bottom.height() - 6 - kStripBottom)));
}

void AnalysisPlot::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyRange();
}

std::optional<QPointF> AnalysisPlot::valueAt(QPoint viewportPoint) const
{
    const QPointF inChart = main_->mapFromScene(mainView_->mapToScene(viewportPoint));
    if (!main_->plotArea().contains(inChart))
        return std::nullopt;
    return main_->mapToValue(inChart, calculatedSeries_);
}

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
    if (watched != mainView_->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint p = e->position().toPoint();
        const auto value = valueAt(p);
        if (!value)
            return true;
        if (e->button() == Qt::MiddleButton || (e->button() == Qt::LeftButton && e->modifiers().testFlag(Qt::ShiftModifier))) {
            panFrom_ = value;
        } else if (e->button() == Qt::LeftButton) {
            selecting_ = true;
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
            const QPointF now = main_->mapToValue(main_->mapFromScene(mainView_->mapToScene(p)), calculatedSeries_);
            setRange(panned(range_, panFrom_->x() - now.x(), panFrom_->y() - now.y()));
        }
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
                auto corner = [&](QPoint q) {
                    return main_->mapToValue(main_->mapFromScene(mainView_->mapToScene(q)), calculatedSeries_);
                };
                const QPointF a = corner(pressPoint_), b = corner(p);
                setRange(rectangleOf(a.x(), a.y(), b.x(), b.y()));
            }
        }
        panFrom_.reset();
        return true;
    }
    case QEvent::Wheel: {
        auto* e = static_cast<QWheelEvent*>(event);
        const auto value = valueAt(e->position().toPoint());
        const int notches = e->angleDelta().y() / 120;
        if (value && notches != 0)
            setRange(zoomedAbout(range_, value->x(), value->y(), std::pow(0.8, notches)));
        return true;
    }
    case QEvent::Leave:
        moveCrossHair(std::nullopt);
        return false;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

AnalysisView::AnalysisView(UserDialogs& dialogs, QWidget* parent) : QWidget(parent, Qt::Window), dialogs_(dialogs)
{
    setObjectName(QStringLiteral("analysisView"));
    setWindowTitle(QStringLiteral("Analysis View"));
    setFont(velmoraFont(12));
    setFocusPolicy(Qt::StrongFocus);
    resize(900, 620);

    unitBox_ = new QComboBox(this);
    unitBox_->setObjectName(QStringLiteral("fieldUnitBox"));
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
    for (QWidget* w : std::initializer_list<QWidget*>{unitBox_, componentsBox_, copyDataButton, exportButton,
                                                      resetButton})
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

    connect(unitBox_, &QComboBox::currentIndexChanged, this, [this] { rebuild(false); });
    connect(componentsBox_, &QCheckBox::toggled, this, [this] { rebuild(true); });
    connect(copyDataButton, &QPushButton::clicked, this, &AnalysisView::copyData);
    connect(exportButton, &QPushButton::clicked, this, &AnalysisView::exportPicture);
    connect(resetButton, &QPushButton::clicked, plot_, &AnalysisPlot::resetRange);
    connect(plot_, &AnalysisPlot::pointed, this, &AnalysisView::showReadout);
}

FieldAxis AnalysisView::fieldAxis() const
{
    FieldAxis axis;
    axis.unit = unitBox_->currentIndex() == 1 ? FieldUnit::Millitesla : FieldUnit::Gauss;
    axis.centreField = input_.centreField;
    axis.frequencyGHz = input_.frequencyGHz;
    return axis;
}

void AnalysisView::refresh(AnalysisInput input)
{
    input_ = std::move(input);
    componentsBox_->setEnabled(input_.components.size() > 1);
    rebuild(true);
}

void AnalysisView::rebuild(bool keepRange)
{
    const FieldAxis axis = fieldAxis();
    const AnalysisCurves curves =
        analysisCurves(input_.spectrum, input_.observed ? &*input_.observed : nullptr, input_.overlay, axis,
                       input_.components.size() > 1 ? input_.components : std::vector<std::vector<double>>{});
    if (!keepRange)
        plot_->resetRange();
    plot_->setCurves(curves, axis, componentsBox_->isEnabled() && componentsBox_->isChecked());
}

void AnalysisView::showReadout(std::optional<QPointF> value)
{
    if (!value) {
        readout_->clear();
        return;
    }
    const FieldAxis& axis = plot_->axis();
    const QString unit = axis.unit == FieldUnit::Millitesla ? QStringLiteral("mT") : QStringLiteral("G");
    QString text = QStringLiteral("Field %1 %2").arg(number(value->x(), axis.unit == FieldUnit::Millitesla ? 4 : 3), unit);
    if (axis.centreField && axis.frequencyGHz) {
        const double gauss = fromAxis(axis, value->x()) + *axis.centreField;
        if (gauss > 0)
            text += QStringLiteral("   g %1").arg(number(static_cast<double>(gFromField(gauss, *axis.frequencyGHz)), 5));
    }
    const AnalysisCurves& c = plot_->curves();
    if (const auto calc = velmora::valueAt(c.calculated, value->x()))
        text += QStringLiteral("   calculated %1").arg(number(*calc, 2));
    if (c.observed)
        if (const auto obs = velmora::valueAt(*c.observed, value->x()))
            text += QStringLiteral("   observed %1").arg(number(*obs, 2));
    readout_->setText(text);
}

QString AnalysisView::shownData() const
{
    const PlotRange r = plot_->range();
    return QString::fromStdString(curvesText(plot_->curves(), plot_->axis(), r.xmin, r.xmax));
}

void AnalysisView::copyData()
{
    QApplication::clipboard()->setText(shownData());
}

void AnalysisView::paintShown(QPainter& painter, QSize size) const
{
    // A copy of the plot at the size asked for, so that the axes are laid out for it.
    AnalysisPlot copy;
    copy.setAttribute(Qt::WA_DontShowOnScreen);
    copy.setFont(font());
    copy.resize(size);
    copy.show();
    copy.setCurves(plot_->curves(), plot_->axis(), componentsBox_->isEnabled() && componentsBox_->isChecked());
    if (plot_->zoomed())
        copy.setRange(plot_->range());
    copy.render(&painter);
}

QImage AnalysisView::picture(QSize size) const
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintShown(painter, size);
    return image;
}

void AnalysisView::copyPicture()
{
    QApplication::clipboard()->setImage(picture(plot_->size()));
}

void AnalysisView::exportPicture()
{
    const QString chosen = dialogs_.getSaveFileName(this, QString(), QStringLiteral("analysis.png"));
    if (chosen.isEmpty())
        return;
    const QString suffix = QFileInfo(chosen).suffix().toLower();
    if (suffix != QLatin1String("png") && suffix != QLatin1String("svg") && suffix != QLatin1String("pdf")) {
        dialogs_.showMessage(this, QStringLiteral("The analysis view is exported as PNG, SVG or PDF: choose a file "
                                                  "name ending in \".png\", \".svg\" or \".pdf\" instead of \"%1\".")
                                       .arg(QFileInfo(chosen).fileName()));
        return;
    }
    const std::optional<QSize> size = dialogs_.getPictureSize(this, plot_->size(), 100, 10000);
    if (!size)
        return;
    QByteArray bytes;
    if (suffix == QLatin1String("png")) {
        const QImage image = picture(*size);
        if (image.isNull()) {
            dialogs_.showMessage(this, QStringLiteral("There is not enough memory for a picture of this size."));
            return;
        }
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    } else if (suffix == QLatin1String("svg")) {
        QBuffer buffer(&bytes);
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(*size);
        svg.setViewBox(QRect(QPoint(0, 0), *size));
        svg.setTitle(windowTitle());
        QPainter painter(&svg);
        paintShown(painter, *size);
    } else {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter pdf(&buffer);
        pdf.setResolution(72);
        pdf.setPageSize(QPageSize(QSizeF(*size), QPageSize::Point));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&pdf);
        paintShown(painter, *size);
    }
    const std::string path = QFileInfo(chosen).absoluteFilePath().toStdString();
    if (const auto error = saveFileAtomically(std::filesystem::path(path),
                                              std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))))
        dialogs_.showMessage(this, QString::fromStdString(*error));
}

void AnalysisView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Home) {
        plot_->resetRange();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        copyPicture();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace velmora
