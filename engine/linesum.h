#pragma once
// The sum of many detected lines (any shape, each line its own Lorentzian width, any harmonic,
// modulation and phase) at the output fields. Three ways, chosen by their estimated cost: every
// line at every point through the tabulated line (LineKernel); for lines on the 0.005 G lattice,
// the convolution of the lattice with the line by FFT, interpolated to the output fields (shapes
// too narrow for the lattice keep their centres out of it and add them point by point); and for
// any lines, the binned sum (engine/binnedsum.h). Normalised to 100, every way stays within 1e-7
// of the exact sum; each line contributes within 1e-8 of its own largest value.

#include "engine/binnedsum.h"
#include "engine/lineshapes.h"
#include "engine/linekernel.h"
#include "engine/sticklines.h"

#include <deque>
#include <vector>

namespace velmora {

// How the sum is formed: the cheapest by estimate, or forced (for tests and benchmarks). A
// convolution on the lattice needs every line on it and the points within it; otherwise it is
// the binned sum.
enum class SumMethod { Cheapest, Direct, Convolution, Binned };

// The detected lines of one shape, Gaussian width and detection, with one tabulated line
// (LineKernel) per Lorentzian width met, built when first needed and kept: a sum and then single
// lines of it cost one table each. `reach` (gauss): the farthest distance between a line and a
// point that will be asked.
class LineSummer {
public:
    LineSummer(double sigma, const LineShapeSettings& settings, const Detection& detection, double reach);

    // As lineSum below.
    std::vector<double> sum(const ProjectedSticks& sticks, const std::vector<double>& x,
                            SumMethod method = SumMethod::Cheapest);
    // Sum over the lines of |intensity * line(x - field)|: what rounding acts on at x.
    long double magnitude(const std::vector<ProjectedLine>& lines, double x);
    // The largest value of the line of Lorentzian width gamma, per unit intensity.
    double peak(double gamma) { return kernel(gamma).peak(); }

private:
    const LineKernel& kernel(double gamma);

    double sigma_;
    LineShapeSettings settings_;
    Detection detection_;
    double reach_;
    std::deque<std::pair<double, LineKernel>> kernels_;  // by gamma; references stay valid
};

// Sum over the lines of intensity * (the detected unit-area line of the settings' shape centred
// at the line's field) at each field of `x` (gauss, increasing). Each line has Gaussian standard
// deviation `sigma` (Gaussian and Voigt, above 0) and Lorentzian half width lineGamma(settings,
// m) (Lorentzian and Voigt; lineShapeError clear). Not normalised.
std::vector<double> lineSum(const ProjectedSticks& sticks, const std::vector<double>& x, double sigma,
                            const LineShapeSettings& settings, const Detection& detection = {},
                            SumMethod method = SumMethod::Cheapest);

// The same sum term by term, every line at every point, through detectedLine (the plain
// Lorentzian in closed form in extended precision). Slow; for checking the above.
std::vector<long double> exactLineSum(const ProjectedSticks& sticks, const std::vector<double>& x, double sigma,
                                      const LineShapeSettings& settings, const Detection& detection = {});

// The work of lineSum's cheapest way that needs no lattice, in evaluations of a tabulated line,
// the kernels' building included: `groups` widths (the narrowest gammaLow), the lines and points
// of `extent`. For the calculation's limit on its work, before the lines are known.
double lineSumCost(const BinnedExtent& extent, LineShape shape, double sigma, double gammaLow, std::size_t groups,
                   const Detection& detection);

}  // namespace velmora
