/*
 * Fits synthetic spectra whose couplings and line width are known, and checks the values,
 * residuals, progress reports, cancelling and refusals that come back. Outside the recovery cases
 * the fits begin with naphthaleneInput(), which a test may change before handing it to fitSpectrum
 * with a cancel flag. Both the values of a result and the choices in free follow the order of
 * fitParameters(): one coupling per usable row, then sigma, field position, intensity scale and
 * intensity offset. Tests index into that order directly, so changing it breaks them. The
 * NaphthaleneFit tests share one fit, which they read without changing it.
 */
#include "fit/spectrumfit.h"

#include "fit/fitrounding.h"
#include "engine/numtext.h"
#include "fit/overlayresidual.h"
#include "tests/support/synthetic.h"
#include "tests/support/tables.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <ostream>
#include <thread>

using namespace velmora;
using velmora::testing::makeTable;
using velmora::testing::Nuclei;
using velmora::testing::ObservedRecipe;
using velmora::testing::proton;
using velmora::testing::Row;

namespace {

// Noise of 2 % of the largest value, the level of a good measured spectrum.
constexpr double kNoise = 0.02;

const ObservedRecipe kNaphthalene{{{1, 4, 4.90}, {1, 4, 1.83}}, 0.2, 3480, 0.04, 1024, kNoise, 11};

// Starting guesses 15 % off the true couplings, one high and one low.
FitInput naphthaleneInput()
{
    // The member free is left unset here, and the fit then takes each parameter's freeByDefault.
    // Tests that want other choices set all six themselves.
    FitInput in;
    // 4.90 x 1.15 = 5.64 and 1.83 x 0.85 = 1.56, rounded to hundredths.
    in.table = makeTable({proton("5.64", "4"), proton("1.56", "4")});
    in.settings.sigma = "0.3";
    in.observed = syntheticObserved(kNaphthalene);
    in.overlay.obsCenter = in.observed.nobs() / 2;  // where the import puts it
    return in;
}

// Reads the text of the result, not the fitted double, so a comparison made with it includes the
// effect of rounding.
double valueOf(const FittedValue& v)
{
    return parseReal(v.text).value();
}

// Passed as the cancel flag by fits that must run to their end. It is const, so no test can set it
// for the others.
const std::atomic<bool> kGoOn{false};

}  // namespace

// ---- Recovery of known couplings from synthetic spectra ----

namespace {

// startRows and trueCouplings run in parallel: entry i of one belongs to entry i of the other. The
// true sigma is not repeated here, since the test takes it from the recipe.
struct RecoveryCase {
    const char* name;
    std::vector<Row> startRows;  // couplings 15 % off
    std::vector<double> trueCouplings;
    std::string startSigma;
    ObservedRecipe recipe;
    // GoogleTest finds this function by argument lookup and prints the name of the case in
    // failures instead of the bytes of the struct.
    friend void PrintTo(const RecoveryCase& c, std::ostream* os) { *os << c.name; }
};

}  // namespace

class FitRecovery : public ::testing::TestWithParam<RecoveryCase> {};

TEST_P(FitRecovery, findsEveryCouplingWithinTwoHundredthsAndSigmaWithinOneTenth)
{
    // The input is built from the case alone, with the overlay centred on the middle point as in
    // naphthaleneInput().
    const RecoveryCase& c = GetParam();
    FitInput in;
    in.table = makeTable(c.startRows);
    in.settings.sigma = c.startSigma;
    in.observed = syntheticObserved(c.recipe);
    in.overlay.obsCenter = in.observed.nobs() / 2;

    const FitResult r = fitSpectrum(in, kGoOn);
    ASSERT_FALSE(r.error) << *r.error;
    // Sigma and the three overlay values follow the couplings, hence + 4. The size is asserted
    // because the checks below index into the values.
    ASSERT_EQ(r.values.size(), c.trueCouplings.size() + 4);
    // The extra 1e-9 lets a text exactly 0.02 away pass, as the binary difference of two decimals
    // can come out slightly larger than 0.02.
    for (std::size_t i = 0; i < c.trueCouplings.size(); ++i)
        EXPECT_NEAR(valueOf(r.values[i]), c.trueCouplings[i], 0.02 + 1e-9) << r.values[i].parameter.label;
    // The first value after the couplings is sigma.
    EXPECT_NEAR(valueOf(r.values[c.trueCouplings.size()]), c.recipe.sigma, 0.1 + 1e-9);
    // The noise alone: its standard deviation in plot units is about 2 % of 100.
    EXPECT_LT(r.rmsRounded, 3.0);
}

