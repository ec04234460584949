#include "engine/lineshapes.h"

#include "engine/difgau.h"
#include "engine/numtext.h"

#include <cerf.h>

#include <algorithm>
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

double narrowestGamma(const LineShapeSettings& settings, const TableCells& cells)
{
    if (settings.widthVariation.row <= 0)
        return settings.gamma;
    long double lowest = settings.gamma;
    for (double limit : projectionLimits(cells, settings.widthVariation.row))
        lowest = std::min(lowest, lowestOver(settings, limit).first);
    return static_cast<double>(lowest);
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

namespace {

using Complex = std::complex<double>;
constexpr int kMaxOrder = 8;

// Far from the centre in units of the Gaussian width, F^(k) = sum over n of (sigma^2/2)^n / n!
// L^(k+2n), L^(j) = (i/pi) (-1)^j j! / (x + i gamma)^(j+1): the Lorentzian smoothed by the heat
// kernel. Complex counterpart of smoothedLorentzian above.
Complex smoothedComplexLorentzian(int k, Complex q, double sigma)
{
    const Complex r = sigma * sigma / 2 * q * q;
    Complex sum = 1, term = 1;
    for (int n = 0; n < 60 && std::norm(term) > 1e-36 * std::norm(sum); ++n) {
        term *= r * static_cast<double>((k + 2 * n + 1) * (k + 2 * n + 2)) / static_cast<double>(n + 1);
        sum += term;
    }
    Complex power = q;
    double factorial = 1;
    for (int j = 1; j <= k; ++j) {
        power *= q;
        factorial *= j;
    }
    return Complex(0, (k % 2 ? -factorial : factorial) / std::numbers::pi) * power * sum;
}

// The n-th harmonic of the modulated complex Lorentzian, (2/pi) int_0^pi F(x + a cos t) cos(nt)
// dt = (2i/pi) rho^n / r with r = sqrt(z^2 - a^2) (the branch that is z far out), rho = -a/(r+z),
// z = x + i gamma; and its slope -(2i/pi) rho^n (z/r + n) / r^2.
DetectedValues modulatedLorentzian(double gamma, int n, double a, double x)
{
    const Complex z(x, gamma);
    const Complex r = z * std::sqrt(1.0 - (a / z) * (a / z));
    const Complex rho = -a / (r + z);
    Complex rhoN = 1;
    for (int i = 0; i < n; ++i)
        rhoN *= rho;
    const Complex twoIOverPi(0, 2 / std::numbers::pi);
    return {twoIOverPi * rhoN / r, -twoIOverPi * rhoN * (z / r + static_cast<double>(n)) / (r * r)};
}

// (2/pi) int_0^pi cos^j t cos(n t) dt / j!: the weight of a^j F^(j) in the modulated line's
// Taylor series (j - n even, j >= n).
double taylorWeight(int n, int j)
{
    double binomial = 1;
    const int k = (j - n) / 2;
    for (int i = 1; i <= k; ++i)
        binomial = binomial * (j - k + i) / i;
    double factorial = 1;
    for (int i = 2; i <= j; ++i)
        factorial *= i;
    return 2 * binomial / (std::ldexp(1.0, j) * factorial);
}

}  // namespace

double shapeScale(LineShape shape, double sigma, double gamma)
{
    switch (shape) {
    case LineShape::Gaussian:
        return sigma;
    case LineShape::Lorentzian:
        return gamma;
    case LineShape::Voigt:
        break;
    }
    return std::max(sigma, gamma);
}

void complexLine(LineShape shape, double sigma, double gamma, double x, int count, std::complex<double>* out)
{
    using std::numbers::pi;
    count = std::clamp(count, 0, kMaxOrder);
    if (shape == LineShape::Lorentzian) {
        const Complex inverse = 1.0 / Complex(x, gamma);
        Complex power = inverse;
        double factorial = 1;
        for (int k = 0; k < count; ++k) {
            out[k] = Complex(0, (k % 2 ? -factorial : factorial) / pi) * power;
            power *= inverse;
            factorial *= k + 1;
        }
        return;
    }
    if (shape == LineShape::Gaussian)
        gamma = 0;
    const double root2Sigma = sigma * std::numbers::sqrt2;
    const Complex z(x / root2Sigma, gamma / root2Sigma);
    // The Gaussian keeps the constant of dif_gau, 2 pi as 6.2831852.
    const double norm = shape == LineShape::Gaussian ? sigma * std::sqrt(static_cast<double>(kLineShapeTwoPi))
                                                     : sigma * std::sqrt(2 * pi);
    if (std::norm(z) >= kSeriesFrom * kSeriesFrom) {
        const Complex q = 1.0 / Complex(x, gamma);
        const double ratio = sigma * std::sqrt(2 * pi) / norm;
        for (int k = 0; k < count; ++k)
            out[k] = ratio * smoothedComplexLorentzian(k, q, sigma);
        return;
    }
    Complex w[kMaxOrder];
    w[0] = faddeeva(z);
    if (count > 1)
        w[1] = -2.0 * z * w[0] + Complex(0, 2 / std::sqrt(pi));
    for (int k = 1; k + 1 < count; ++k)
        w[k + 1] = -2.0 * z * w[k] - 2.0 * static_cast<double>(k) * w[k - 1];
    double scale = 1 / norm;
    for (int k = 0; k < count; ++k) {
        out[k] = w[k] * scale;
        scale /= root2Sigma;
    }
}

DetectedValues detectedComplexLine(LineShape shape, double sigma, double gamma, const Detection& detection, double x,
                                   bool slope)
{
    const int n = detection.harmonic;
    const double a = detection.modAmp / 2;
    Complex f[kMaxOrder];
    if (!(a > 0)) {
        complexLine(shape, sigma, gamma, x, n + (slope ? 2 : 1), f);
        return {f[n], slope ? f[n + 1] : Complex()};
    }
    if (shape == LineShape::Lorentzian)
        return modulatedLorentzian(gamma, n, a, x);
    const double width = shapeScale(shape, sigma, gamma);
    DetectedValues out{};
    if (a < 0.01 * width) {
        // a^j F^(j) for j = n, n + 2, n + 4: the next term is below 1e-12 of the first.
        complexLine(shape, sigma, gamma, x, n + (slope ? 6 : 5), f);
        for (int j = n; j <= n + 4; j += 2) {
            const double weight = taylorWeight(n, j) * std::pow(a, j);
            out.value += weight * f[j];
            if (slope)
                out.slope += weight * f[j + 1];
        }
        return out;
    }
    const int nodes = 16 + static_cast<int>(std::ceil(16 * a / width));
    for (int k = 0; k < nodes; ++k) {
        const double t = (k + 0.5) * std::numbers::pi / nodes;
        complexLine(shape, sigma, gamma, x + a * std::cos(t), slope ? 2 : 1, f);
        const double weight = std::cos(n * t);
        out.value += weight * f[0];
        if (slope)
            out.slope += weight * f[1];
    }
    out.value *= 2.0 / nodes;
    out.slope *= 2.0 / nodes;
    return out;
}

double detectedLine(LineShape shape, double sigma, double gamma, const Detection& detection, double x)
{
    const double phase = detection.phase * std::numbers::pi / 180;
    const Complex k = detectedComplexLine(shape, sigma, gamma, detection, x).value;
    return k.real() * std::cos(phase) + k.imag() * std::sin(phase);
}

}  // namespace velmora
