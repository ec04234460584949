#pragma once
// The size of an exported figure: its physical width and height, as a journal asks for them,
// and the resolution of a raster (PNG) copy. Qt-free, so that the export dialog, the command
// line and the tests share one set of bounds and one reading of "WxH".

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

enum class LengthUnit { Millimetre, Inch };

struct FigureSize {
    double widthMm = 85;
    double heightMm = 60;
    int dpi = 600;                             // dots per inch of a PNG; vector formats ignore it
    LengthUnit unit = LengthUnit::Millimetre;  // the unit the user gives the size in
    bool operator==(const FigureSize&) const = default;
};

inline constexpr double kMmPerInch = 25.4;
inline constexpr double kMinFigureSideMm = 40;
inline constexpr double kMaxFigureSideMm = 1000;
inline constexpr int kMinFigureDpi = 50;
inline constexpr int kMaxFigureDpi = 2400;
inline constexpr int kMaxFigurePixels = 20000;  // a PNG side

// A length in millimetres shown in `unit`, and back.
double toUnit(double mm, LengthUnit unit);
double fromUnit(double value, LengthUnit unit);

// Pixels of a PNG side: the length at the resolution, rounded to the nearest whole pixel.
int figurePixels(double mm, int dpi);

// Why the size cannot be drawn (a side or the resolution out of bounds), or none. With
// `raster` the PNG's pixels are bounded too.
std::optional<std::string> figureSizeError(const FigureSize& size, bool raster);

// "WxH" in millimetres ("85x60", "85.5X60"), blanks around either number allowed; none for
// any other text. The resolution stays at its default; bounds are not checked here.
std::optional<FigureSize> parseFigureSize(std::string_view text);

}  // namespace velmora
