#pragma once
// From the continuous optimum to values the program's controls can hold: couplings in
// hundredths of a gauss, sigma in tenths, the overlay controls as integers within their bounds.

#include "observed/observedspectrum.h"

#include <string>

namespace velmora {

// The overlay spin edits' bounds (kFieldFineMin and the others) are engine/request.h's.

// Limits of the line-width controls: sigma steps down to 0.1 G at least; the line-shape panel's
// gamma box holds 0.01 to 1000 G in hundredths, its B and C boxes -1000 to 1000 G in thousandths.
inline constexpr double kSigmaMin = 0.1;
inline constexpr double kGammaMin = 0.01, kGammaMax = 1000;
inline constexpr double kWidthVariationMax = 1000;

// Gamma rounded to hundredths (ties to even) within the gamma box's limits.
double roundedGamma(double gauss);
// B or C rounded to thousandths within their boxes' limits.
double roundedWidthVariation(double gauss);

// Coupling in gauss rounded to hundredths (ties to even), never below 0.
double roundedCoupling(double gauss);
// The rounded coupling as the table holds it: digits and at most one "." ("12.35", "4.9", "0"),
// a text the coupling constant dialog accepts unchanged.
std::string couplingText(double gauss);

// Sigma in gauss rounded to a multiple of 0.1 (ties to even), at least 0.1.
double roundedSigma(double gauss);
// The rounded sigma as the sigma box holds it ("1.3", "0.1", "2").
std::string sigmaText(double gauss);

// The overlay controls nearest to a continuous overlay: Obs_Center is the observed point nearest
// to centreField (gauss, in the observed spectrum's own scale; the first of equally near points),
// Field_Fine the whole gauss still missing, Y_scale and Y_offset rounded; each kept within its
// bounds. The observed spectrum must hold at least one point.
Overlay roundedOverlay(const ObservedSpectrum& observed, double centreField, double yScale, double yOffset);

}  // namespace velmora
