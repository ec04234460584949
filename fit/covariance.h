#pragma once
// The covariance of fitted values from the Jacobian of the residuals at the optimum, and what it
// gives for values that are functions of them.

#include <cstddef>
#include <optional>
#include <vector>

namespace velmora {

// `columns` holds per value the derivatives of every residual (all of one length), or nothing
// for a value that was held. The covariance is s^2 (J^T J)^-1, with s^2 = residualSum / (points
// - number of values used), over the values the residuals depend on (a column of zeros is
// left out: `determined` is false there and its row and column of `matrix` are 0). Empty when
// the values used are not separable from each other (kMinSeparability of fit/standarderrors.h)
// or no degree of freedom is left.
struct Covariance {
    std::vector<bool> determined;             // one per column
    std::vector<std::vector<double>> matrix;  // columns.size() square
};
std::optional<Covariance> covariance(const std::vector<std::vector<double>>& columns, double residualSum, int points);

// The covariance of values y = f(x) to first order: T C T^T, with T[i][j] = d y_i / d x_j.
std::vector<std::vector<double>> transformed(const std::vector<std::vector<double>>& slopes,
                                             const std::vector<std::vector<double>>& matrix);

}  // namespace velmora
