/*
 * Draws one picture from a PictureInput that it only reads. paintPicture() does the drawing on
 * whatever painter it is given, and drawPicture() wraps it for an image. The frame, the calculated
 * curve and the observed curve share one PlotTransform, so they line up. Later curves cover
 * earlier ones.
 */
#include "display/spectrumpicture.h"

#include <QPainter>
#include <QPen>
#include <QPolygon>

#include <algorithm>

namespace velmora {

int usableCenter(const ObservedSpectrum& observed, int obsCenter)
{
    // The inner max keeps the clamp's bounds in order when nothing is stored; the result is then
    // 1, and the caller must still check that the point exists.
    return std::clamp(obsCenter, 1, std::max(1, observed.nobs()));
}

std::vector<CurvePoint> observedCurve(const ObservedSpectrum& observed, const Overlay& overlay)
{
    std::vector<CurvePoint> curve;
    const auto centre = observed.point(usableCenter(observed, overlay.obsCenter));
    if (!centre)
        return curve;
    // With the centre point at 3400 and fieldFine 2, the shift is 3402 and the centre lands at -2.
    const long double shift = static_cast<long double>(overlay.fieldFine) + centre->field;
    curve.reserve(static_cast<std::size_t>(observed.nobs()));
    for (int k = 1; k <= observed.nobs(); ++k) {
        const ObservedPoint p = *observed.point(k);
        const long double x = static_cast<long double>(p.field) - shift;
        // Scale 50, intensity 0.8 and offset 0.1 give 0.5.
        const long double y = static_cast<long double>(overlay.yScale) * p.intensity / 100 + overlay.yOffset;
        curve.push_back({static_cast<double>(x), static_cast<double>(y)});
    }
    return curve;
}

bool observedShown(const ObservedSpectrum& observed, int obsDisp)
{
    return observed.nobs() > 1 && obsDisp == 1;
}

bool observedShown(const PictureInput& input)
{
    return input.observed != nullptr && observedShown(*input.observed, input.obsDisp);
}

namespace {

QPen linePen(const QColor& colour)
{
    QPen pen(colour);
    pen.setWidth(1);
    // A cosmetic pen keeps its width when the painter is scaled.
    pen.setCosmetic(true);
    return pen;
}

}  // namespace

void paintPicture(QPainter& painter, QSize size, const PictureInput& input)
{
    if (size.isEmpty())
        return;
    // White goes down before the checks, so a refused window or an empty spectrum still leaves a
    // blank picture.
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    const PlotWindow& w = input.window;
    if (!w.valid() || input.spectrum == nullptr || input.spectrum->empty())
        return;

    // The window's bounds map to the box edges: for 300 x 200 the rectangle below ends at (299,
    // 199), because QRect's second corner is inclusive.
    const PlotTransform t(w, size.width(), size.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);

    // Background: the rectangle from (fx(gxmin), fy(gymin)) to (fx(gxmax), fy(gymax)), which is
    // the whole box.
    painter.fillRect(QRect(QPoint(t.fx(w.gxmin), t.fy(w.gymax)), QPoint(t.fx(w.gxmax) - 1, t.fy(w.gymin) - 1)),
                     Qt::white);

    const Spectrum& s = *input.spectrum;
    // Frame: left edge upwards, top edge rightwards, right edge downwards, bottom edge leftwards.
    const QPolygon frame{QPoint(t.fx(s.dxmin), t.fy(s.dymin)), QPoint(t.fx(s.dxmin), t.fy(s.dymax)),
                         QPoint(t.fx(s.dxmax), t.fy(s.dymax)), QPoint(t.fx(s.dxmax), t.fy(s.dymin)),
                         QPoint(t.fx(s.dxmin), t.fy(s.dymin))};
    painter.setPen(linePen(QColor(0, 255, 0)));
    painter.drawPolyline(frame);

    // The shorter length guards against reading past either vector.
    const std::size_t n = std::min(s.x_real.size(), s.y_sum.size());
    QPolygon curve;
    curve.reserve(static_cast<int>(n));
    for (std::size_t i = 0; i < n; ++i)
        curve << QPoint(t.fx(s.x_real[i]), t.fy(s.y_sum[i]));
    painter.setPen(linePen(QColor(0, 0, 255)));
    painter.drawPolyline(curve);

    if (observedShown(input)) {
        QPolygon obs;
        for (const CurvePoint& p : observedCurve(*input.observed, input.overlay))
            obs << QPoint(t.fx(p.x), t.fy(p.y));
        painter.setPen(linePen(QColor(255, 0, 0)));
        painter.drawPolyline(obs);
    }
    painter.restore();
}

QImage drawPicture(QSize size, const PictureInput& input)
{
    if (size.isEmpty())
        return {};
    QImage image(size, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels.
    image.fill(Qt::white);
    QPainter painter(&image);
    paintPicture(painter, size, input);
    return image;
}

}  // namespace velmora
