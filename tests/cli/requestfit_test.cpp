// The fit's outcome as velmora-calc and the Python module pass it on: fitted couplings placed on
// the lattice that first-order positions need, and the values as the report shows them.
#include "cli/requestfit.h"
#include "tests/support/tables.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

struct LatticeCase {
    const char* name;
    testing::Row row;
    bool free;
    LinePositions positions;
    const char* written;  // the coupling cell afterwards
    bool noted;
};

class PlacedOnLattice : public ::testing::TestWithParam<LatticeCase> {};

TEST_P(PlacedOnLattice, movesOnlyFittedFirstOrderCouplingsToTheNearestPlaceableValue)
{
    const LatticeCase& c = GetParam();
    CalcRequest request;
    request.species.front().table = testing::makeTable({c.row});
    request.positions = c.positions;
    FitOutcome outcome;
    FitParameterResult coupling;
    coupling.parameter.quantity = FitQuantity::Coupling;
    coupling.parameter.row = 1;
    coupling.parameter.name = "a1";
    coupling.free = c.free;
    outcome.parameters.push_back(coupling);

    const std::vector<std::string> notes = placeOnLattice(outcome, request);
    EXPECT_EQ(request.species.front().table.cell(ColCoupling, 1), c.written);
    ASSERT_EQ(notes.size(), c.noted ? 1u : 0u);
    if (c.noted) {
        EXPECT_EQ(notes.front(), std::string("a1 is written as ") + c.written + " (fitted " + c.row.coupling +
                                     "): first-order line positions take couplings on the 0.005 G field lattice.");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlacedOnLattice,
    ::testing::Values(
        // Half-integer spins split into odd multiples of a / 2: steps of 0.01 G.
        LatticeCase{"protonToHundredths", testing::proton("4.8999999057776"), true, LinePositions::FirstOrder, "4.9",
                    true},
        LatticeCase{"protonNegativeKeepsItsSign", testing::proton("-2.3460001"), true, LinePositions::FirstOrder,
                    "-2.35", true},
        // Integer spins split into whole multiples of a: steps of 0.005 G.
        LatticeCase{"nitrogenToHalfHundredths", testing::nitrogen("15.3026"), true, LinePositions::FirstOrder, "15.305",
                    true},
        LatticeCase{"goneToZero", testing::proton("7.83520694582835E-6"), true, LinePositions::FirstOrder, "0", true},
        LatticeCase{"alreadyOnTheLattice", testing::proton("1.83"), true, LinePositions::FirstOrder, "1.83", false},
        // What the fit did not move, and exact positions, stay as they are.
        LatticeCase{"heldStaysAsTyped", testing::proton("10.0001"), false, LinePositions::FirstOrder, "10.0001", false},
        LatticeCase{"exactPositionsKeepTheValue", testing::proton("4.8999999057776"), true, LinePositions::Exact,
                    "4.8999999057776", false}),
    [](const ::testing::TestParamInfo<LatticeCase>& info) { return std::string(info.param.name); });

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
