#pragma once
// Standard errors of fitted values from the Jacobian at the optimum.

#include <optional>
#include <vector>

namespace velmora {

// Smallest ratio of the least to the largest singular value of the scaled Jacobian for which
// standard errors are given.
inline constexpr double kMinSeparability = 1e-8;

// `columns` holds per value the derivatives of every residual (all of one length), or nothing
// for a value that was held fixed. The errors are the square roots of the diagonal of
// s^2 (J^T J)^-1, with s^2 = residualSum / (points - number of values used). A value the
// residuals do not depend on (a column of zeros) gets none; when the others are not separable
// from each other (see kMinSeparability), or no degree of freedom is left, none gets one.
std::vector<std::optional<double>> standardErrors(const std::vector<std::vector<double>>& columns, double residualSum,
                                                  int points);

}  // namespace velmora
