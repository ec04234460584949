#pragma once
// One detected line as a fast function of the distance from its centre: the shape (Gaussian,
// Lorentzian or Voigt), its widths and the detection (harmonic, modulation, phase), tabulated
// once as cubic pieces whose value and slope are exact at the knots (unmodulated Lorentzian lines
// in closed form). Every sum of many lines evaluates it instead of the Faddeeva function or a
// quadrature.

#include "engine/lineshapes.h"

#include <cstddef>
#include <vector>

namespace velmora {

class LineKernel {
public:
    // The detected unit-area line, tabulated out to `reach` gauss from its centre (evaluated
    // directly beyond). Uniform pieces of scale()/96 over the modulation sweep and four widths
    // past it, then 128 pieces per doubling of the distance beyond: within 1e-8 of the largest
    // value. Widths in gauss; sigma above 0 unless Lorentzian, gamma above 0 unless Gaussian.
    LineKernel(LineShape shape, double sigma, double gamma, const Detection& detection, double reach);

    // The detected line at u gauss from the centre.
    double operator()(double u) const;

    // The width over which the shape changes (shapeScale), gauss.
    double scale() const { return scale_; }
    // Half the peak-to-peak modulation amplitude: the line's features lie within this plus a few
    // widths of the centre. Gauss.
    double sweep() const { return sweep_; }
    // Beyond this distance (gauss) the line is below 1e-20 of its largest value, for Gaussian
    // lines without dispersion; infinite for every line with a tail.
    double reach() const { return reach_; }
    // The largest absolute value of the line, from the table's knots.
    double peak() const { return peak_; }
    // reach() of a kernel of these settings.
    static double reachOf(LineShape shape, double sigma, const Detection& detection);
    // Evaluations of the line shape needed to build a kernel of these settings out to `reach`.
    static double buildCost(LineShape shape, double sigma, double gamma, const Detection& detection, double reach);

private:
    // The line evaluated without the table.
    double direct(double u) const;

    LineShape shape_;
    double sigma_, gamma_;
    Detection detection_;
    double scale_, sweep_, reach_ = 0, peak_ = 0;
    double cosPhase_ = 1, sinPhase_ = 0;
    bool odd_ = true;          // K(-u) = -(P - Q) for odd harmonics, +(P - Q) for even ones
    bool closedForm_ = false;  // unmodulated Lorentzian lines are evaluated, not tabulated
    // `core` uniform pieces of width 1/invPitch_ up to edge_, then octaves of the distance past
    // the sweep, starting at start_. Eight numbers per piece: the cubics of P (the real part
    // times cos phase) and Q (the imaginary part times sin phase), for u >= 0.
    double invPitch_ = 0, edge_ = 0, start_ = 0, invStart_ = 0;
    std::size_t core_ = 0;
    std::vector<double> coef_;
};

}  // namespace velmora
