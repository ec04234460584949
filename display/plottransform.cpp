/*
 * Maps field and intensity to pixel columns and rows. plotWindow() widens the data bounds, valid()
 * tells whether the result has a usable span, and fx() and fy() scale a value into the box. Both
 * end in toPixel(), so out-of-range results are held there.
 */
#include "display/plottransform.h"

#include "engine/numtext.h"

#include <cmath>
#include <limits>

namespace velmora {

namespace {

// Nearest integer, ties to even, held at the ends of the 32-bit range (a NaN gives 0; it only
// arises from a window that valid() refuses).
int toPixel(long double v)
{
    constexpr long double lo = std::numeric_limits<int>::min();
    constexpr long double hi = std::numeric_limits<int>::max();
    if (std::isnan(v))
        return 0;
    // Casting a value outside int's range is undefined, so both ends are caught before the cast.
    if (v <= lo)
        return std::numeric_limits<int>::min();
    if (v >= hi)
        return std::numeric_limits<int>::max();
    return static_cast<int>(*roundHalfEven(v));
}

}  // namespace

bool PlotWindow::valid() const
{
    const long double dx = static_cast<long double>(gxmax) - gxmin;
    const long double dy = static_cast<long double>(gymax) - gymin;
    return std::isfinite(dx) && std::isfinite(dy) && dx > 0 && dy > 0;
}

PlotWindow plotWindow(double dxmin, double dxmax, double dymin, double dymax, int yMargin)
{
    const long double xr = static_cast<long double>(dxmax) - dxmin;
    // For intensities 0 to 1, a yMargin of 10 gives 0.05, so the window runs from -0.05 to 1.05.
    const long double ym = static_cast<long double>(yMargin) * (static_cast<long double>(dymax) - dymin) / 200;
    PlotWindow w;
    w.gxmin = static_cast<double>(dxmin - xr * 0.015L);
    w.gxmax = static_cast<double>(dxmax + xr * 0.015L);
    w.gymin = static_cast<double>(dymin - ym);
    w.gymax = static_cast<double>(dymax + ym);
    return w;
}

int PlotTransform::fx(double xx) const
{
    const long double num = static_cast<long double>(gwidth_) * (static_cast<long double>(xx) - w_.gxmin);
    return toPixel(num / (static_cast<long double>(w_.gxmax) - w_.gxmin));
}

int PlotTransform::fy(double yy) const
{
    const long double num = static_cast<long double>(gheight_) * (static_cast<long double>(yy) - w_.gymin);
    // Rounding comes before the flip: height 5 and quotient 2.5 give r = 2 and row 3, where
    // rounding 5 - 2.5 would give 2.
    const int r = toPixel(num / (static_cast<long double>(w_.gymax) - w_.gymin));
    // gheight - r, held in range as well.
    return toPixel(static_cast<long double>(gheight_) - r);
}

}  // namespace velmora
