#include "document/fitapply.h"
#include "tests/support/tables.h"

#include <gtest/gtest.h>

using namespace velmora;
using velmora::testing::makeTable;
using velmora::testing::proton;

namespace {

// A fit of a one-proton table on three observed points: the coupling rounds to 4.9, sigma to
// 0.8 and the overlay's centre moves to point 2; `free` says which of the three may vary.
struct FitCase {
    CouplingTable table = makeTable({proton("4.41")});
    ObservedSpectrum observed;
    FitResult result;

    explicit FitCase(bool couplingFree = true, bool sigmaFree = true, bool centreFree = true)
    {
        observed.assign({{3300, 1}, {3301, -1}, {3302, 0}});
        result.table = table;
        result.table.setCell(ColCoupling, 1, "4.9");
        result.sigma = "0.8";
        result.overlay = Overlay{2, 1, 100, 0};
        add(FitParameterKind::Coupling, 1, couplingFree);
        add(FitParameterKind::Sigma, 0, sigmaFree);
        add(FitParameterKind::FieldPosition, 0, centreFree);
    }
    void add(FitParameterKind kind, int row, bool free)
    {
        FittedValue v;
        v.parameter.kind = kind;
        v.parameter.row = row;
        v.free = free;
        result.values.push_back(v);
    }
    FitApplyPlan plan(
        const CouplingTable& tableNow, const ObservedSpectrum& observedNow,
        const CouplingTextCheck& accepted = [](const std::string&) { return true; }) const
    {
        return planFitApply(table, observed, tableNow, observedNow, result, accepted);
    }
};

}  // namespace

TEST(FitApply, writesOnlyTheValuesTheFitWasFreeToChange)
{
    const FitCase all;
    const FitApplyPlan plan = all.plan(all.table, all.observed);
    ASSERT_FALSE(plan.refusal);
    EXPECT_EQ(plan.table.cell(ColCoupling, 1), "4.9");
    EXPECT_EQ(plan.sigma, std::optional<std::string>("0.8"));
    EXPECT_EQ(plan.obsCenter, std::optional<int>(2));
    EXPECT_EQ(plan.fieldFine, std::optional<int>(1));
    EXPECT_FALSE(plan.yScale);
    EXPECT_FALSE(plan.lineShape);

    const FitCase couplingOnly(true, false, false);
    const FitApplyPlan some = couplingOnly.plan(couplingOnly.table, couplingOnly.observed);
    ASSERT_FALSE(some.refusal);
    EXPECT_EQ(some.table.cell(ColCoupling, 1), "4.9");
    EXPECT_FALSE(some.sigma);
    EXPECT_FALSE(some.obsCenter);
}

// Each case spoils one thing between the fit's start and Apply; nothing may be written then.
struct Refusal {
    const char* name;
    void (*spoil)(FitCase&, CouplingTable& tableNow, ObservedSpectrum& observedNow);
    const char* message;
};

class FitApplyRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(FitApplyRefusal, writesNothingAndSaysWhy)
{
    FitCase fit;
    CouplingTable tableNow = fit.table;
    ObservedSpectrum observedNow = fit.observed;
    GetParam().spoil(fit, tableNow, observedNow);
    // A coupling check that refuses only the text "4.90".
    const FitApplyPlan plan = fit.plan(tableNow, observedNow, [](const std::string& text) { return text != "4.90"; });
    ASSERT_TRUE(plan.refusal);
    EXPECT_EQ(*plan.refusal, GetParam().message);
    EXPECT_FALSE(plan.sigma);
}

const Refusal kRefusals[] = {
    {"noResult", [](FitCase& f, CouplingTable&, ObservedSpectrum&) { f.result.error = "The fit was cancelled."; },
     "There is no fit result to apply."},
    {"tableEdited", [](FitCase&, CouplingTable& t, ObservedSpectrum&) { t.setCell(ColCoupling, 1, "4.4"); },
     "The coupling table has changed since the fit started; nothing was applied. Run the fit again."},
    {"otherSpectrum",
     [](FitCase&, CouplingTable&, ObservedSpectrum& o) {
         o.assign({{3300, 1}, {3301, -1}});
     },
     "The observed spectrum has changed since the fit started; nothing was applied. Run the fit again."},
    {"rowGone", [](FitCase& f, CouplingTable&, ObservedSpectrum&) { f.result.values.front().parameter.row = 2; },
     "The fit result names row 2, which the table does not hold; nothing was applied."},
    {"couplingRefused",
     [](FitCase& f, CouplingTable&, ObservedSpectrum&) { f.result.table.setCell(ColCoupling, 1, "4.90"); },
     "The fitted coupling \"4.90\" of row 1 is not a valid coupling constant; nothing was applied."},
};

INSTANTIATE_TEST_SUITE_P(FitApply, FitApplyRefusal, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });
