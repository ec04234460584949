#pragma once
// The analysis view (View > Analysis View, F6): the calculated spectrum (blue), the observed one
// as the overlay aligns it (red), the residual observed - calculated in its own strip (grey, only
// under an observed spectrum) and, when there are several species, each one's weighted part
// (toggled, each in its own colour, named in the legend); field axis in G or mT, absolute with a
// g scale along the top when the centre field is known. Zoom by a dragged rectangle or the
// wheel, pan with the middle button or Shift-drag, Home resets; a cross-hair read-out; export of
// what is shown as a figure for print (PNG, SVG, PDF) at a size in millimetres or inches, Ctrl+C
// copies the picture and "Copy data" the shown curves as text. It follows every Calculate of the
// main window and never changes anything there.

#include "display/analysisdata.h"
#include "display/analysisfigure.h"
#include "export/figuresize.h"

#include <QColor>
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
class QRubberBand;
class QValueAxis;
class QCategoryAxis;

namespace velmora {

class UserDialogs;

// The legend over the main chart: a line in each curve's colour and its name.
class CurveLegend : public QWidget {
public:
    struct Entry {
        QColor colour;
        QString name;
    };
    explicit CurveLegend(QWidget* parent = nullptr);
    void setEntries(std::vector<Entry> entries);
    const std::vector<Entry>& entries() const { return entries_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<Entry> entries_;
};

// The two charts, main and residual strip, sharing the field range.
class AnalysisPlot : public QWidget {
    Q_OBJECT
public:
    explicit AnalysisPlot(QWidget* parent = nullptr);

    // `componentNames` name the species' parts, which are drawn only `showComponents`.
    void setCurves(const AnalysisCurves& curves, const PlotAxis& axis, bool showComponents,
                   const std::vector<std::string>& componentNames = {});
    const AnalysisCurves& curves() const { return curves_; }
    const PlotAxis& axis() const { return axis_; }
    PlotRange range() const { return range_; }
    void setRange(const PlotRange& range);
    // Back to the whole data.
    void resetRange();
    bool zoomed() const { return zoomed_; }

    // A point of the main chart's viewport in data units; absent outside the plot area.
    std::optional<QPointF> valueAt(QPoint viewportPoint) const;
    QChartView* mainView() const { return mainView_; }
    QChartView* residualView() const { return residualView_; }
    // The legend, shown when the main chart draws more than one curve.
    CurveLegend* legend() const { return legend_; }

signals:
    // The pointer is over the plot at (field, intensity), or has left it.
    void pointed(std::optional<QPointF> value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyRange();
    // Places both plot areas, the left margin holding texts `widestText` pixels wide.
    void layoutPlotAreas(int widestText);
    void showLegend();
    void moveCrossHair(std::optional<QPointF> value);

    AnalysisCurves curves_;
    PlotAxis axis_;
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
    CurveLegend* legend_ = nullptr;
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
    // The field axis' unit; a change is shown at once and reported by fieldUnitChanged.
    FieldUnit fieldUnit() const;
    void setFieldUnit(FieldUnit unit);

    // The shown curves as text, as "Copy data" copies them.
    QString shownData() const;
    // What is shown as a figure: the shown range and unit, the species' parts when shown.
    FigureContent shownFigure() const;
    // The figure of what is shown, `size` pixels at the screen's resolution.
    QImage picture(QSize size) const;

signals:
    void fieldUnitChanged(velmora::FieldUnit unit);

public slots:
    void copyData();
    void copyPicture();
    // Asks for a file (.png, .svg or .pdf) and a size in millimetres or inches (and a PNG's
    // resolution), and writes what is shown as a figure.
    void exportPicture();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuild(bool keepRange);
    PlotAxis fieldAxis() const;
    void showReadout(std::optional<QPointF> value);

    UserDialogs& dialogs_;
    AnalysisInput input_;
    AnalysisPlot* plot_ = nullptr;
    QComboBox* unitBox_ = nullptr;
    QCheckBox* componentsBox_ = nullptr;
    QLabel* readout_ = nullptr;
    FigureSize figureSize_;  // the size last chosen for an export
};

}  // namespace velmora