// The starts lie 15 % to either side: 87.40 becomes 100.51 in one manganese case and 74.29 in the
// other. The nitroxide joins a large coupling to one of 0.20 G, just twice its sigma. The
// manganese points are 0.5 G apart, because the sextet spans 5 x 87.40 = 437 G and 1400 points
// must cover it.
INSTANTIATE_TEST_SUITE_P(
    Radicals, FitRecovery,
    ::testing::Values(
        RecoveryCase{"naphthaleneAnion", {proton("5.64", "4"), proton("1.56", "4")}, {4.90, 1.83}, "0.3", kNaphthalene},
        RecoveryCase{"naphthaleneAnionBothLow",
                     {proton("4.17", "4"), proton("1.56", "4")},
                     {4.90, 1.83},
                     "0.2",
                     ObservedRecipe{{{1, 4, 4.90}, {1, 4, 1.83}}, 0.2, 3480, 0.04, 1024, kNoise, 5}},
        RecoveryCase{"nitroxide",
                     {Row{"14N (I=1)", "2", "1", "13.26"}, proton("0.23", "12")},
                     {15.60, 0.20},
                     "0.1",
                     ObservedRecipe{{{2, 1, 15.60}, {1, 12, 0.20}}, 0.1, 3480, 0.04, 1400, kNoise, 12}},
        RecoveryCase{"manganeseSextet",
                     {Row{"55Mn (I=5/2)", "5", "1", "100.51"}},
                     {87.40},
                     "3.5",
                     ObservedRecipe{{{5, 1, 87.40}}, 3.0, 3480, 0.5, 1400, kNoise, 13}},
        RecoveryCase{"manganeseSextetLow",
                     {Row{"55Mn (I=5/2)", "5", "1", "74.29"}},
                     {87.40},
                     "2.5",
                     ObservedRecipe{{{5, 1, 87.40}}, 3.0, 3480, 0.5, 1400, kNoise, 14}}),
    [](const ::testing::TestParamInfo<RecoveryCase>& info) { return std::string(info.param.name); });

// ---- One naphthalene fit, looked at from several sides ----

class NaphthaleneFit : public ::testing::Test {
protected:
    // GoogleTest calls this once before the first test of the suite, so the fit is paid for once.
    static void SetUpTestSuite()
    {
        input_ = new FitInput(naphthaleneInput());
        // The callback captures nothing, as progress_ is static. The reports are kept in the order
        // they arrive, which the progress test relies on.
        result_ = new FitResult(fitSpectrum(*input_, kGoOn, [](const FitProgress& p) { progress_.push_back(p); }));
    }
    // Clearing progress_ matters when the suite runs again in the same process, as with
    // --gtest_repeat: old reports would stay in front of the new ones, and the iteration numbers
    // would appear to fall.
    static void TearDownTestSuite()
    {
        delete input_;
        delete result_;
        input_ = nullptr;
        result_ = nullptr;
        progress_.clear();
    }
    // Static, because GoogleTest makes a new fixture object for each test and the fit has to
    // outlive them. Both objects are owned here and deleted in TearDownTestSuite().
    static FitInput* input_;
    static FitResult* result_;
    static std::vector<FitProgress> progress_;
};
FitInput* NaphthaleneFit::input_ = nullptr;
FitResult* NaphthaleneFit::result_ = nullptr;
std::vector<FitProgress> NaphthaleneFit::progress_;

