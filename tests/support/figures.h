#pragma once
// Reading exported figures back in tests: the texts an SVG keeps as text, and how many pixels
// of an image have a colour.

#include <QColor>
#include <QImage>
#include <QStringList>
#include <QXmlStreamReader>

namespace velmora::testing {

// The texts of an SVG's <text> elements, each whole, blanks simplified.
inline QStringList svgTexts(const QByteArray& svg)
{
    QStringList texts;
    QXmlStreamReader xml(svg);
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("text"))
            texts << xml.readElementText(QXmlStreamReader::IncludeChildElements).simplified();
    return texts;
}

inline int pixelsOf(const QImage& image, QColor colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}

}  // namespace velmora::testing
