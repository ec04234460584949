/*
 * Computes one standard error per value from the singular value decomposition of the Jacobian,
 * which avoids forming J^T J and squaring its condition number. Empty and zero columns are left
 * out, the rest are scaled, decomposed and scaled back. Each early return gives a full-length
 * vector without any errors.
 */
#include "fit/standarderrors.h"

#include <Eigen/Dense>

#include <cmath>
#include <cstddef>

namespace velmora {

std::vector<std::optional<double>> standardErrors(const std::vector<std::vector<double>>& columns, double residualSum,
                                                  int points)
{
    std::vector<std::optional<double>> errors(columns.size());
    std::vector<std::size_t> used;  // values the residuals depend on
    for (std::size_t b = 0; b < columns.size(); ++b)
        if (!columns[b].empty() &&
            Eigen::Map<const Eigen::VectorXd>(columns[b].data(), static_cast<Eigen::Index>(columns[b].size()))
                    .squaredNorm() > 0)
            used.push_back(b);
    const auto p = static_cast<Eigen::Index>(used.size());
    const int degrees = points - static_cast<int>(p);
    if (p == 0 || degrees <= 0)
        return errors;
    const auto n = static_cast<Eigen::Index>(columns[used.front()].size());
    Eigen::MatrixXd j(n, p);
    for (Eigen::Index c = 0; c < p; ++c)
        j.col(c) = Eigen::Map<const Eigen::VectorXd>(columns[used[static_cast<std::size_t>(c)]].data(), n);
    // Columns scaled to unit length, so that the condition number speaks of the values'
    // separability and not of their units.
    const Eigen::VectorXd norms = j.colwise().norm().transpose();
    const Eigen::MatrixXd scaled = j * norms.cwiseInverse().asDiagonal();
    const Eigen::JacobiSVD<Eigen::MatrixXd> svd(scaled, Eigen::ComputeThinV);
    const Eigen::VectorXd& singular = svd.singularValues();
    // Written as a negated comparison so that a NaN singular value also ends here.
    if (!(singular(p - 1) > kMinSeparability * singular(0)))
        return errors;
    // The squared length of row c of V S^-1 is the c-th diagonal element of the scaled (J^T J)^-1.
    // For a lone column of length 2 and variance 4, that element is 1 and the error sqrt(4) / 2 =
    // 1.
    const Eigen::MatrixXd v = svd.matrixV() * singular.cwiseInverse().asDiagonal();
    const double variance = residualSum / degrees;
    for (Eigen::Index c = 0; c < p; ++c)
        errors[used[static_cast<std::size_t>(c)]] = std::sqrt(v.row(c).squaredNorm() * variance) / norms(c);
    return errors;
}

}  // namespace velmora