TEST_F(NaphthaleneFit, listsTheValuesInTheOrderOfTheFitWindow)
{
    // If the shared fit failed, values may be empty, so each test of this suite stops here before
    // it indexes into them.
    ASSERT_FALSE(result_->error);
    const std::vector<FitParameter> expected = fitParameters(input_->table);
    ASSERT_EQ(result_->values.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(result_->values[i].parameter.label, expected[i].label);
        EXPECT_EQ(result_->values[i].free, expected[i].freeByDefault);
    }
    EXPECT_EQ(expected[0].label, "Row 1: 1H (I=1/2)");
    // Rows count from 1 and list positions from 0, so the second entry names row 2.
    EXPECT_EQ(expected[1].row, 2);
}

TEST_F(NaphthaleneFit, reportsResidualsBeforeFittedAndRounded)
{
    ASSERT_FALSE(result_->error);
    // The start must be clearly bad, more than ten times the fitted residual; otherwise the limits
    // below would say little about the fit.
    EXPECT_GT(result_->rmsBefore, 10 * result_->rmsFitted);
    // The solver weighs residuals in observed units, so rounding may leave a hair less.
    EXPECT_LE(result_->rmsFitted, result_->rmsRounded * 1.01);
    // Rounding the values may cost at most a fifth of the fitted residual.
    EXPECT_LT(result_->rmsRounded, 1.2 * result_->rmsFitted);
    EXPECT_GT(result_->pointsUsed, 900);
    EXPECT_GT(result_->iterations, 0);
}

TEST_F(NaphthaleneFit, roundedResultIsWhatCalculateDraws)
{
    ASSERT_FALSE(result_->error);
    // Trailing zeros are dropped when a fitted value is written to the table: 4.90 becomes "4.9".
    EXPECT_EQ(result_->table.cell(ColCoupling, 1), "4.9");
    EXPECT_EQ(result_->table.cell(ColCoupling, 2), "1.83");
    EXPECT_EQ(result_->sigma, "0.2");
    EXPECT_EQ(result_->table.cell(ColNucleus, 1), input_->table.cell(ColNucleus, 1));

    // Copies, so that the calculation below leaves the shared result and input as they are for the
    // other tests. Sigma is not part of the table and has to be carried over separately.
    CouplingTable table = result_->table;
    CalcSettings settings = input_->settings;
    settings.sigma = result_->sigma;
    Calculator calculator;
    ASSERT_TRUE(calculator.calculate(table, settings).drawn);
    // Compared without a tolerance: the spectrum in the result must hold the same doubles
    // Calculate produces from the rounded table and sigma.
    EXPECT_EQ(calculator.spectrum().y_sum, result_->spectrum.y_sum);
    // The residual counts every observed point, also any beyond Calculate's own field range.
    const auto rms = overlayResidual(calculator.spectrum(), input_->observed, result_->overlay);
    ASSERT_TRUE(rms);
    EXPECT_EQ(result_->pointsUsed, input_->observed.nobs());
    EXPECT_EQ(result_->pointsObserved, input_->observed.nobs());
    EXPECT_NEAR(rms->rms, result_->rmsRounded, 0.1 * result_->rmsRounded);
    EXPECT_TRUE(result_->messages.empty());
}

TEST_F(NaphthaleneFit, givesStandardErrorsOfFreeValuesOnly)
{
    ASSERT_FALSE(result_->error);
    for (const FittedValue& v : result_->values) {
        // With the default choices the intensity offset is the value that takes this branch. A
        // fixed value comes back exactly as it started.
        if (!v.free) {
            EXPECT_FALSE(v.standardError) << v.parameter.label;
            EXPECT_EQ(v.fitted, v.start) << v.parameter.label;
            continue;
        }
        ASSERT_TRUE(v.standardError) << v.parameter.label;
        EXPECT_GT(*v.standardError, 0) << v.parameter.label;
        // Gauss for the couplings, sigma and the field; percent for the scale.
        const bool percent = v.parameter.kind == FitParameterKind::IntensityScale;
        EXPECT_LT(*v.standardError, percent ? 1.0 : 0.01) << v.parameter.label;
        // The scale is rounded to whole percent, so it moves by up to 0.5. The field goes to the
        // nearest observed point, at most half of the 0.04 G spacing away.
        EXPECT_NEAR(v.fitted, v.rounded, percent ? 0.5 : 0.02) << v.parameter.label;
    }
}

