#pragma once
// The peak-to-peak width read-out of the line-shape panel, without any window.

#include "engine/lineshapes.h"

#include <string>

namespace velmora {

// "ΔBpp = 0.462 G" (UTF-8) for the line of this shape with the sigma box's text and gamma, the
// width of the derivative line between its two extremes to three decimals; gamma and the
// width variation play no part for Gaussian lines, and with a width variation the line of
// m = 0 is meant. A sigma or gamma that cannot make a line gives "ΔBpp = – G".
std::string peakToPeakText(LineShape shape, const std::string& sigmaText, double gamma);

}  // namespace velmora
