/*
 * Gets a covariance matrix from a singular value decomposition of the Jacobian, and carries such a
 * matrix over to derived values. Columns without information are left out of the decomposition but
 * keep their places in the result, so a caller can index it as it indexed the input.
 */
#include "fit/covariance.h"

#include "fit/standarderrors.h"

#include <Eigen/Dense>

namespace velmora {

std::optional<Covariance> covariance(const std::vector<std::vector<double>>& columns, double residualSum, int points)
{
    Covariance result;
    result.determined.assign(columns.size(), false);
    result.matrix.assign(columns.size(), std::vector<double>(columns.size(), 0.0));
    std::vector<std::size_t> used;
    for (std::size_t b = 0; b < columns.size(); ++b)
        if (!columns[b].empty() &&
            Eigen::Map<const Eigen::VectorXd>(columns[b].data(), static_cast<Eigen::Index>(columns[b].size()))
                    .squaredNorm() > 0)
            used.push_back(b);
    const auto p = static_cast<Eigen::Index>(used.size());
    const int degrees = points - static_cast<int>(p);
    // Tested before the degrees of freedom: with nothing to determine the answer is a zero matrix,
    // not a failure. The code below needs at least one used column.
    if (p == 0)
        return result;
    if (degrees <= 0)
        return std::nullopt;
    const auto n = static_cast<Eigen::Index>(columns[used.front()].size());
    Eigen::MatrixXd j(n, p);
    for (Eigen::Index c = 0; c < p; ++c)
        j.col(c) = Eigen::Map<const Eigen::VectorXd>(columns[used[static_cast<std::size_t>(c)]].data(), n);
    // Columns scaled to unit length, so that the condition speaks of separability, not of units.
    const Eigen::VectorXd norms = j.colwise().norm().transpose();
    const Eigen::MatrixXd scaled = j * norms.cwiseInverse().asDiagonal();
    const Eigen::JacobiSVD<Eigen::MatrixXd> svd(scaled, Eigen::ComputeThinV);
    const Eigen::VectorXd& singular = svd.singularValues();
    // Singular values come in decreasing order, so this sets the smallest against the largest. The
    // negated form also refuses a NaN.
    if (!(singular(p - 1) > kMinSeparability * singular(0)))
        return std::nullopt;
    // With scaled = U S V^T the inverse of scaled^T scaled is V S^-2 V^T; forming J^T J itself
    // would square the condition number.
    const Eigen::MatrixXd v = svd.matrixV() * singular.cwiseInverse().asDiagonal();
    const Eigen::MatrixXd inverse = v * v.transpose();
    const double variance = residualSum / degrees;
    for (Eigen::Index a = 0; a < p; ++a) {
        const std::size_t ia = used[static_cast<std::size_t>(a)];
        result.determined[ia] = true;
        // Dividing by both norms undoes the scaling: an inverse entry of 1, variance 4 and two
        // norms of 10 give 0.04.
        for (Eigen::Index b = 0; b < p; ++b)
            result.matrix[ia][used[static_cast<std::size_t>(b)]] = inverse(a, b) * variance / (norms(a) * norms(b));
    }
    return result;
}

std::vector<std::vector<double>> transformed(const std::vector<std::vector<double>>& slopes,
                                             const std::vector<std::vector<double>>& matrix)
{
    const std::size_t m = slopes.size(), n = matrix.size();
    std::vector<std::vector<double>> tc(m, std::vector<double>(n, 0.0)), out(m, std::vector<double>(m, 0.0));
    for (std::size_t i = 0; i < m; ++i)
        for (std::size_t k = 0; k < n; ++k)
            for (std::size_t l = 0; l < n; ++l)
                tc[i][l] += slopes[i][k] * matrix[k][l];
    for (std::size_t i = 0; i < m; ++i)
        for (std::size_t j = 0; j < m; ++j)
            for (std::size_t l = 0; l < n; ++l)
                out[i][j] += tc[i][l] * slopes[j][l];
    return out;
}

}  // namespace velmora
