#pragma once
// Field and intensity to pixels. Pure functions of values; no Qt.

#include <cstdint>

namespace velmora {

// The plot window: field bounds in gauss, intensity bounds in normalised units.
struct PlotWindow {
    double gxmin = 0, gxmax = 0;
    double gymin = 0, gymax = 0;
    // Both spans positive and finite: the transforms can be evaluated.
    bool valid() const;
};

// The data bounds widened by 1.5 % of the field range on each side, and by yMargin/200 of the
// intensity range above and below (yMargin is the Y_Margin spin edit's value).
PlotWindow plotWindow(double dxmin, double dxmax, double dymin, double dymax, int yMargin);

// The transforms for one paint box of gwidth x gheight pixels. Evaluated in extended precision,
// product first, then the division, rounded half to even; results beyond the 32-bit range are
// held at its ends. Only meaningful for a valid window.
class PlotTransform {
public:
    PlotTransform(const PlotWindow& window, int gwidth, int gheight) : w_(window), gwidth_(gwidth), gheight_(gheight) {}

    // Pixel column of field xx (gauss); gxmin gives 0, gxmax gives gwidth.
    int fx(double xx) const;
    // Pixel row of intensity yy; gymin gives gheight, gymax gives 0.
    int fy(double yy) const;

    int gwidth() const { return gwidth_; }
    int gheight() const { return gheight_; }
    const PlotWindow& window() const { return w_; }

private:
    PlotWindow w_;
    int gwidth_, gheight_;
};

}  // namespace velmora
