// The fit's outcome as velmora-calc and the Python module pass it on: the values as the report
// shows them.
#include "cli/requestfit.h"
#include "tests/support/tables.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

// A fitted parameter and the text expected for it. An error without a value stands for a parameter
// that has none, and the text then has no ± part.
struct ValueCase {
    const char* name;
    FitQuantity quantity;
    bool free;
    double value;
    std::optional<double> error;
    const char* shown;
};

class ReportedValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ReportedValue, showsTheDigitsItsErrorAsksFor)
{
    const ValueCase& c = GetParam();
    FitParameterResult v;
    v.parameter.quantity = c.quantity;
    v.free = c.free;
    // The same start for every case: a free parameter must show its fitted value and not this 1.5.
    v.start = 1.5;
    v.value = c.value;
    v.standardError = c.error;
    EXPECT_EQ(fittedValueText(v), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportedValue,
    ::testing::Values(
        ValueCase{"gaussToThousandthsAtLeast", FitQuantity::Coupling, true, 4.90123, 0.02, "4.901 ± 0.020"},
        ValueCase{"twoDigitsOfASmallError", FitQuantity::Coupling, true, 4.9000103, 0.000028, "4.900010 ± 0.000028"},
        ValueCase{"gToSixDecimals", FitQuantity::G, true, 2.00451234, 0.00002, "2.004512 ± 0.000020"},
        ValueCase{"shareToFourDecimals", FitQuantity::Weight, true, 0.7, 0.01, "0.7000 ± 0.0100"},
        ValueCase{"scaleToTenths", FitQuantity::Scale, true, 99.76, std::nullopt, "99.8"},
        ValueCase{"noSignOnZero", FitQuantity::Offset, true, -0.001, 0.35, "0.00 ± 0.35"},
        ValueCase{"heldShowsItsStart", FitQuantity::Sigma, false, 1.5, std::nullopt, "1.5 (fixed)"}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmora
