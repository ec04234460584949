// The peak-to-peak read-out of the line-shape panel, without a window.
#include "document/lineshapereadout.h"

#include <gtest/gtest.h>

#include <ostream>

namespace velmora {
namespace {

// Sigma is held as text and gamma as a number, the way peakToPeakText takes them, so a case can
// hand in a sigma that cannot be read.
struct ReadoutCase {
    const char* name;
    LineShape shape;
    std::string sigma;
    double gamma;
    std::string text;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReadoutCase.
void PrintTo(const ReadoutCase& c, std::ostream* os)
{
    *os << c.name;
}

class PeakToPeakReadout : public ::testing::TestWithParam<ReadoutCase> {};

TEST_P(PeakToPeakReadout, showsTheWidthBetweenTheExtremes)
{
    const ReadoutCase& c = GetParam();
    // The whole text is compared, unit and three decimals included. For the Lorentzian with gamma
    // 0.3 that is 2 * 0.3 / sqrt(3) = 0.3464, written as 0.346; where a width the shape needs is
    // missing, a dash stands in place of the number.
    EXPECT_EQ(peakToPeakText(c.shape, c.sigma, c.gamma), c.text);
}

constexpr auto G = LineShape::Gaussian;
constexpr auto L = LineShape::Lorentzian;
constexpr auto V = LineShape::Voigt;
INSTANTIATE_TEST_SUITE_P(
    Widths, PeakToPeakReadout,
    ::testing::Values(ReadoutCase{"gaussianIsTwoSigma", G, "1.0", 0.3, "\u0394Bpp = 2.000 G"},
                      ReadoutCase{"lorentzianIsTwoGammaOverRootThree", L, "1.0", 0.3, "\u0394Bpp = 0.346 G"},
                      ReadoutCase{"lorentzianNeedsNoSigma", L, "", 0.3, "\u0394Bpp = 0.346 G"},
                      ReadoutCase{"voigtWithoutLorentzianPartIsTheGaussian", V, "0.5", 1e-9, "\u0394Bpp = 1.000 G"},
                      // Gaussian and Lorentzian of equal half widths (0.353 G); the extremes of the convolution
                      // integral, summed directly, lie 0.8408 G apart.
                      ReadoutCase{"voigtOfEqualParts", V, "0.3", 0.3 * 1.1774100225154747, "\u0394Bpp = 0.841 G"},
                      ReadoutCase{"sigmaNotANumber", G, "wide", 0.3, "\u0394Bpp = \u2013 G"},
                      ReadoutCase{"voigtWithoutGamma", V, "1.0", 0, "\u0394Bpp = \u2013 G"},
                      ReadoutCase{"lorentzianWithoutGamma", L, "1.0", 0, "\u0394Bpp = \u2013 G"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmora
