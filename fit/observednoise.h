#pragma once
// How noisy an observed spectrum is, and when a fit to it is to be trusted.

#include "observed/observedspectrum.h"

namespace velmora {

// Least RMS residual compared with the noise before a fit counts as poor.
inline constexpr double kPoorNoiseRatio = 3.0;
// Largest RMS residual, as a share of the observed spectrum's own RMS variation about its mean
// (both as drawn), before a fit counts as poor: the model must explain most of the spectrum.
inline constexpr double kPoorExplainedShare = 0.5;
// Fewest observed points in all, and per free value, for a fit to be trusted.
inline constexpr int kMinFitPoints = 20;
inline constexpr int kMinPointsPerValue = 5;

// The least noise an observed spectrum is credited with, as a share of its intensity range.
// Data without noise (a calculated or smoothed spectrum) leave even the exact model a residual:
// the calculated spectrum is a polyline through points a tenth of a line width apart, which
// misses a line's curve by up to about 0.15 % of the range. A thousandth of the range stays
// below a pixel row of the picture and below the noise of a measured spectrum.
inline constexpr double kNoiseFloorShare = 1e-3;

// The noise observed intensities cannot lie below, in their own units: kNoiseFloorShare of their
// range, and the rounding of intensities stored in steps (a spectrometer's counts, the digits
// of a text file), the smallest step between two values over sqrt(12). 0 for fewer than two
// distinct intensities.
double observedNoiseFloor(const ObservedSpectrum& observed);

// Noise of observed intensities in their own units: the median absolute deviation of the
// differences between neighbouring points (by field), times 1.4826 / sqrt(2), the standard
// deviation of white noise; never below observedNoiseFloor. 0 with fewer than 3 points.
double observedNoise(const ObservedSpectrum& observed);

// RMS variation of the observed intensities about their mean, in their own units.
double observedVariation(const ObservedSpectrum& observed);

}  // namespace velmora
