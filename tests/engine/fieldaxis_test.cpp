/*
 * Checks the conversions between what is shown and what the calculation works with: field axes,
 * coupling units and line width conventions. Field positions are held in gauss relative to the
 * first species' centre, and the axis only changes how they are displayed. Most expected values
 * are worked out by hand, and several conversions are also undone to confirm that the inverse
 * returns the starting value.
 */
#include "engine/fieldaxis.h"

#include "engine/resonance.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora {
namespace {

TEST(FieldAxis, AbsoluteAddsTheFirstSpeciesCentreAndMilliteslaDividesByTen)
{
    CalcRequest r;
    r.frequency = 9.5;
    r.species.front().g = 2.0060;
    SpeciesRequest second;
    // The second species has a different g and so a different centre, which would show up if the
    // origin were taken from it.
    second.g = 2.0;
    r.species.push_back(second);
    const long double origin = fieldOrigin(r);
    EXPECT_EQ(origin, centreField(2.0060, 9.5L));  // the species' g as the request holds it

    // The origin is about 3384 G, so -12.5 G is shown as roughly 3371 G or 337.1 mT on the
    // absolute axes.
    struct Case {
        FieldAxis axis;
        long double shown;
    } const cases[] = {
        {{FieldOrigin::Relative, FieldUnit::Gauss}, -12.5L},
        {{FieldOrigin::Relative, FieldUnit::Millitesla}, -1.25L},
        {{FieldOrigin::Absolute, FieldUnit::Gauss}, origin - 12.5L},
        {{FieldOrigin::Absolute, FieldUnit::Millitesla}, (origin - 12.5L) / 10},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(static_cast<double>(shownField(-12.5L, c.axis, origin)), static_cast<double>(c.shown), 1e-9);
        EXPECT_NEAR(static_cast<double>(relativeField(c.shown, c.axis, origin)), -12.5, 1e-9);
    }
}

TEST(FieldAxis, AbsoluteWithoutFrequencyIsRefused)
{
    CalcRequest r;
    // An origin of 0 stands for no known centre here, so only the absolute axis is refused; the
    // relative one never needs the frequency.
    EXPECT_EQ(fieldOrigin(r), 0);
    EXPECT_EQ(fieldAxisRefusal({FieldOrigin::Absolute, FieldUnit::Gauss}, r), kAbsoluteFieldNeedsFrequencyMessage);
    EXPECT_FALSE(fieldAxisRefusal({FieldOrigin::Relative, FieldUnit::Millitesla}, r));
    r.frequency = 9.4;
    EXPECT_FALSE(fieldAxisRefusal({FieldOrigin::Absolute, FieldUnit::Gauss}, r));
}

TEST(FieldAxis, CouplingInMegahertz)
{
    // 1 G at the free-electron g is 2.8025 MHz; 43.7 MHz of a nitroxide's nitrogen is 15.59 G.
    EXPECT_NEAR(static_cast<double>(couplingMHzOfGauss(1, 2.0023193L)), 2.80249, 1e-5);
    EXPECT_NEAR(static_cast<double>(couplingGaussOfMHz(43.7L, 2.0023L)), 15.593, 1e-3);
    // The round trip must use the same g both ways, since the factor between MHz and gauss is
    // proportional to g.
    EXPECT_NEAR(static_cast<double>(couplingGaussOfMHz(couplingMHzOfGauss(7.25L, 1.99L), 1.99L)), 7.25, 1e-15);
}

TEST(FieldAxis, WidthConventionsMatchTheShapes)
{
    // A Gaussian: half maximum at sqrt(2 ln 2) sigma, derivative extremes at +-sigma.
    const long double sigma = gaussianSigmaOf(2.3548200450309493L, WidthConvention::FullWidthHalfMax);
    EXPECT_NEAR(static_cast<double>(sigma), 1.0, 1e-12);
    // The peak-to-peak width spans -sigma to +sigma, so 3 gives 1.5, while the shape's own
    // convention passes the value through unchanged.
    EXPECT_EQ(gaussianSigmaOf(3, WidthConvention::PeakToPeak), 1.5L);
    EXPECT_EQ(gaussianSigmaOf(3, WidthConvention::Own), 3);
    // A Lorentzian: FWHM is 2 gamma, derivative extremes at +-gamma/sqrt(3).
    EXPECT_EQ(lorentzianGammaOf(3, WidthConvention::FullWidthHalfMax), 1.5L);
    const long double gamma = lorentzianGammaOf(1, WidthConvention::PeakToPeak);
    const auto derivative = [&](long double x) { return -2 * x * gamma / std::pow(gamma * gamma + x * x, 2); };
    const long double h = 1e-6L;
    // A peak-to-peak width of 1 puts the extremes at +-0.5, where the slope of the derivative must
    // vanish. The constant 1/pi is left out of the lambda because it does not move them.
    EXPECT_NEAR(static_cast<double>((derivative(0.5L + h) - derivative(0.5L - h)) / (2 * h)), 0.0, 1e-6);
    EXPECT_FALSE(widthConventionNamed("FWHM"));
    EXPECT_EQ(widthConventionNamed("pp"), WidthConvention::PeakToPeak);
}

}  // namespace
}  // namespace velmora
