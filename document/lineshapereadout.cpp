/*
 * Builds the peak-to-peak width text, with a dash in place of the number when a parameter that the
 * line shape needs is unusable.
 */
#include "document/lineshapereadout.h"

#include "engine/numtext.h"

#include <cmath>

namespace velmora {

std::string peakToPeakText(LineShape shape, const std::string& sigmaText, double gamma)
{
    const std::string prefix = "\u0394Bpp = ";
    const auto sigma = parseReal(sigmaText);
    const bool sigmaUsable = sigma && *sigma > 0 && std::isfinite(*sigma);
    const bool gammaUsable = gamma > 0 && std::isfinite(gamma);
    const bool usable = shape == LineShape::Gaussian     ? sigmaUsable
                        : shape == LineShape::Lorentzian ? gammaUsable
                                                         : sigmaUsable && gammaUsable;
    if (!usable)
        return prefix + "\u2013 G";
    // The fallback 0 is reached only for a Lorentzian line, the one shape accepted without a
    // readable sigma.
    return prefix + formatFixed(peakToPeakWidth(shape, sigma.value_or(0), gamma), 0, 3) + " G";
}

}  // namespace velmora
