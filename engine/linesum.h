#pragma once
// The summed first derivative of Lorentzian or Voigt lines on the output grid. Lorentzian tails
// never reach zero, so every line reaches every point; instead of a sum over all lines at every
// point, the lines are convolved with the line shape on the 0.005 G lattice they sit on (by
// FFT) and the result is interpolated to the output fields. Shapes too narrow for the lattice
// keep their centres out of the convolution and add them point by point.

#include "engine/lineshapes.h"
#include "engine/sticklines.h"

#include <vector>

namespace velmora {

// How the sum is formed: chosen by the estimated cost, or forced (for tests and benchmarks). A
// convolution is not possible when a line or a point lies off the lattice; the sum is then direct.
enum class SumMethod { Cheapest, Direct, Convolution };

// Sum over the lines of intensity * d/dx (unit-area line of the settings' shape centred at the
// line's field), at each field of `x` (gauss, increasing). Each line has Gaussian standard
// deviation `sigma` (Voigt, above 0) and Lorentzian half width lineGamma(settings, m). Not
// normalised. The shape must be Lorentzian or Voigt and lineShapeError clear; a Gaussian gives
// an empty result (the calculation keeps its own). Each line contributes within 1e-8 of its own
// largest derivative of the exact value; normalised to 100, the tables measured stay within
// 1e-7 of the exact sum.
std::vector<double> lineDerivativeSum(const ProjectedSticks& sticks, const std::vector<double>& x, double sigma,
                                      const LineShapeSettings& settings, SumMethod method = SumMethod::Cheapest);

// The same sum term by term, every line at every point, in extended precision: the Lorentzian
// in closed form, the Voigt line from voigtLine. Slow; for checking the above.
std::vector<long double> exactLineDerivativeSum(const ProjectedSticks& sticks, const std::vector<double>& x,
                                                double sigma, const LineShapeSettings& settings);

// One line's derivative shape, fast: the Lorentzian in closed form, the Voigt line from a table
// of cubic pieces (value and slope exact at the knots), uniform over the centre and then finer
// than 1/128 of the distance out to `reach` (gauss). Within 1e-8 of the peak value.
class DerivativeKernel {
public:
    DerivativeKernel(LineShape shape, double sigma, double gamma, double reach);
    // d/dx of the unit-area line at x = u (gauss from the centre).
    double operator()(double u) const;
    // The width over which the shape changes (gauss): gamma for the Lorentzian, the larger of
    // sigma and gamma for the Voigt line (the convolution is as smooth as its smoother part).
    double scale() const { return scale_; }

private:
    LineShape shape_;
    double sigma_, gamma_, scale_;
    // Table for the Voigt line: `core` uniform pieces of width 1/invPitch_ up to edge_, then
    // octaves of kPerOctave pieces each.
    double invPitch_ = 0, edge_ = 0, invEdge_ = 0;
    std::size_t core_ = 0;
    std::vector<double> coef_;  // four per piece: c0 + t (c1 + t (c2 + t c3)), t in [0, 1)
};

}  // namespace velmora
