#pragma once
// The plot saved as a picture file: the screen's drawing at a chosen size, with the field range
// written in a strip under it.

#include "display/spectrumpicture.h"

#include <QByteArray>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

class QPainter;

namespace velmora {

enum class PictureFormat { Png, Svg };

// Sizes the user may choose, in pixels, each side.
inline constexpr int kMinPictureSide = 100;
inline constexpr int kMaxPictureSide = 10000;
inline constexpr QSize kDefaultPictureSize{1200, 650};

bool pictureSizeAllowed(QSize size);

// The format named by the file's extension, case-insensitive: ".png" or ".svg"; none for any
// other name, so that no file gets content its name does not announce.
std::optional<PictureFormat> pictureFormatFor(const QString& path);

// Where things go in a picture of `size`: the plot over the full width at the top, the field
// texts in a strip below it. The text height grows with the picture, within bounds.
struct PictureLayout {
    QRect plot;
    QRect strip;
    int fontPixels = 0;
};
PictureLayout pictureLayout(QSize size);

// The field range as written under the frame: the data bounds in the general number format,
// with the unit ("-9 G", "9 G").
struct FieldRangeTexts {
    QString left, right;
};
FieldRangeTexts fieldRangeTexts(const Spectrum& spectrum);

// Paints the whole picture: white, the plot as on the screen in the layout's plot area, and the
// left field text starting under the frame's left edge, the right one ending under its right edge.
void paintExportPicture(QPainter& painter, QSize size, const PictureInput& input);

struct EncodedPicture {
    QByteArray bytes;
    QString error;  // empty when the bytes are the file
};

// The file content in the format. Sizes outside the allowed bounds, and an image that cannot be
// allocated, give an error instead. SVG sizes are in CSS pixels (96 per inch) with a viewBox of
// the same pixels.
EncodedPicture encodePicture(PictureFormat format, QSize size, const PictureInput& input);

}  // namespace velmora
