/*
 * Compares standardErrors with values worked out by hand. It is given Jacobian columns, one per
 * fitted value, the sum of squared residuals and the number of points, and returns one optional
 * error per column in the same order. A straight line over ten points serves as the reference,
 * first alone, then mixed with columns that carry no information, and last in set-ups where no
 * column may get an error.
 */
#include "fit/standarderrors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

using namespace velmora;

namespace {

// Residuals y_k - (a + b x_k) at x_k = 0..9: the Jacobian columns with respect to a and b.
const std::vector<double> kIntercept(10, -1.0);
const std::vector<double> kSlope = [] {
    std::vector<double> c;
    for (int k = 0; k < 10; ++k)
        c.push_back(-k);
    return c;
}();

}  // namespace

// The textbook straight line: with s^2 = 8 / (10 - 2) = 1, var(b) = n / (n Sxx - Sx^2) and
// var(a) = Sxx / (n Sxx - Sx^2), here 10 / 825 and 285 / 825.
TEST(StandardErrors, areThoseOfAStraightLineFit)
{
    const auto errors = standardErrors({kIntercept, kSlope}, 8.0, 10);
    ASSERT_EQ(errors.size(), 2u);
    ASSERT_TRUE(errors[0] && errors[1]);
    EXPECT_NEAR(*errors[0], std::sqrt(285.0 / 825.0), 1e-12);
    EXPECT_NEAR(*errors[1], std::sqrt(10.0 / 825.0), 1e-12);
}

// An empty column stands for a fixed value. Neither it nor the zero column may use up a degree of
// freedom: s^2 stays 8 / (10 - 2) = 1, where counting four columns would give 8 / 6.
TEST(StandardErrors, fixedOrIneffectiveValuesGetNoneAndLeaveTheOthersAlone)
{
    const std::vector<double> zeros(10, 0.0);
    const auto errors = standardErrors({{}, kIntercept, zeros, kSlope}, 8.0, 10);
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_FALSE(errors[0]);
    EXPECT_FALSE(errors[2]);
    ASSERT_TRUE(errors[1] && errors[3]);
    EXPECT_NEAR(*errors[1], std::sqrt(285.0 / 825.0), 1e-12);
    EXPECT_NEAR(*errors[3], std::sqrt(10.0 / 825.0), 1e-12);
}

struct NoneCase {
    const char* name;
    std::vector<std::vector<double>> columns;
    int points;
};

void PrintTo(const NoneCase& c, std::ostream* os)
{
    *os << c.name;
}

class StandardErrorsWithheld : public ::testing::TestWithParam<NoneCase> {};

TEST_P(StandardErrorsWithheld, forEveryValue)
{
    const auto errors = standardErrors(GetParam().columns, 8.0, GetParam().points);
    ASSERT_EQ(errors.size(), GetParam().columns.size());
    for (const auto& e : errors)
        EXPECT_FALSE(e);
}

// Two equal columns make the normal matrix singular, and 2 points less 2 values leave 0 to divide
// by.
INSTANTIATE_TEST_SUITE_P(
    Jacobians, StandardErrorsWithheld,
    ::testing::Values(NoneCase{"valuesThatMoveTheResidualsAlike", {kIntercept, kSlope, kSlope}, 10},
                      NoneCase{"noDegreeOfFreedomLeft", {kIntercept, kSlope}, 2},
                      NoneCase{"everyValueFixed", {{}, {}}, 10},
                      NoneCase{"noValueWithAnEffect", {std::vector<double>(10, 0.0)}, 10}),
    [](const auto& info) { return std::string(info.param.name); });
