/*
 * Keeps figure sizes in millimetres and turns them into inches or pixels on demand. Reading and
 * checking are separate steps: parseFigureSize accepts numbers of any size, so figureSizeError has
 * to pass the result before it is drawn. The check uses figurePixels itself, so its pixel limit
 * applies to the rounded count.
 */
#include "export/figuresize.h"

#include "engine/numtext.h"

#include <cmath>

namespace velmora {

namespace {

std::string millimetres(double mm)
{
    return formatGeneral(roundToDecimals(mm, 1)) + " mm";
}

}  // namespace

double toUnit(double mm, LengthUnit unit)
{
    return unit == LengthUnit::Inch ? mm / kMmPerInch : mm;
}

double fromUnit(double value, LengthUnit unit)
{
    return unit == LengthUnit::Inch ? value * kMmPerInch : value;
}

// 85 mm at 600 dpi is 2007.87 and gives 2008 pixels.
int figurePixels(double mm, int dpi)
{
    return static_cast<int>(std::lround(mm / kMmPerInch * dpi));
}

std::optional<std::string> figureSizeError(const FigureSize& size, bool raster)
{
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    for (const double side : {size.widthMm, size.heightMm})
        if (!(side >= kMinFigureSideMm && side <= kMaxFigureSideMm))
            return "A figure is " + millimetres(kMinFigureSideMm) + " to " + millimetres(kMaxFigureSideMm) +
                   " wide and high; " + millimetres(side) + " is out of bounds.";
    if (!raster)
        return std::nullopt;
    if (size.dpi < kMinFigureDpi || size.dpi > kMaxFigureDpi)
        return "The resolution of a PNG figure is " + std::to_string(kMinFigureDpi) + " to " +
               std::to_string(kMaxFigureDpi) + " dpi; " + std::to_string(size.dpi) + " dpi is out of bounds.";
    // Sides and resolution can each be in bounds and still give too many pixels: 1000 mm at 600
    // dpi is 23622. The earlier checks keep the product small enough for an int.
    const int w = figurePixels(size.widthMm, size.dpi), h = figurePixels(size.heightMm, size.dpi);
    if (w > kMaxFigurePixels || h > kMaxFigurePixels)
        return "A PNG of " + millimetres(size.widthMm) + " x " + millimetres(size.heightMm) + " at " +
               std::to_string(size.dpi) + " dpi would be " + std::to_string(w) + " x " + std::to_string(h) +
               " pixels; at most " + std::to_string(kMaxFigurePixels) +
               " pixels a side are written: choose a smaller size or resolution.";
    return std::nullopt;
}

std::optional<FigureSize> parseFigureSize(std::string_view text)
{
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos)
        return std::nullopt;
    const std::optional<double> w = parseReal(text.substr(0, x));
    const std::optional<double> h = parseReal(text.substr(x + 1));
    if (!w || !h)
        return std::nullopt;
    FigureSize size;
    size.widthMm = *w;
    size.heightMm = *h;
    return size;
}

}  // namespace velmora
