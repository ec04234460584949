#include "engine/lineshapes.h"

#include "engine/numtext.h"

#include <cerf.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace velmora {

namespace {

// The Faddeeva function w(z) = exp(-z^2) erfc(-iz) from libcerf, whose interface is C99 complex.
std::complex<double> faddeeva(std::complex<double> z)
{
    return std::complex<double>(w_of_z(z.__rep()));
}

// The lowest width gamma + B m + C m^2 over m = -limit, -limit+1, ..., +limit, and its m.
std::pair<long double, double> lowestOver(const LineShapeSettings& s, double limit)
{
    auto width = [&](long double m) { return s.gamma + s.widthVariation.B * m + s.widthVariation.C * m * m; };
    std::vector<long double> candidates{-static_cast<long double>(limit), limit};
    if (s.widthVariation.C > 0) {
        // The integer steps from -limit nearest the vertex of the parabola.
        const long double vertex = -static_cast<long double>(s.widthVariation.B) / (2.0L * s.widthVariation.C);
        const long double k = std::floor(vertex + limit);
        for (long double step : {k, k + 1})
            if (step >= 0 && step <= 2.0L * limit)
                candidates.push_back(step - limit);
    }
    std::pair<long double, double> best{width(candidates[0]), static_cast<double>(candidates[0])};
    for (long double m : candidates)
        if (width(m) < best.first)
            best = {width(m), static_cast<double>(m)};
    return best;
}

}  // namespace

double lineGamma(const LineShapeSettings& settings, double m)
{
    if (settings.widthVariation.row <= 0)
        return settings.gamma;
    const long double lm = m;
    return static_cast<double>(settings.gamma + settings.widthVariation.B * lm + settings.widthVariation.C * lm * lm);
}

std::optional<std::string> lineShapeError(const LineShapeSettings& settings, const CouplingTable& table)
{
    if (settings.shape == LineShape::Gaussian)
        return std::nullopt;
    return lineShapeError(settings, readTableCells(table));
}

std::optional<std::string> lineShapeError(const LineShapeSettings& settings, const TableCells& cells)
{
    if (settings.shape == LineShape::Gaussian)
        return std::nullopt;
    if (!(settings.gamma > 0) || !std::isfinite(settings.gamma))
        return "gamma, the half width of the Lorentzian line, must be above 0 G.";
    const WidthVariation& v = settings.widthVariation;
    if (v.row <= 0)
        return std::nullopt;
    if (!std::isfinite(v.B) || !std::isfinite(v.C))
        return std::string("The width variation B and C must be numbers (gauss).");
    if (v.row >= cells.rowCount)
        return "Width variation: there is no row " + std::to_string(v.row) + " in the coupling table.";
    const std::vector<double> limits = projectionLimits(cells, v.row);
    if (const RowCells* row = cells.row(v.row); limits.empty() && row && row->abundanceBeyond)
        return row->abundanceError;
    if (limits.empty())
        return "Width variation: the spin or the count of row " + std::to_string(v.row) + " is not a valid number.";
    for (double limit : limits) {
        const auto [width, m] = lowestOver(settings, limit);
        const bool lorentzian = settings.shape == LineShape::Lorentzian;
        if (width < 0 || (lorentzian && !(width > 0)))
            return "Width variation: the lines of row " + std::to_string(v.row) + " with m = " + formatGeneral(m) +
                   " would have a width of " + formatGeneral(width) + " G (gamma + B*m + C*m^2 must be " +
                   (lorentzian ? "above zero for Lorentzian lines)." : "zero or more).");
    }
    return std::nullopt;
}

double lorentzianDerivative(double gamma, double x)
{
    const double q = x * x + gamma * gamma;
    return -2 * gamma * x / (std::numbers::pi * q * q);
}

namespace {

// Far from the centre in units of the Gaussian width (|z| large), the Voigt line is the
// Lorentzian smoothed by the heat kernel, V^(k) = sum over n of (sigma^2/2)^n / n! L^(k+2n),
// with L^(j)(x) = Im[(-1)^j j! / (x - i gamma)^(j+1)] / pi. Beyond |z| = 30 its terms fall by
// a factor of at least 50 each, while the derivatives taken from w(z) would lose digits to
// cancellation (of order |z|^2 for the first, |z|^4 for the second).
constexpr double kSeriesFrom = 30;

double smoothedLorentzian(int k, std::complex<double> q, double sigma)
{
    const std::complex<double> r = sigma * sigma / 2 * q * q;
    std::complex<double> sum = 1, term = 1;
    for (int n = 0; n < 40 && std::norm(term) > 1e-36 * std::norm(sum); ++n) {
        term *= r * static_cast<double>((k + 2 * n + 1) * (k + 2 * n + 2)) / static_cast<double>(n + 1);
        sum += term;
    }
    std::complex<double> power = q;
    double factorial = 1;
    for (int j = 1; j <= k; ++j) {
        power *= q;
        factorial *= j;
    }
    return (k % 2 ? -factorial : factorial) * (power * sum).imag() / std::numbers::pi;
}

}  // namespace

VoigtValues voigtLine(double sigma, double gamma, double x)
{
    using std::numbers::pi;
    const double scale = 1 / (sigma * std::numbers::sqrt2);
    const std::complex<double> z(x * scale, gamma * scale);
    if (std::norm(z) >= kSeriesFrom * kSeriesFrom) {
        const std::complex<double> q = 1.0 / std::complex<double>(x, -gamma);
        return {smoothedLorentzian(0, q, sigma), smoothedLorentzian(1, q, sigma), smoothedLorentzian(2, q, sigma)};
    }
    const std::complex<double> w = faddeeva(z);
    const double rootPi = std::sqrt(pi);
    const std::complex<double> bend = (1.0 - 2.0 * z * z) * w + std::complex<double>(0, 2 / rootPi) * z;
    return {w.real() / (sigma * std::sqrt(2 * pi)), -(z * w).real() / (sigma * sigma * rootPi),
            -bend.real() / (sigma * sigma * sigma * std::sqrt(2 * pi))};
}

double peakToPeakWidth(LineShape shape, double sigma, double gamma)
{
    if (shape == LineShape::Gaussian)
        return 2 * sigma;
    if (shape == LineShape::Lorentzian || !(sigma > 0))
        return 2 * gamma / std::sqrt(3.0);
    if (!(gamma > 0))
        return 2 * sigma;
    // The extreme of the derivative is where the second derivative turns from negative to
    // positive; widen the bracket until it holds that change, then halve it.
    double lo = 0, hi = sigma + gamma;
    while (voigtLine(sigma, gamma, hi).second < 0)
        hi *= 2;
    for (int i = 0; i < 200 && hi - lo > 1e-15 * hi; ++i) {
        const double mid = lo + (hi - lo) / 2;
        (voigtLine(sigma, gamma, mid).second < 0 ? lo : hi) = mid;
    }
    return lo + hi;
}

}  // namespace velmora
