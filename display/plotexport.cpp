/*
 * Turns a plot into the bytes of a PNG or SVG in memory. Both formats go through
 * paintExportPicture, so they share one layout: the plot above, a strip with the spectrum's end
 * fields below. Sizes are checked before any drawing starts, and failures come back as a message
 * in the result.
 */
#include "display/plotexport.h"

#include "engine/numtext.h"
#include "display/plottransform.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgGenerator>

#include <algorithm>

namespace velmora {

bool pictureSizeAllowed(QSize size)
{
    const auto inBounds = [](int side) { return side >= kMinPictureSide && side <= kMaxPictureSide; };
    return inBounds(size.width()) && inBounds(size.height());
}

std::optional<PictureFormat> pictureFormatFor(const QString& path)
{
    // The suffix is what follows the last dot, in any case: "a.b.PNG" is a PNG. Other endings give
    // no format.
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.compare(QStringLiteral("png"), Qt::CaseInsensitive) == 0)
        return PictureFormat::Png;
    if (suffix.compare(QStringLiteral("svg"), Qt::CaseInsensitive) == 0)
        return PictureFormat::Svg;
    return std::nullopt;
}

PictureLayout pictureLayout(QSize size)
{
    // Bounded by the width too, so that both texts fit side by side in a narrow picture.
    const int fontPixels = std::clamp(std::min(size.height() / 32, size.width() / 40), 10, 400);
    // At 1600 x 960 the font is min(30, 40) = 30 pixels, the strip 60 high and the plot 900. The
    // cap at half the height matters in low pictures, where the minimum font of 10 would let the
    // strip crowd out the plot.
    const int stripHeight = std::min(2 * fontPixels, size.height() / 2);
    PictureLayout layout;
    layout.plot = QRect(0, 0, size.width(), size.height() - stripHeight);
    layout.strip = QRect(0, layout.plot.bottom() + 1, size.width(), stripHeight);
    layout.fontPixels = fontPixels;
    return layout;
}

FieldRangeTexts fieldRangeTexts(const Spectrum& spectrum)
{
    const auto text = [](double field) { return QString::fromStdString(formatGeneral(field)) + QStringLiteral(" G"); };
    return {text(spectrum.dxmin), text(spectrum.dxmax)};
}

void paintExportPicture(QPainter& painter, QSize size, const PictureInput& input)
{
    const PictureLayout layout = pictureLayout(size);
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    paintPicture(painter, layout.plot.size(), input);

    const PlotWindow& w = input.window;
    // Without a valid window or any data there are no positions to label, so the strip stays
    // white.
    if (!w.valid() || input.spectrum == nullptr || input.spectrum->empty())
        return;
    const Spectrum& s = *input.spectrum;
    const PlotTransform t(w, layout.plot.width(), layout.plot.height());
    const FieldRangeTexts texts = fieldRangeTexts(s);

    QFont font = painter.font();
    font.setPixelSize(layout.fontPixels);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QRect strip = layout.strip;
    // A zoomed window can leave an end of the spectrum outside the plot; clamping then puts its
    // text at the nearest edge of the strip.
    const int left = std::clamp(t.fx(s.dxmin), 0, strip.width());
    const int right = std::clamp(t.fx(s.dxmax), 0, strip.width());
    painter.drawText(QRect(left, strip.top(), strip.width() - left, strip.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     texts.left);
    painter.drawText(QRect(0, strip.top(), right, strip.height()), Qt::AlignRight | Qt::AlignVCenter, texts.right);
}

namespace {

QString sizeText(QSize size)
{
    return QString::number(size.width()) + QStringLiteral(" x ") + QString::number(size.height());
}

}  // namespace

// On success the bytes are filled and the error is empty; on failure only the error is set.
EncodedPicture encodePicture(PictureFormat format, QSize size, const PictureInput& input)
{
    EncodedPicture out;
    if (!pictureSizeAllowed(size)) {
        out.error = QStringLiteral("A picture of %1 pixels cannot be saved: each side must be %2 to %3 pixels.")
                        .arg(sizeText(size))
                        .arg(kMinPictureSide)
                        .arg(kMaxPictureSide);
        return out;
    }
    QBuffer buffer(&out.bytes);
    buffer.open(QIODevice::WriteOnly);
    if (format == PictureFormat::Svg) {
        QSvgGenerator generator;
        generator.setOutputDevice(&buffer);
        generator.setSize(size);
        generator.setViewBox(QRect(QPoint(0, 0), size));
        generator.setResolution(96);
        generator.setTitle(QStringLiteral("Velmora"));
        QPainter painter(&generator);
        paintExportPicture(painter, size, input);
        // The generator finishes its output when painting ends, so this must come before the bytes
        // are read.
        painter.end();
        // The generator states the size in millimetres, which viewers turn into pixels at
        // differing resolutions; the user chose pixels.
        QString text = QString::fromUtf8(out.bytes);
        // Only the two size attributes change. The view box set above stays in pixels, so one
        // drawing unit remains one pixel.
        static const QRegularExpression millimetres(QStringLiteral("<svg width=\"[^\"]*mm\" height=\"[^\"]*mm\""));
        text.replace(millimetres,
                     QStringLiteral("<svg width=\"%1\" height=\"%2\"").arg(size.width()).arg(size.height()));
        out.bytes = text.toUtf8();
        return out;
    }
    // The new image's pixels are uninitialised; paintExportPicture covers them all with white
    // first. A failed allocation gives a null image.
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull()) {
        out.error = QStringLiteral("Not enough memory for a picture of %1 pixels.").arg(sizeText(size));
        return out;
    }
    {
        // The inner scope ends the painter before the image is saved.
        QPainter painter(&image);
        paintExportPicture(painter, size, input);
    }
    if (!image.save(&buffer, "PNG")) {
        // A failed save may have written part of the file, which must not reach the caller.
        out.bytes.clear();
        out.error = QStringLiteral("The picture of %1 pixels could not be encoded as PNG.").arg(sizeText(size));
    }
    return out;
}

}  // namespace velmora
