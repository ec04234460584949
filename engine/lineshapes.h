#pragma once
// Line shapes besides the Gaussian: the Lorentzian and the Voigt line (a Gaussian convolved
// with a Lorentzian), their first derivatives, the peak-to-peak width that spectroscopists read
// off a derivative line, and the width of each line when it varies with the projection m of one
// row's nuclei. Every line has unit area; fields and widths are in gauss.

#include "engine/couplingtable.h"
#include "engine/tablecells.h"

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

}  // namespace velmora
