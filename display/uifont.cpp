/*
 * Starts from the system's general font and changes only family or style hint and pixel size, so
 * its other attributes carry over.
 */
#include "display/uifont.h"

#include <QFontDatabase>
#include <QStringList>

namespace velmora {

QFont velmoraFont(int pixelHeight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma")))
        font.setFamily(QStringLiteral("Tahoma"));
    else
        font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    return font;
}

}  // namespace velmora
