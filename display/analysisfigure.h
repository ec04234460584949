#pragma once
// The analysis view drawn as a figure for print: white, at a physical size, every text whole and
// sized in points from the font (nothing elided), the field axis title with its unit, the g
// scale along the top when the frequency is known, the residual strip only under an observed
// spectrum and a legend when more than one curve is drawn. PNG (with its resolution), SVG
// (text kept as text) and PDF (fonts embedded) are drawn by the one painting function.

#include "display/analysisdata.h"
#include "export/figuresize.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QString>

#include <optional>
#include <string>
#include <vector>

class QPainter;

namespace velmora {

enum class FigureFormat { Png, Svg, Pdf };

// The format named by the file's extension (".png", ".svg", ".pdf", any case); none otherwise.
std::optional<FigureFormat> figureFormatFor(const QString& path);

// What a figure shows: the curves over `range`, the species' parts named in the legend when
// `showComponents`.
struct FigureContent {
    AnalysisCurves curves;
    PlotAxis axis;
    PlotRange range;
    bool showComponents = false;
    std::vector<std::string> componentNames;  // each species' name; may be empty
};

// The whole input in `unit` over its whole range, with the species' parts when it has several.
FigureContent figureContent(const AnalysisInput& input, FieldUnit unit);

// Paints the figure over `page` (device units) on the painter's device. Sizes are in points
// (1/72 inch) of the device's own logical resolution, which must be the same across and down.
void paintFigure(QPainter& painter, const QRectF& page, const FigureContent& content);

// The figure as an image of `pixels` at `dpi` (recorded in the image).
QImage figureImage(QSize pixels, double dpi, const FigureContent& content);

struct EncodedFigure {
    QByteArray bytes;
    QString error;  // empty when the bytes are the file
};

// The file's content: a PNG of the size at its resolution, an SVG whose width and height are
// the size in millimetres, or a one-page PDF of that size. A size out of bounds gives an error.
EncodedFigure encodeFigure(FigureFormat format, const FigureSize& size, const FigureContent& content);

}  // namespace velmora
