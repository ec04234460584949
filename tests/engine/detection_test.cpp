// The detected line (harmonic, field modulation, phase) of every shape against references formed
// here by quadrature and finite differences, both as evaluated and as tabulated by LineKernel; the
// modulation's small-amplitude limit and the broadening it brings.

#include "engine/linekernel.h"
#include "engine/lineshapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

using namespace velmora;
using Complex = std::complex<double>;
using std::numbers::pi;

namespace {

constexpr LineShape G = LineShape::Gaussian, L = LineShape::Lorentzian, V = LineShape::Voigt;

double gaussian(double sigma, double x)
{
    return std::exp(-x * x / (2 * sigma * sigma)) / (sigma * std::sqrt(2 * pi));
}

// Composite Simpson over [a, b] in n (even) steps.
template <class F>
auto simpson(F f, double a, double b, int n)
{
    const double h = (b - a) / n;
    auto sum = f(a) + f(b);
    for (int k = 1; k < n; ++k)
        sum += (k % 2 ? 4.0 : 2.0) * f(a + k * h);
    return sum * (h / 3);
}

// The unit-area line A + iD, the dispersion D positive on the high-field side: the Lorentzian
// in closed form, the Gaussian's dispersion as the Hilbert transform (1/pi) int_0^inf (A(x - t) -
// A(x + t)) / t dt, the Voigt line as the Gaussian average of the complex Lorentzian.
Complex referenceLine(LineShape shape, double sigma, double gamma, double x)
{
    auto lorentzian = [gamma](double u) { return Complex(gamma, u) / (pi * (u * u + gamma * gamma)); };
    if (shape == L)
        return lorentzian(x);
    if (shape == V)
        return simpson([&](double t) { return gaussian(sigma, t) * lorentzian(x - t); }, -12 * sigma, 12 * sigma, 6000);
    const double reach = std::fabs(x) + 12 * sigma;
    const double dispersion = simpson(
        [&](double t) {
            if (t == 0)
                return 2 * x / (sigma * sigma) * gaussian(sigma, x);  // the limit, -2 A'(x)
            return (gaussian(sigma, x - t) - gaussian(sigma, x + t)) / t;
        },
        0, reach, 8000);
    return {gaussian(sigma, x), dispersion / pi};
}

// Its n-th derivative by five-point differences.
Complex referenceDerivative(LineShape shape, double sigma, double gamma, int n, double x, double h)
{
    auto f = [&](double u) { return referenceLine(shape, sigma, gamma, u); };
    if (n == 0)
        return f(x);
    if (n == 1)
        return (f(x - 2 * h) - 8.0 * f(x - h) + 8.0 * f(x + h) - f(x + 2 * h)) / (12 * h);
    return (-f(x - 2 * h) + 16.0 * f(x - h) - 30.0 * f(x) + 16.0 * f(x + h) - f(x + 2 * h)) / (12 * h * h);
}

// The complex detected line: the n-th derivative unmodulated, or (2/pi) int_0^pi F(x + a cos t)
// cos(nt) dt of the line swept by +-a (the midpoint rule, exact to rounding for a periodic
// integrand of this smoothness).
Complex referenceDetected(LineShape shape, double sigma, double gamma, const Detection& d, double x)
{
    const double width = shapeScale(shape, sigma, gamma);
    if (d.modAmp == 0)
        return referenceDerivative(shape, sigma, gamma, d.harmonic, x, 0.02 * width);
    const double a = d.modAmp / 2;
    const int nodes = 64 + static_cast<int>(64 * a / width);
    Complex sum;
    for (int k = 0; k < nodes; ++k) {
        const double t = (k + 0.5) * pi / nodes;
        sum += referenceLine(shape, sigma, gamma, x + a * std::cos(t)) * std::cos(d.harmonic * t);
    }
    return sum * (2.0 / nodes);
}

struct DetectionCase {
    LineShape shape;
    int harmonic;
    double modWidths;  // peak-to-peak modulation in widths (shapeScale)
};

std::string describe(const DetectionCase& c)
{
    const char* shapes[] = {"gaussian", "lorentzian", "voigt"};
    return std::string(shapes[static_cast<int>(c.shape)]) + "_harmonic" + std::to_string(c.harmonic) + "_mod" +
           std::to_string(static_cast<int>(c.modWidths * 10));
}

void PrintTo(const DetectionCase& c, std::ostream* os)
{
    *os << describe(c);
}

std::string nameOf(const ::testing::TestParamInfo<DetectionCase>& info)
{
    return describe(info.param);
}

std::vector<DetectionCase> detectionCases()
{
    std::vector<DetectionCase> cases;
    for (LineShape shape : {G, L, V})
        for (int harmonic : {0, 1, 2})
            for (double mod : {0.0, 0.6, 5.0})
                if (harmonic > 0 || mod == 0)
                    cases.push_back({shape, harmonic, mod});
    return cases;
}

class DetectedLine : public ::testing::TestWithParam<DetectionCase> {};

// Every phase, at fields across the centre, the sweep and the tail, within 1e-6 of the line's
// largest value: evaluated, and through the kernel's table.
TEST_P(DetectedLine, followsQuadratureAndDifferencesAtEveryPhase)
{
    const DetectionCase& c = GetParam();
    const double sigma = 0.3, gamma = 0.2;
    const double width = shapeScale(c.shape, sigma, gamma);
    Detection d{c.harmonic, c.modWidths * width, 0};
    const double a = d.modAmp / 2;
    std::vector<double> xs;
    for (double f : {-7.3, -3.1, -1.7, -1.0, -0.41, 0.0, 0.23, 0.77, 1.3, 2.2, 4.6, 11.0})
        xs.push_back(f * width + (f < 0 ? -a : f > 0 ? a : 0) * std::min(1.0, std::fabs(f)));
    std::vector<Complex> want;
    double largest = 0;
    for (double x : xs) {
        want.push_back(referenceDetected(c.shape, sigma, gamma, d, x));
        largest = std::max(largest, std::abs(want.back()));
    }
    for (double phase : {0.0, 30.0, 90.0, -135.0}) {
        d.phase = phase;
        const double p = phase * pi / 180;
        const LineKernel kernel(c.shape, sigma, gamma, d, 50);
        for (std::size_t i = 0; i < xs.size(); ++i) {
            const double expected = want[i].real() * std::cos(p) + want[i].imag() * std::sin(p);
            EXPECT_NEAR(detectedLine(c.shape, sigma, gamma, d, xs[i]), expected, 1e-6 * largest)
                << "phase " << phase << " at " << xs[i];
            EXPECT_NEAR(kernel(xs[i]), expected, 1e-6 * largest) << "table, phase " << phase << " at " << xs[i];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DetectedLine, ::testing::ValuesIn(detectionCases()), nameOf);

// As the amplitude goes to 0 the n-th harmonic is (Bm/2)^n / (2^(n-1) n!) times the n-th
// derivative of the absorption (and dispersion).
TEST(Modulation, smallAmplitudeGivesTheScaledDerivative)
{
    for (LineShape shape : {G, L, V})
        for (int n : {1, 2})
            for (double amplitude : {0.05, 0.001}) {
                const double sigma = 0.3, gamma = 0.2;
                const double modAmp = amplitude * shapeScale(shape, sigma, gamma);
                const double a = modAmp / 2;
                const double factor = std::pow(a, n) / (std::ldexp(1.0, n - 1) * std::tgamma(n + 1.0));
                double largest = 0, worst = 0;
                for (double x = -2; x <= 2; x += 0.037) {
                    const Complex plain = detectedComplexLine(shape, sigma, gamma, {n, 0, 0}, x).value;
                    const Complex modulated = detectedComplexLine(shape, sigma, gamma, {n, modAmp, 0}, x).value;
                    largest = std::max(largest, std::abs(plain));
                    worst = std::max(worst, std::abs(modulated / factor - plain));
                }
                // The first neglected term is of relative order (a / width)^2.
                EXPECT_LE(worst, 2 * amplitude * amplitude * largest) << static_cast<int>(shape) << " n " << n;
            }
}

// Peak-to-peak width of the first harmonic: grows with the amplitude, from the line's own towards
// the amplitude itself once that dominates.
TEST(Modulation, broadensTheLineAsTheAmplitudeGrows)
{
    for (LineShape shape : {G, L, V}) {
        const double sigma = 0.3, gamma = 0.2;
        double previous = peakToPeakWidth(shape, sigma, gamma);
        for (double modAmp : {0.1, 0.4, 1.0, 2.0, 4.0}) {
            const LineKernel kernel(shape, sigma, gamma, {1, modAmp, 0}, 20);
            double top = 0, topAt = 0, bottom = 0, bottomAt = 0;
            for (double x = -8; x <= 8; x += 0.0005) {
                const double y = kernel(x);
                if (y > top)
                    std::tie(top, topAt) = std::pair{y, x};
                if (y < bottom)
                    std::tie(bottom, bottomAt) = std::pair{y, x};
            }
            const double width = bottomAt - topAt;
            EXPECT_GT(width, previous) << static_cast<int>(shape) << " at " << modAmp;
            if (modAmp >= 2.0) {
                EXPECT_NEAR(width, modAmp, 0.25 * modAmp) << static_cast<int>(shape) << " at " << modAmp;
            }
            previous = width;
        }
    }
}

}  // namespace
