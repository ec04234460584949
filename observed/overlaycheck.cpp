/*
 * Compares the overlay values with their bounds in a fixed order and returns a message for the
 * first one outside, or nothing when all fit.
 */
#include "observed/overlaycheck.h"

namespace velmora {

namespace {

std::string outside(const std::string& what, long long low, long long high)
{
    return "The " + what + " must lie between " + std::to_string(low) + " and " + std::to_string(high) + ".";
}

}  // namespace

std::optional<std::string> overlayError(const Overlay& overlay, int nobs)
{
    // Comes first, since with no points the centre check would report a range from 1 to 0.
    if (nobs < 1)
        return "No observed spectrum has been imported.";
    if (overlay.obsCenter < 1 || overlay.obsCenter > nobs)
        return outside("centre data point", 1, nobs);
    if (overlay.fieldFine < kFieldFineMin || overlay.fieldFine > kFieldFineMax)
        return outside("field fine shift", kFieldFineMin, kFieldFineMax);
    if (overlay.yScale < kYScaleMin || overlay.yScale > kYScaleMax)
        return outside("Y(obs) Scale", kYScaleMin, kYScaleMax);
    if (overlay.yOffset < kYOffsetMin || overlay.yOffset > kYOffsetMax)
        return outside("Y(obs) Offset", kYOffsetMin, kYOffsetMax);
    return std::nullopt;
}

}  // namespace velmora
