#pragma once
// Line shapes besides the Gaussian: the Lorentzian and the Voigt line (a Gaussian convolved
// with a Lorentzian), their first derivatives, the peak-to-peak width that spectroscopists read
// off a derivative line, and the width of each line when it varies with the projection m of one
// row's nuclei. Every line has unit area; fields and widths are in gauss.

#include "engine/couplingtable.h"
#include "engine/tablecells.h"

#include <complex>
#include <optional>
#include <string>

namespace velmora {

enum class LineShape { Gaussian, Lorentzian, Voigt };

// Lorentzian half width of a line: gamma + B*m + C*m^2, m being the total projection of the
// chosen row's nuclei for that line. The sign is the literature's, B = B0 - a*m_I: for a
// positive coupling m = +I is the low-field line (a nitroxide's B is negative, which makes its
// low-field line the narrowest), on first-order and exact positions alike. Row 0 chooses none:
// every line has width gamma.
struct WidthVariation {
    int row = 0;   // coupling table row, from 1
    double B = 0;  // gauss
    double C = 0;  // gauss
    bool operator==(const WidthVariation&) const = default;
};

// How each stick is broadened. The Gaussian width is the sigma box's, the standard deviation
// of the Gaussian, whatever the shape; gamma and the width variation act on the Lorentzian
// part, and a Gaussian line has none (they are then ignored).
struct LineShapeSettings {
    LineShape shape = LineShape::Gaussian;
    double gamma = 0;  // Lorentzian half width at half maximum, gauss
    WidthVariation widthVariation;
    bool operator==(const LineShapeSettings&) const = default;

    // True when the lines do not all have the same width.
    bool varies() const { return shape != LineShape::Gaussian && widthVariation.row > 0; }
};

// What the spectrometer records of every line: the harmonic of the field modulation (0 the
// absorption itself, 1 its first and 2 its second derivative), the peak-to-peak amplitude of
// the modulation (0: the harmonic is the plain derivative; above 0 the line is pseudo-
// modulated: the harmonic's Fourier component of the line swept over +-modAmp/2,
// (2/pi) int_0^pi S(B + (modAmp/2) cos t) cos(n t) dt, which tends to
// (modAmp/2)^n / (2^(n-1) n!) times the n-th derivative as modAmp goes to 0) and the detection
// phase: absorption * cos(phase) + dispersion * sin(phase), the dispersion of a line positive on
// its high-field side in harmonic 0.
struct Detection {
    int harmonic = 1;   // 0, 1 or 2
    double modAmp = 0;  // gauss, peak to peak, 0 or above; 0 with harmonic 0
    double phase = 0;   // degrees
    bool operator==(const Detection&) const = default;

    // The first derivative of the absorption, as every spectrum was before these settings.
    bool plain() const { return harmonic == 1 && modAmp == 0 && phase == 0; }
};

// Lorentzian half width of a line of projection m, in gauss.
double lineGamma(const LineShapeSettings& settings, double m);

// Why the settings cannot broaden the lines of this table, or nothing when they can: gamma not
// above zero (or not finite), B or C not finite, a width-variation row that is not a row of the
// table or cannot be read, or a projection of that row whose width would fall below zero (a
// Lorentzian line also needs a width above zero). Checked before any line is computed; the
// Gaussian shape is always accepted. `table` is the table the stick spectrum will be built from.
std::optional<std::string> lineShapeError(const LineShapeSettings& settings, const CouplingTable& table);
// The same on the table's cells as read for the calculation; an abundance of the row outside 0
// to 100 % gives that cell's own message.
std::optional<std::string> lineShapeError(const LineShapeSettings& settings, const TableCells& cells);

// The narrowest Lorentzian half width any line of the table gets: gamma + B*m + C*m^2 at its
// lowest over the followed row's projections (gamma without a variation), gauss; for settings
// that lineShapeError accepts.
double narrowestGamma(const LineShapeSettings& settings, const TableCells& cells);

// Peak-to-peak width of the first-derivative line, the distance between its two extremes:
// 2 sigma for the Gaussian, 2 gamma / sqrt(3) for the Lorentzian, found numerically for the
// Voigt line. Widths in gauss, sigma > 0 except for the Lorentzian, gamma >= 0.
double peakToPeakWidth(LineShape shape, double sigma, double gamma);

// First derivative of the unit-area Lorentzian of half width gamma centred at 0, at field x.
double lorentzianDerivative(double gamma, double x);

// The unit-area Voigt line of Gaussian standard deviation sigma > 0 and Lorentzian half width
// gamma >= 0 centred at 0, at field x, with its first and second derivatives, through the
// Faddeeva function w: V(x) = Re w(z) / (sigma sqrt(2 pi)), z = (x + i gamma) / (sigma sqrt 2).
struct VoigtValues {
    double value, first, second;
};
VoigtValues voigtLine(double sigma, double gamma, double x);

// The complex unit-area line F = A + iD of the shape at field x (gauss) from its centre, and its
// derivatives: out[k] = F^(k)(x) for k = 0 .. count-1 (count at most 8). A is the absorption,
// D its dispersion (the Hilbert transform, positive on the high-field side). Gaussian: A =
// exp(-x^2 / 2 sigma^2) / (sigma sqrt(kLineShapeTwoPi)), the constant of dif_gau, D through the
// Faddeeva function (Dawson's integral); Lorentzian: F = (i / pi) / (x + i gamma); Voigt: F =
// w(z) / (sigma sqrt(2 pi)), z = (x + i gamma) / (sigma sqrt 2). Derivatives of w from
// w' = -2 z w + 2i / sqrt(pi), and far out from the Lorentzian smoothed by the heat kernel.
void complexLine(LineShape shape, double sigma, double gamma, double x, int count, std::complex<double>* out);

// The width over which a line of the shape changes, gauss: sigma, gamma, or the larger of the
// two for the Voigt line (the convolution is as smooth as its smoother part).
double shapeScale(LineShape shape, double sigma, double gamma);

// The complex detected line before the phase, at field x from the centre: F^(n) without
// modulation, the n-th harmonic of the modulated F with it (n = detection.harmonic); with
// `slope`, its derivative in x as well. Modulated Lorentzian lines in closed form, the others by
// Gauss-Chebyshev quadrature over the sweep (a Taylor series in the amplitude when it is below
// 1 % of the width); within 1e-10 of the line's largest value.
struct DetectedValues {
    std::complex<double> value, slope;
};
DetectedValues detectedComplexLine(LineShape shape, double sigma, double gamma, const Detection& detection, double x,
                                   bool slope = false);

// The detected line as the spectrometer records it: Re[e^(-i phase) K(x)], K the complex
// detected line above, per unit area of absorption; x in gauss from the centre.
double detectedLine(LineShape shape, double sigma, double gamma, const Detection& detection, double x);

}  // namespace velmora
