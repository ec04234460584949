/*
 * Checks how a finished fit is written back into a request and how its result is put into words.
 * planFitApply() compares the request and observed spectrum the fit started from with the present
 * ones, and answers with a refusal or with the present request carrying the fitted values. FitCase
 * supplies a matching set, which a test may alter before asking for a plan. The text tests run no
 * fit: they fill the result structures by hand and compare exact strings.
 */
#include "document/fitapply.h"
#include "tests/support/tables.h"

#include <gtest/gtest.h>

using namespace velmora;
using velmora::testing::makeTable;
using velmora::testing::proton;

namespace {

// A fit of two species on three observed points: species 1's coupling ends at 4.90123456, the
// common sigma at 0.8123, the shares at 0.6 and 0.4 and the scale at 97 %.
struct FitCase {
    CalcRequest start;
    ObservedSpectrum observed;
    FitOutcome outcome;

    FitCase()
    {
        SpeciesRequest second;
        second.table = makeTable({proton("10")});
        start.species.front().table = makeTable({proton("4.41")});
        start.species.push_back(second);
        start.sigmaText = "1.0";
        start.sigma = 1.0;
        start.overlay = Overlay{2, 0, 100, 0};
        observed.assign({{3300, 1}, {3301, -1}, {3302, 0}});
        // The outcome begins as a copy of the start request, so only the values set below differ
        // from it as moved by the fit.
        outcome.fitted = start;
        outcome.fitted.species[0].table.setCell(ColCoupling, 1, "4.90123456");
        // Weights are relative: 120 / (120 + 80) is the share 0.6, and 80 / 200 is 0.4.
        outcome.fitted.species[0].weight = 120;
        outcome.fitted.species[1].weight = 80;
        outcome.fitted.sigma = 0.8123;
        outcome.fitted.sigmaText = "0.8123";
        outcome.fitted.overlay.yScale = 97;
        outcome.parameters.resize(1);
    }
    // Passes the stored start together with what the document holds now, so a test describes a
    // change by altering requestNow, observedNow or the outcome.
    FitApplyPlan plan(const CalcRequest& requestNow, const ObservedSpectrum& observedNow) const
    {
        return planFitApply(start, observed, requestNow, observedNow, outcome);
    }
};

}  // namespace

TEST(FitApply, writesTheFittedValuesUnroundedAndKeepsWhatTheFitDidNotTouch)
{
    const FitCase fit;
    CalcRequest now = fit.start;
    // These three changes must not lead to a refusal: a selected cell, the number of points and
    // the overlay's centre.
    now.species[0].table.row_selected = 1;
    now.points = 2048;
    now.overlay.obsCenter = 3;  // moved by the user while the fit ran; the fit held it
    const FitApplyPlan plan = fit.plan(now, fit.observed);
    ASSERT_FALSE(plan.refusal);
    const CalcRequest& r = plan.request;
    EXPECT_EQ(r.species[0].table.cell(ColCoupling, 1), "4.90123456");
    EXPECT_EQ(r.species[0].table.row_selected, 1);
    EXPECT_EQ(r.species[0].weight, 120);
    EXPECT_EQ(r.species[1].weight, 80);
    EXPECT_EQ(r.sigmaText, "0.8123");
    EXPECT_EQ(r.sigma, 0.8123);
    EXPECT_EQ(r.points, 2048);
    // The overlay is a merge of both sides: centre 3 from the user, scale 97 from the fit.
    EXPECT_EQ(r.overlay, (Overlay{3, 0, 97, 0}));
}

// Each case spoils one thing between the fit's start and Apply; nothing may be written then.
struct Refusal {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing. The FitCase is
    // passed too, since one case alters the outcome and not the present data.
    void (*spoil)(FitCase&, CalcRequest& requestNow, ObservedSpectrum& observedNow);
    const char* message;
};

class FitApplyRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(FitApplyRefusal, writesNothingAndSaysWhy)
{
    FitCase fit;
    CalcRequest requestNow = fit.start;
    ObservedSpectrum observedNow = fit.observed;
    GetParam().spoil(fit, requestNow, observedNow);
    const FitApplyPlan plan = fit.plan(requestNow, observedNow);
    ASSERT_TRUE(plan.refusal);
    EXPECT_EQ(*plan.refusal, GetParam().message);
}