TEST_F(NaphthaleneFit, reportsProgressAfterEveryIteration)
{
    ASSERT_FALSE(result_->error);
    ASSERT_FALSE(progress_.empty());
    EXPECT_EQ(progress_.back().iteration, result_->iterations);
    // The last report must come from the last stage, and there must be more than one stage for the
    // order check below to mean anything.
    EXPECT_EQ(progress_.back().stage, progress_.back().stages);
    EXPECT_GT(progress_.back().stages, 1);
    // Neighbouring reports may share an iteration or a stage, but neither number may go back, even
    // when a new stage begins.
    for (std::size_t i = 1; i < progress_.size(); ++i) {
        EXPECT_GE(progress_[i].iteration, progress_[i - 1].iteration);
        EXPECT_GE(progress_[i].stage, progress_[i - 1].stage);
    }
    EXPECT_NEAR(progress_.back().rms, result_->rmsFitted, 0.05 * result_->rmsFitted);
}

// ---- Choices of free values ----

TEST(FitChoices, fixedValuesStayAsTheyAre)
{
    FitInput in = naphthaleneInput();
    in.table.setCell(ColCoupling, 2, "1.830");  // fixed, so kept as typed
    // Set to the true width, because a fixed sigma of 0.3 would leave a misfit that the one free
    // coupling could not remove.
    in.settings.sigma = "0.2";
    // In the order of fitParameters(): the first coupling is free; the second, sigma, field, scale
    // and offset are fixed.
    in.free = {true, false, false, false, false, false};
    const FitResult r = fitSpectrum(in, kGoOn);
    ASSERT_FALSE(r.error) << *r.error;
    EXPECT_NEAR(valueOf(r.values[0]), 4.90, 0.02);
    EXPECT_EQ(r.table.cell(ColCoupling, 2), "1.830");
    EXPECT_EQ(r.values[1].text, "1.830");
    EXPECT_EQ(r.values[1].fitted, 1.83);
    EXPECT_EQ(r.sigma, "0.2");
    EXPECT_EQ(r.values[2].fitted, 0.2);
    // The whole overlay is fixed. The input sets obsCenter alone, so 0, 100 and 0 below are the
    // values the other members start with.
    EXPECT_EQ(r.overlay.obsCenter, in.overlay.obsCenter);
    EXPECT_EQ(r.overlay.fieldFine, 0);
    EXPECT_EQ(r.overlay.yScale, 100);
    EXPECT_EQ(r.overlay.yOffset, 0);
}

TEST(FitChoices, fieldPositionAndIntensityFollowTheObservedSpectrum)
{
    // The spectrum's centre lies 0.37 G above the point the import chose, between two points;
    // the overlay starts with the wrong scale and offset.
    ObservedRecipe recipe = kNaphthalene;
    recipe.centre = 3480.37;
    // Cancels the shift of the centre for the points: 3480.37 - 0.37 = 3480, so they stay on the
    // old grid while the spectrum moves between them.
    recipe.gridShift = -0.37;
    FitInput in = naphthaleneInput();
    in.observed = syntheticObserved(recipe);
    in.overlay.yScale = 80;
    in.overlay.yOffset = 6;
    // The offset has to be freed explicitly, as it is fixed by default.
    in.free = {true, true, true, true, true, true};
    const FitResult r = fitSpectrum(in, kGoOn);
    ASSERT_FALSE(r.error) << *r.error;
    EXPECT_NEAR(valueOf(r.values[0]), 4.90, 0.02);
    EXPECT_NEAR(valueOf(r.values[1]), 1.83, 0.02);
    // The fitted field keeps the exact position, while the overlay can name just a point.
    EXPECT_NEAR(r.values[3].fitted, 3480.37, 0.01);
    // Points lie every 0.04 G from 3480; the nearest to 3480.37 is the one at 3480.36.
    EXPECT_EQ(r.overlay.obsCenter, in.overlay.obsCenter + 9);
    // The 0.01 G between that point and the fitted centre is dropped and not carried into
    // fieldFine.
    EXPECT_EQ(r.overlay.fieldFine, 0);
    EXPECT_NEAR(r.overlay.yScale, 100, 3);
    EXPECT_NEAR(r.overlay.yOffset, 0, 1);
    // The scale is shown as a whole number, the same one the overlay holds.
    EXPECT_EQ(r.values[4].text, std::to_string(r.overlay.yScale));
    EXPECT_LT(r.rmsRounded, 4.0);
}

