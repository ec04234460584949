#pragma once
// The analysis view (View > Analysis View, F6): the calculated spectrum (blue), the observed one
// as the overlay aligns it (red), the residual observed - calculated in its own strip (grey)
// and, when there are several species, each one's weighted part (thin, toggled); field axis in
// G or mT, absolute with a g scale along the top when the centre field is known. Zoom by a
// dragged rectangle or the wheel, pan with the middle button or Shift-drag, Home resets; a
// cross-hair read-out; export of what is shown (PNG, SVG, PDF) at a chosen size, Ctrl+C copies
// the picture and "Copy data" the shown curves as text. It follows every Calculate of the main
// window and never changes anything there.

#include "display/analysisdata.h"

#include <QWidget>

#include <optional>
#include <vector>

class QChart;
class QChartView;
class QCheckBox;
class QComboBox;
class QGraphicsLineItem;
class QLabel;
class QLineSeries;
class QPainter;
class QRubberBand;
class QValueAxis;
class QCategoryAxis;

namespace velmora {

class UserDialogs;

// What one refresh shows.
struct AnalysisInput {
    Spectrum spectrum;
    std::optional<ObservedSpectrum> observed;  // present when the overlay is shown
    Overlay overlay;
    std::optional<double> centreField;   // gauss, when the microwave frequency is known
    std::optional<double> frequencyGHz;
    std::vector<std::vector<double>> components;  // each species' weighted part, on the grid
};

// The two charts, main and residual strip, sharing the field range.
class AnalysisPlot : public QWidget {
    Q_OBJECT
public:
    explicit AnalysisPlot(QWidget* parent = nullptr);

    void setCurves(const AnalysisCurves& curves, const FieldAxis& axis, bool showComponents);
    const AnalysisCurves& curves() const { return curves_; }
    const FieldAxis& axis() const { return axis_; }
    PlotRange range() const { return range_; }
    void setRange(const PlotRange& range);
    // Back to the whole data.
    void resetRange();
    bool zoomed() const { return zoomed_; }

    // A point of the main chart's viewport in data units; absent outside the plot area.
    std::optional<QPointF> valueAt(QPoint viewportPoint) const;
    QChartView* mainView() const { return mainView_; }
    QChartView* residualView() const { return residualView_; }

signals:
    // The pointer is over the plot at (field, intensity), or has left it.
    void pointed(std::optional<QPointF> value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyRange();
    void layoutPlotAreas();
    void moveCrossHair(std::optional<QPointF> value);

    AnalysisCurves curves_;
    FieldAxis axis_;
    PlotRange range_;
    bool zoomed_ = false;

    QChart* main_ = nullptr;
    QChart* residual_ = nullptr;
    QChartView* mainView_ = nullptr;
    QChartView* residualView_ = nullptr;
    QLineSeries* calculatedSeries_ = nullptr;
    QLineSeries* observedSeries_ = nullptr;
    QLineSeries* residualSeries_ = nullptr;
    QLineSeries* zeroSeries_ = nullptr;
    std::vector<QLineSeries*> componentSeries_;
    QValueAxis* fieldAxis_ = nullptr;
    QValueAxis* intensityAxis_ = nullptr;
    QCategoryAxis* gAxis_ = nullptr;
    QValueAxis* residualFieldAxis_ = nullptr;
    QValueAxis* residualAxis_ = nullptr;
    QGraphicsLineItem* crossX_ = nullptr;
    QGraphicsLineItem* crossY_ = nullptr;

    // Mouse gestures on the main chart.
    QRubberBand* rubberBand_ = nullptr;
    QPoint pressPoint_;
    std::optional<QPointF> panFrom_;
    bool selecting_ = false;
};

class AnalysisView : public QWidget {
    Q_OBJECT
public:
    explicit AnalysisView(UserDialogs& dialogs, QWidget* parent = nullptr);

    // Shows a new calculation; a zoom the user made stays.
    void refresh(AnalysisInput input);
    AnalysisPlot* plot() const { return plot_; }

    // The shown curves as text, as "Copy data" copies them.
    QString shownData() const;
    // What is shown, drawn at `size` with its axes.
    QImage picture(QSize size) const;

public slots:
    void copyData();
    void copyPicture();
    // Asks for a file (.png, .svg or .pdf) and a size, and writes what is shown.
    void exportPicture();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuild(bool keepRange);
    FieldAxis fieldAxis() const;
    void showReadout(std::optional<QPointF> value);
    // Draws what is shown at `size` on a painter of that size.
    void paintShown(QPainter& painter, QSize size) const;

    UserDialogs& dialogs_;
    AnalysisInput input_;
    AnalysisPlot* plot_ = nullptr;
    QComboBox* unitBox_ = nullptr;
    QCheckBox* componentsBox_ = nullptr;
    QLabel* readout_ = nullptr;
};

}  // namespace velmora