// The message follows what differs: a coupling or the number of species counts as the table, sigma
// and weights as the model, and the points as the observed spectrum.
const Refusal kRefusals[] = {
    {"noResult", [](FitCase& f, CalcRequest&, ObservedSpectrum&) { f.outcome.error = "The fit was cancelled."; },
     "There is no fit result to apply."},
    {"tableEdited",
     [](FitCase&, CalcRequest& r, ObservedSpectrum&) { r.species[0].table.setCell(ColCoupling, 1, "4.4"); },
     "The coupling table has changed since the fit started; nothing was applied. Run the fit again."},
    {"speciesAdded", [](FitCase&, CalcRequest& r, ObservedSpectrum&) { r.species.push_back(r.species.front()); },
     "The coupling table has changed since the fit started; nothing was applied. Run the fit again."},
    {"sigmaTyped",
     [](FitCase&, CalcRequest& r, ObservedSpectrum&) {
         r.sigmaText = "0.9";
         r.sigma = 0.9;
     },
     "The model has changed since the fit started; nothing was applied. Run the fit again."},
    {"weightChanged", [](FitCase&, CalcRequest& r, ObservedSpectrum&) { r.species[1].weight = 50; },
     "The model has changed since the fit started; nothing was applied. Run the fit again."},
    {"otherSpectrum",
     [](FitCase&, CalcRequest&, ObservedSpectrum& o) {
         o.assign({{3300, 1}, {3301, -1}});
     },
     "The observed spectrum has changed since the fit started; nothing was applied. Run the fit again."},
};

// The names are used as they stand, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(FitApply, FitApplyRefusal, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// ---- Texts of a result ----

struct ValueText {
    const char* name;
    FitQuantity quantity;
    bool free;
    double start, value;
    std::optional<double> error;
    const char* fitted;
};

class FitValueText : public ::testing::TestWithParam<ValueText> {};

TEST_P(FitValueText, showsTheValueWithItsErrorToTheDigitsItsQuantityCarries)
{
    const ValueText& c = GetParam();
    FitParameterResult r;
    r.parameter.quantity = c.quantity;
    r.free = c.free;
    r.start = c.start;
    r.value = c.value;
    r.standardError = c.error;
    EXPECT_EQ(fitFittedText(r), c.fitted);
}

// The quantity sets the decimals for value and error alike: three for couplings and shares, five
// for g, one for the scale. So 2.003456 with an error of 0.0000123 becomes 2.00346 and 0.00001.
// The held sigma is written without padding zeros, 1.0 as 1.
const ValueText kValueTexts[] = {
    {"coupling", FitQuantity::Coupling, true, 4.41, 4.90123, 0.0021, "4.901 \u00b1 0.002"},
    {"couplingWithoutError", FitQuantity::Coupling, true, 4.41, 4.90123, std::nullopt, "4.901"},
    {"held", FitQuantity::Sigma, false, 1.0, 1.0, std::nullopt, "1 (fixed)"},
    {"share", FitQuantity::Weight, true, 0.5, 0.60049, 0.0042, "0.600 \u00b1 0.004"},
    {"g", FitQuantity::G, true, 2.0023, 2.003456, 0.0000123, "2.00346 \u00b1 0.00001"},
    {"scale", FitQuantity::Scale, true, 100, 97.26, 0.31, "97.3 \u00b1 0.3"},
};

INSTANTIATE_TEST_SUITE_P(FitApply, FitValueText, ::testing::ValuesIn(kValueTexts),
                         [](const ::testing::TestParamInfo<ValueText>& info) { return std::string(info.param.name); });

TEST(FitResultTexts, giveResidualsSharesNotesAndVerdict)
{
    FitOutcome out;
    out.rmsBefore = 12.3456;
    out.rmsAfter = 1.0234;
    out.pointsUsed = 812;
    EXPECT_EQ(fitResidualsText(out), "RMS residual: before 12.346, fitted 1.023 (812 points)");
    out.rmsCalculated = 1.05;
    EXPECT_EQ(fitResidualsText(out), "RMS residual: before 12.346, fitted 1.023, calculated 1.050 (812 points)");

    // A single species has nothing to share with, so its entry gives no text.
    out.shares = {{0.6, 0.004}};
    EXPECT_EQ(fitSharesText(out), "");
    out.shares = {{0.6, 0.004}, {0.4, std::nullopt}};
    EXPECT_EQ(fitSharesText(out), "Shares: species 1 0.600 \u00b1 0.004, species 2 0.400");

    EXPECT_EQ(fitNotesText(out), "");
    out.notes = {"One.", "Two."};
    EXPECT_EQ(fitNotesText(out), "One.\nTwo.");
    EXPECT_EQ(fitQualityText(out), "");
    out.poorReasons = {"A.", "B."};
    EXPECT_EQ(fitQualityText(out), "Poor fit: A. B.");
    EXPECT_EQ(correlationText(-0.99999), "-1.00");
    // 0.125 is exact in binary, a true tie that goes to the even digit and gives 0.12.
    EXPECT_EQ(correlationText(0.125), "0.12");
    // The sign is dropped when the value rounds to zero, so the text is not -0.00.
    EXPECT_EQ(correlationText(-0.004), "0.00");
}