// ---- Cancel ----

TEST(FitCancel, beforeTheStartFitsNothing)
{
    // Set before the call, so the fit must notice it before the first progress report.
    const std::atomic<bool> cancel{true};
    int calls = 0;
    const FitResult r = fitSpectrum(naphthaleneInput(), cancel, [&](const FitProgress&) { ++calls; });
    EXPECT_TRUE(r.cancelled);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(*r.error, "The fit was cancelled.");
    EXPECT_TRUE(r.values.empty());
    EXPECT_EQ(calls, 0);
}

TEST(FitCancel, duringTheFitStopsAtTheNextIteration)
{
    std::atomic<bool> cancel{false};
    int callsAfterCancel = 0;
    const FitResult r = fitSpectrum(naphthaleneInput(), cancel, [&](const FitProgress& p) {
        // Tested before the flag is set below, so the call that cancels is not counted. A later
        // call would mean that the fit went on for another iteration.
        if (cancel)
            ++callsAfterCancel;
        if (p.iteration >= 3)
            cancel = true;
    });
    EXPECT_TRUE(r.cancelled);
    EXPECT_TRUE(r.values.empty());
    EXPECT_EQ(callsAfterCancel, 0);
}

TEST(FitCancel, fromAnotherThreadStopsTheFitRunningThere)
{
    const FitInput in = naphthaleneInput();
    std::atomic<bool> cancel{false};
    std::atomic<bool> started{false};
    // Written by the worker and read after join(), which orders the two accesses; r therefore
    // needs no lock.
    FitResult r;
    std::thread worker([&] {
        r = fitSpectrum(in, cancel, [&](const FitProgress&) {
            started = true;
            while (!cancel)  // hold the fit until the other thread has pressed Cancel
                std::this_thread::yield();
        });
    });
    // Waits for the first report, so the cancel falls into a running fit and not before its start.
    // The callback holds the fit meanwhile, so it cannot finish first.
    while (!started)
        std::this_thread::yield();
    cancel = true;
    worker.join();
    EXPECT_TRUE(r.cancelled);
}

// ---- Refusals ----

namespace {

// spoil is a plain function pointer, so the lambdas given for it cannot capture anything.
struct RefusalCase {
    const char* name;
    void (*spoil)(FitInput&);
    std::string message;
    friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
};

}  // namespace

class FitRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(FitRefusals, sayWhyNothingWasFitted)
{
    // Each case spoils a fresh input that would otherwise fit, so the message can be traced to
    // that one change.
    FitInput in = naphthaleneInput();
    GetParam().spoil(in);
    const FitResult r = fitSpectrum(in, kGoOn);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(*r.error, GetParam().message);
    // A refusal and a cancelled fit both set error; this flag tells them apart.
    EXPECT_FALSE(r.cancelled);
    EXPECT_TRUE(r.values.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, FitRefusals,
    ::testing::Values(RefusalCase{"noObservedSpectrum", [](FitInput& in) { in.observed = ObservedSpectrum{}; },
                                  "No observed spectrum is loaded."},
                      RefusalCase{"onePointOnly",
                                  [](FitInput& in) {
                                      // A single point is refused with the same message as no
                                      // points at all.
                                      in.observed.assign({{3480, 0}});
                                      in.overlay.obsCenter = 1;
                                  },
                                  "No observed spectrum is loaded."},
                      RefusalCase{"centreBeyondThePoints", [](FitInput& in) { in.overlay.obsCenter = 5000; },
                                  "The centre point 5000 is not one of the observed points."},
                      RefusalCase{"noUsableRow",
                                  [](FitInput& in) {
                                      // A count of 0 makes the row unusable, which leaves no
                                      // coupling to fit.
                                      in.table = makeTable({Row{"1H (I=1/2)", "1", "0", "5"}});
                                  },
                                  kNoCouplingMessage},
                      RefusalCase{"everythingFixed", [](FitInput& in) { in.free.assign(6, false); },
                                  "Nothing to fit: every parameter is fixed."},
                      RefusalCase{"choicesOfAnotherTable", [](FitInput& in) { in.free.assign(5, true); },
                                  "The fit was given 5 choices for 6 parameters."},
                      RefusalCase{"couplingNotANumber", [](FitInput& in) { in.table.setCell(ColCoupling, 2, "1,83"); },
                                  "Row 2: the coupling constant is not a number."},
                      RefusalCase{"observedBeyondTheFieldRange",
                                  [](FitInput& in) {
                                      in.table = makeTable({proton("0.5")});  // -1..1 G
                                      // Centring near the first point leaves the others on one
                                      // side of it, so one shift can carry them all out of the
                                      // range.
                                      in.overlay.obsCenter = 1;
                                      in.overlay.fieldFine = -20;
                                  },
                                  "No observed point lies inside the calculated field range."},
                      RefusalCase{
                          "tooManyLines",
                          [](FitInput& in) {
                              // Thirty protons give 31 lines, and three such groups 31 x 31 x 31 =
                              // 29791, above the limit of 20000.
                              in.table = makeTable({proton("1", "30"), proton("0.5", "30"), proton("0.25", "30")});
                          },
                          "The table gives more than 20000 lines, too many for the fit."}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST(FitParameters, listUsableRowsThenSigmaAndTheOverlay)
{
    // Row 2 is empty and row 3 has a count of 0, so both are left out. Two couplings remain, and
    // with the four other parameters the list has 6 entries.
    const CouplingTable t =
        makeTable({proton("5"), Row{"", "", "", "", ""}, Row{"14N (I=1)", "2", "0", "3"}, Row{"", "1", "2", "4"}});
    const std::vector<FitParameter> p = fitParameters(t);
    ASSERT_EQ(p.size(), 6u);
    EXPECT_EQ(p[0].label, "Row 1: 1H (I=1/2)");
    EXPECT_EQ(p[1].label, "Row 4");  // counted but without a nucleus
    // The number of the row in the table is kept although the rows before it were skipped; the
    // position in the list is 1.
    EXPECT_EQ(p[1].row, 4);
    EXPECT_EQ(p[2].kind, FitParameterKind::Sigma);
    EXPECT_TRUE(p[2].freeByDefault);
    // With an observed spectrum, its position and scale are free by default; the offset is not.
    EXPECT_EQ(p[3].kind, FitParameterKind::FieldPosition);
    EXPECT_TRUE(p[3].freeByDefault);
    EXPECT_EQ(p[4].kind, FitParameterKind::IntensityScale);
    EXPECT_TRUE(p[4].freeByDefault);
    EXPECT_EQ(p[5].kind, FitParameterKind::IntensityOffset);
    EXPECT_FALSE(p[5].freeByDefault);
}

TEST(FitChoices, aCouplingWithoutEffectKeepsItsValueAndGetsNoStandardError)
{
    FitInput in = naphthaleneInput();
    // A nucleus of spin 0 has the single projection m = 0, so its coupling moves no line. The data
    // say nothing about its value, and a standard error would have no meaning.
    in.table = makeTable({proton("5.64", "4"), proton("1.56", "4"), Row{"12C", "0", "1", "3.5"}});
    const FitResult r = fitSpectrum(in, kGoOn);
    ASSERT_FALSE(r.error) << *r.error;
    EXPECT_NEAR(valueOf(r.values[0]), 4.90, 0.02);
    EXPECT_NEAR(valueOf(r.values[1]), 1.83, 0.02);
    // The third row adds a coupling, which moves sigma to index 3.
    EXPECT_EQ(r.values[2].text, "3.5");
    EXPECT_FALSE(r.values[2].standardError);
    EXPECT_TRUE(r.values[0].standardError);
    EXPECT_TRUE(r.values[1].standardError);
    EXPECT_TRUE(r.values[3].standardError);  // sigma
}
