// The fit of a whole model: mixtures and their shares, g on exact positions, Voigt lines that
// turn out Lorentzian, values kept as fitted, refusals (also of what cannot finish), and Cancel.
#include "fit/modelfit.h"

#include "engine/numtext.h"
#include "engine/resonance.h"
#include "observed/observedimport.h"
#include "tests/support/synthetic.h"
#include "tests/support/tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>

using namespace velmora;
using velmora::testing::calculatedObserved;
using velmora::testing::makeTable;
using velmora::testing::nitrogen;
using velmora::testing::proton;
using velmora::testing::Row;

namespace {

// The cancel flag for fits that run to their end; it is const and stays false.
const std::atomic<bool> kGoOn{false};

SpeciesRequest speciesOf(const std::vector<Row>& rows, double weight = 100)
{
    SpeciesRequest s;
    s.table = makeTable(rows);
    s.weight = weight;
    return s;
}

// Finds a result by its parameter's name. An unknown name throws, so that the test fails with that
// name instead of reading past the end. The reference points into out, which must outlive it.
const FitParameterResult& named(const FitOutcome& out, const std::string& name)
{
    const auto at = std::find_if(out.parameters.begin(), out.parameters.end(),
                                 [&](const FitParameterResult& p) { return p.parameter.name == name; });
    if (at == out.parameters.end())
        throw std::runtime_error("no parameter " + name);
    return *at;
}

// Matches a note by its whole text, so rewording a note in the fit fails the tests that look for
// it.
bool noted(const FitOutcome& out, const std::string& text)
{
    return std::find(out.notes.begin(), out.notes.end(), text) != out.notes.end();
}

// Collects the error, the notes and the reasons for a poor verdict in one text, printed when an
// expectation fails.
std::string everything(const FitOutcome& out)
{
    std::string text = out.error.value_or("");
    for (const std::string& n : out.notes)
        text += "\nnote: " + n;
    for (const std::string& r : out.poorReasons)
        text += "\npoor: " + r;
    return text;
}

// Two spin-trap adducts, 60 % and 40 %, Gaussian lines of 0.5 G; the start's couplings 5 % off
// and its weights equal.
FitRequest twoAdducts()
{
    // The truth makes the observed spectrum, and the start is a copy of it with other species, so
    // sigma begins at its true value. The couplings are moved in opposite directions: 14.9 becomes
    // 15.645 for the nitrogen and 14.155 for the proton.
    CalcRequest truth;
    truth.species = {speciesOf({nitrogen("14.9"), proton("14.9")}, 60),
                     speciesOf({nitrogen("16.1"), proton("23")}, 40)};
    truth.sigma = 0.5;
    FitRequest request;
    request.start = truth;
    request.start.species = {speciesOf({nitrogen("15.645"), proton("14.155")}),
                             speciesOf({nitrogen("16.905"), proton("21.85")})};
    request.observed = calculatedObserved(truth, -40, 40, 2048, 0.02, 41);
    // Points count from 1, so the middle one, 1024, lies at about -0.02 G. The centre therefore
    // starts close to the truth.
    request.start.overlay.obsCenter = request.observed.nobs() / 2;
    return request;
}

}  // namespace

// ---- Mixtures ----

class AdductMixture : public ::testing::Test {
protected:
    // The fit is run once for the suite because it costs far more than the checks. The tests share
    // the outcome and must only read it, as their order is not to matter.
    static void SetUpTestSuite() { out_ = new FitOutcome(fitModel(twoAdducts(), kGoOn)); }
    static void TearDownTestSuite()
    {
        delete out_;
        // Cleared so that no stale pointer is left if the suite is set up again.
        out_ = nullptr;
    }
    static FitOutcome* out_;
};
FitOutcome* AdductMixture::out_ = nullptr;

TEST_F(AdductMixture, findsTheSharesWithTheirErrorsAndTheCouplings)
{
    const FitOutcome& out = *out_;
    ASSERT_FALSE(out.error) << everything(out);
    ASSERT_EQ(out.shares.size(), 2u);
    // The start's equal weights mean a share of 0.5, so reaching 0.6 takes a real move of the fit.
    EXPECT_NEAR(out.shares[0].share, 0.6, 0.01);
    EXPECT_NEAR(out.shares[0].share + out.shares[1].share, 1.0, 1e-12);
    ASSERT_TRUE(out.shares[0].standardError && out.shares[1].standardError);
    // Two shares that add up to 1 have one error between them.
    EXPECT_NEAR(*out.shares[0].standardError, *out.shares[1].standardError, 1e-9);
    EXPECT_LT(*out.shares[0].standardError, 0.01);
    // Names of the first species' couplings carry no prefix here; the second species' begin with
    // 2:.
    EXPECT_NEAR(named(out, "a1").value, 14.9, 0.02);
    EXPECT_NEAR(named(out, "2:a2").value, 23.0, 0.02);
    EXPECT_FALSE(out.poor()) << everything(out);
}

TEST_F(AdductMixture, givesTheWeightsAsFittedInTheRequestAndTheSharesAsParameters)
{
    const FitOutcome& out = *out_;
    ASSERT_FALSE(out.error) << everything(out);
    // As a parameter a weight is reported as its share, from 0 to 1. The fitted request keeps the
    // scale of the user's weights, so a share of 0.6 appears there as 120 of 200.
    EXPECT_DOUBLE_EQ(named(out, "1:weight").value, out.shares[0].share);
    // The start's weights added up to 200: so do the fitted ones.
    EXPECT_NEAR(out.fitted.species[0].weight, 200 * out.shares[0].share, 1e-9);
    EXPECT_NEAR(out.fitted.species[0].weight + out.fitted.species[1].weight, 200, 1e-9);
}

TEST_F(AdductMixture, correlatesTheFreeValuesAndGivesEveryResidual)
{
    const FitOutcome& out = *out_;
    ASSERT_FALSE(out.error) << everything(out);
    const std::size_t n = out.correlated.size();
    ASSERT_EQ(out.correlation.size(), n);
    ASSERT_GE(n, 9u);  // four couplings, sigma, two shares, centre, scale
    for (std::size_t i = 0; i < n; ++i) {
        EXPECT_NEAR(out.correlation[i][i], 1.0, 1e-9);
        for (std::size_t j = 0; j < n; ++j)
            EXPECT_NEAR(out.correlation[i][j], out.correlation[j][i], 1e-12);
    }
    // The list correlated says which parameter a row of the matrix belongs to. Parameters 5 and 6
    // are the two shares, so a change in the order of parameters must be followed here. One share
    // rises exactly as the other falls, hence the correlation of -1.
    const auto share1 = std::find(out.correlated.begin(), out.correlated.end(), 5) - out.correlated.begin();
    const auto share2 = std::find(out.correlated.begin(), out.correlated.end(), 6) - out.correlated.begin();
    EXPECT_NEAR(out.correlation[static_cast<std::size_t>(share1)][static_cast<std::size_t>(share2)], -1.0, 1e-9);
    ASSERT_EQ(out.residuals.size(), 2048u);
    // The reported rms must be the one these residuals give: the root of their mean square over
    // the 2048 points, with no correction for the number of free values.
    double sum = 0;
    for (double r : out.residuals)
        sum += r * r;
    EXPECT_NEAR(std::sqrt(sum / 2048), out.rmsAfter, 1e-9);
    EXPECT_GT(out.rmsBefore, 5 * out.rmsAfter);
}

TEST(MixtureShares, aSpeciesTheSpectrumLacksGoesToNoShare)
{
    CalcRequest truth;
    truth.species = {speciesOf({nitrogen("14.9"), proton("14.9")})};
    truth.sigma = 0.5;
    FitRequest request;
    request.start = truth;
    // The absent species starts with a weight of 30 beside the default 100, a share of about 0.23,
    // and has to fall below 0.01 without spoiling the couplings of the other.
    request.start.species.push_back(speciesOf({nitrogen("16.1"), proton("23")}, 30));
    request.observed = calculatedObserved(truth, -40, 40, 2048, 0.02, 42);
    request.start.overlay.obsCenter = request.observed.nobs() / 2;
    const FitOutcome out = fitModel(request, kGoOn);
    ASSERT_FALSE(out.error) << everything(out);
    EXPECT_LT(out.shares[1].share, 0.01);
    EXPECT_NEAR(named(out, "a1").value, 14.9, 0.02);
}

TEST(MixtureShifts, aSecondSpeciesOffCentreWithItsOwnWidthIsPlacedAndBroadened)
{
    CalcRequest truth;
    truth.species = {speciesOf({nitrogen("14.9"), proton("14.9")}, 70), speciesOf({nitrogen("16.1")}, 30)};
    truth.species[1].shift = 1.3;
    // A sigma of its own makes the second species' width a separate parameter, 2:sigma, while
    // sigma is left to the first species.
    truth.species[1].sigma = 0.8;
    truth.sigma = 0.4;
    FitRequest request;
    request.start = truth;
    request.start.species[1].shift = 0;
    request.start.species[1].sigma = 0.6;
    // The shift is named so that it is fitted. The second species' width needs no naming.
    request.free = {"2:shift"};
    request.observed = calculatedObserved(truth, -40, 40, 2048, 0.02, 46);
    request.start.overlay.obsCenter = request.observed.nobs() / 2;
    const FitOutcome out = fitModel(request, kGoOn);
    ASSERT_FALSE(out.error) << everything(out);
    EXPECT_NEAR(named(out, "2:shift").value, 1.3, 0.02);
    EXPECT_NEAR(named(out, "2:sigma").value, 0.8, 0.02);
    EXPECT_NEAR(named(out, "sigma").value, 0.4, 0.01);
    // A tolerance of 0 asks for the very same number: the request must hold the fitted value
    // unrounded.
    EXPECT_NEAR(out.fitted.species[1].shift, named(out, "2:shift").value, 0);
    EXPECT_NEAR(*out.fitted.species[1].sigma, named(out, "2:sigma").value, 0);
    EXPECT_FALSE(out.poor()) << everything(out);
}

// ---- g on exact positions, with the absolute field ----

namespace {

// Copper in its natural isotope mixture at 9.4 GHz, g 2.12, exact positions; the start's g
// 1 % high.
FitRequest copper()
{
    // A g 1 % too high puts the centre near 3137 G instead of 3168 G, about 31 G low, against a
    // splitting of 80 G or more between the lines.
    CalcRequest truth;
    truth.species = {speciesOf({{"63Cu (I=3/2)", "3", "1", "80"}}, 69.15),
                     speciesOf({{"65Cu (I=3/2)", "3", "1", "85.697"}}, 30.85)};
    truth.species[0].g = truth.species[1].g = 2.12;
    truth.frequency = 9.4;
    truth.positions = LinePositions::Exact;
    truth.sigma = 8;
    FitRequest request;
    request.start = truth;
    request.start.species[0].g = request.start.species[1].g = 2.1412;
    request.observed = calculatedObserved(truth, -450, 450, 2048, 0.02, 43);
    return request;
}

}  // namespace

TEST(GOnExactPositions, isFoundFromOnePercentOffWithTheObservedSpectrumAtItsOwnFields)
{
    const FitRequest request = copper();
    const FitOutcome out = fitModel(request, kGoOn);
    ASSERT_FALSE(out.error) << everything(out);
    EXPECT_NEAR(named(out, "1:g").value, 2.12, 0.0005);
    EXPECT_NEAR(named(out, "2:g").value, 2.12, 0.0005);
    EXPECT_NEAR(out.fitted.species[0].g, named(out, "1:g").value, 0);
    // The centre, a correction of the observed fields, was held at 0.
    EXPECT_FALSE(named(out, "center").free);
    EXPECT_EQ(named(out, "center").value, 0);
    // The overlay's centre is the resonance field of the first species' fitted g at 9.4 GHz, not a
    // point picked from the observed spectrum.
    EXPECT_NEAR(out.overlay.centreField, static_cast<double>(centreField(named(out, "1:g").value, 9.4)), 1e-6);
    // Calculate, on exact positions, draws what the model drew.
    ASSERT_TRUE(out.rmsCalculated);
    EXPECT_NEAR(*out.rmsCalculated, out.rmsAfter, 0.02 * out.rmsAfter);
    EXPECT_FALSE(out.poor()) << everything(out);
}

TEST(GOnExactPositions, aFreedCentreHoldsTheFirstG)
{
    FitRequest request = copper();
    request.free = {"center"};
    // The first g will be held, so it has to start at its true value; left 1 % high, it could not
    // be corrected except by moving the centre.
    request.start.species[0].g = request.start.species[1].g = 2.12;
    const FitOutcome out = fitModel(request, kGoOn);
    ASSERT_FALSE(out.error) << everything(out);
    EXPECT_FALSE(named(out, "1:g").free);
    EXPECT_EQ(named(out, "1:g").value, 2.12);
    EXPECT_TRUE(noted(out, "1:g is held: the centre is free, and both place the same lines."));
    EXPECT_NEAR(named(out, "center").value, 0, 0.5);
}

// Fremy's salt in glycerol, measured, with the frequency its file states: the spectrum keeps its
// own fields, so g alone places the lines; it is found from 0.05 % off on either side.
TEST(GOnExactPositions, ofAMeasuredSpectrumAtItsOwnFieldsWithItsFrequency)
{
#ifdef VELMORA_SANITIZED
    GTEST_SKIP() << "too slow under the sanitizers; runs in the optimised build";
#endif
    const ObservedImport imported = importObservedSpectrum(std::filesystem::path(VELMORA_BRUKER_DATA) / "frem_gly.par");
    // Each part of the import is asserted before it is dereferenced below.
    ASSERT_TRUE(imported.ok()) << *imported.error;
    ASSERT_TRUE(imported.frequencyGHz);
    FitRequest request;
    request.start.species = {speciesOf({nitrogen("13")})};
    request.start.frequency = imported.frequencyGHz;
    request.start.positions = LinePositions::Exact;
    request.start.shape = LineShape::Voigt;
    request.start.sigma = 0.4;
    request.start.gamma = 0.2;
    // Row 1 is named with B and C at 0, so the width may come to vary over the nitrogen although
    // it starts uniform.
    request.start.species[0].widthVariation = {1, 0, 0};
    request.start.overlay.obsCenter = imported.obsCenter;
    request.observed = *imported.spectrum;
    std::vector<double> found;
    // The two starts lie 0.001 on either side of 2.0055.
    for (const double g : {2.0045, 2.0065}) {
        request.start.species[0].g = g;
        const FitOutcome out = fitModel(request, kGoOn);
        ASSERT_FALSE(out.error) << everything(out);
        EXPECT_FALSE(named(out, "center").free);
        EXPECT_EQ(named(out, "center").value, 0);
        EXPECT_TRUE(named(out, "1:g").free);
        EXPECT_NEAR(named(out, "1:g").value, 2.0055, 0.0002);
        EXPECT_NEAR(named(out, "a1").value, 13.0, 0.05);
        EXPECT_LT(out.rmsAfter, 1.0);
        EXPECT_FALSE(out.poor()) << everything(out);
        found.push_back(named(out, "1:g").value);
    }
    // Much tighter than the tolerance of 0.0002 against the expected g: both starts must end in
    // the same minimum, not merely near it.
    EXPECT_NEAR(found[0], found[1], 1e-5);
}

// ---- Voigt lines that are Lorentzian ----

TEST(VoigtWidths, sigmaGoesToZeroForLorentzianLinesWithAdviceAndAGoodVerdict)
{
    CalcRequest truth;
    truth.species = {speciesOf({nitrogen("13")})};
    truth.shape = LineShape::Lorentzian;
    truth.gamma = 0.45;
    FitRequest request;
    request.start = truth;
    // The fit is given the wrong shape on purpose, with the width divided evenly between sigma and
    // gamma. It has to move all of it into gamma.
    request.start.shape = LineShape::Voigt;
    request.start.sigma = 0.3;
    request.start.gamma = 0.3;
    request.observed = calculatedObserved(truth, -30, 30, 2048, 0.01, 44);
    request.start.overlay.obsCenter = request.observed.nobs() / 2;
    const FitOutcome out = fitModel(request, kGoOn);
    ASSERT_FALSE(out.error) << everything(out);
    // Exactly 0, not merely small: the value has to reach its bound, and the note about Lorentzian
    // lines goes with it.
    EXPECT_EQ(named(out, "sigma").value, 0);
    EXPECT_NEAR(named(out, "gamma").value, 0.45, 0.01);
    EXPECT_TRUE(noted(out, "sigma went to 0: the lines are Lorentzian.")) << everything(out);
    EXPECT_FALSE(out.poor()) << everything(out);
    // The request keeps Voigt lines with the least width the engine takes.
    EXPECT_EQ(out.fitted.shape, LineShape::Voigt);
    EXPECT_EQ(out.fitted.sigma, kMinWidth);
    // No refusal means that the fitted request can be handed straight to the engine, which a sigma
    // of 0 in a Voigt shape would prevent.
    EXPECT_FALSE(requestRefusal(out.fitted));
}

// The width varying over the nitrogen's projection: each line's own Lorentzian width is found.
TEST(VoigtWidths, widthVariationOverARowIsFoundFromNone)
{
    CalcRequest truth;
    truth.species = {speciesOf({nitrogen("14.5")})};
    truth.shape = LineShape::Voigt;
    truth.sigma = 0.2;
    truth.gamma = 0.5;
    // Gamma 0.5 with B 0.15 and C 0.06 gives widths of 0.41, 0.5 and 0.71 at m = -1, 0 and 1.
    truth.species[0].widthVariation = {1, 0.15, 0.06};
    FitRequest request;
    request.start = truth;
    // The row stays named while B and C start at 0. Naming it is enough for both to be fitted, as
    // the request frees nothing by name.
    request.start.species[0].widthVariation = {1, 0, 0};
    request.start.gamma = 0.4;
    request.observed = calculatedObserved(truth, -30, 30, 2048, 0.01, 47);
    request.start.overlay.obsCenter = request.observed.nobs() / 2;
    const FitOutcome out = fitModel(request, kGoOn);
    ASSERT_FALSE(out.error) << everything(out);
    EXPECT_TRUE(named(out, "width-b").free);
    EXPECT_NEAR(named(out, "width-b").value, 0.15, 0.01);
    EXPECT_NEAR(named(out, "width-c").value, 0.06, 0.01);
    EXPECT_NEAR(named(out, "gamma").value, 0.5, 0.01);
    EXPECT_EQ(out.fitted.species[0].widthVariation.B, named(out, "width-b").value);
    EXPECT_EQ(out.fitted.species[0].widthVariation.C, named(out, "width-c").value);
    EXPECT_FALSE(out.poor()) << everything(out);
}

// ---- Values kept as fitted ----

TEST(FittedValues, areKeptWithEveryDigitAndAFitFromThemStartsWhereTheLastEnded)
{
    const FitRequest request = twoAdducts();
    const FitOutcome first = fitModel(request, kGoOn);
    ASSERT_FALSE(first.error) << everything(first);
    const FitParameterResult& a1 = named(first, "a1");
    const std::string cell = first.fitted.species[0].table.cell(ColCoupling, 1);
    EXPECT_EQ(cell, formatGeneral(a1.value));
    // Guards the check above: a value that happened to fall on a hundredth would pass even if the
    // fit had rounded it.
    EXPECT_NE(roundToDecimals(a1.value, 2), a1.value);  // not the hundredths a control holds
    EXPECT_EQ(first.fitted.sigmaText, formatGeneral(named(first, "sigma").value));
    EXPECT_EQ(first.fitted.sigma, named(first, "sigma").value);
    FitRequest again = request;
    again.start = first.fitted;
    // The overlay inside the start holds whole-number controls. The exact centre and scale are
    // passed separately, since a second fit started from the rounded ones would begin with a
    // larger rms than the first ended with.
    again.overlay = first.overlay;
    const FitOutcome second = fitModel(again, kGoOn);
    ASSERT_FALSE(second.error) << everything(second);
    EXPECT_NEAR(second.rmsBefore, first.rmsAfter, 1e-6 * first.rmsAfter);
    // The second fit may improve on the first but not worsen it, apart from rounding in the last
    // digits.
    EXPECT_LE(second.rmsAfter, first.rmsAfter * (1 + 1e-9));
}

TEST(FittedValues, overlayControlsComeAsNearAsTheyCan)
{
    const FitRequest request = twoAdducts();
    const FitOutcome out = fitModel(request, kGoOn);
    ASSERT_FALSE(out.error) << everything(out);
    const ObservedPoint centre = *request.observed.point(out.fitted.overlay.obsCenter);
    // The nearest observed point is at most half a spacing away: 80 G over 2047 intervals is 0.039
    // G, so about 0.02 G.
    EXPECT_LE(std::abs(centre.field + out.fitted.overlay.fieldFine - out.overlay.centreField), 0.5 * 80.0 / 2047);
    EXPECT_EQ(out.fitted.overlay.yScale, static_cast<int>(std::lround(out.overlay.scale)));
}

// Four proton rows from 15 % off need the search: run twice with one seed it compares the same
// starts and ends on the same values to the last digit, though it refines on two threads.
TEST(FittedValues, theSameSeedGivesTheSameResult)
{
    CalcRequest truth;
    truth.species = {speciesOf({nitrogen("14.2"), proton("9.1"), proton("3.4", "2"), proton("1.2", "3")})};
    truth.sigma = 0.3;
    FitRequest request;
    request.start = truth;
    // The couplings alternate between 15 % high and 15 % low, for example 14.2 to 16.33 and 9.1 to
    // 7.735, so that no common scaling puts them right.
    request.start.species = {speciesOf({nitrogen("16.33"), proton("7.735"), proton("3.91", "2"), proton("1.02", "3")})};
    request.observed = calculatedObserved(truth, -30, 30, 2048, 0.02, 48);
    request.start.overlay.obsCenter = request.observed.nobs() / 2;
    request.seed = 7;
    const FitOutcome first = fitModel(request, kGoOn);
    const FitOutcome second = fitModel(request, kGoOn);
    ASSERT_FALSE(first.error) << everything(first);
    ASSERT_FALSE(second.error) << everything(second);
    // More than one start shows that the search did run; otherwise the comparison would say
    // nothing about the seed or the threads.
    EXPECT_GT(first.starts, 1);
    EXPECT_EQ(first.starts, second.starts);
    ASSERT_EQ(first.parameters.size(), second.parameters.size());
    // Compared for exact equality, so the result may not depend on which thread finishes first.
    for (std::size_t k = 0; k < first.parameters.size(); ++k)
        EXPECT_EQ(first.parameters[k].value, second.parameters[k].value) << first.parameters[k].parameter.name;
    EXPECT_EQ(first.fitted, second.fitted);
    EXPECT_NEAR(named(first, "a2").value, 9.1, 0.02);
    EXPECT_NEAR(named(first, "a4").value, 1.2, 0.02);
    EXPECT_FALSE(first.poor()) << everything(first);
}

// ---- Refusals ----

namespace {

struct RefusalCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*spoil)(FitRequest&);
    std::string message;  // the whole message, or how it begins (`opening`)
    // Set for a message that goes on with a computed amount, where the fixed beginning alone is
    // compared.
    bool opening = false;
    friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
};

}  // namespace

class FitModelRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(FitModelRefusals, sayWhyNothingWasFitted)
{
    // Each case spoils a request that can otherwise be fitted, so the refusal comes from that one
    // change.
    FitRequest request = twoAdducts();
    GetParam().spoil(request);
    const FitOutcome out = fitModel(request, kGoOn);
    ASSERT_TRUE(out.error);
    EXPECT_EQ(GetParam().opening ? out.error->substr(0, GetParam().message.size()) : *out.error, GetParam().message);
    EXPECT_FALSE(out.cancelled);
    // A refusal leaves no parameters behind that could be taken for a result.
    EXPECT_TRUE(out.parameters.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Requests, FitModelRefusals,
    ::testing::Values(RefusalCase{"noObservedSpectrum", [](FitRequest& r) { r.observed = ObservedSpectrum{}; },
                                  "No observed spectrum is loaded."},
                      RefusalCase{"centreBeyondThePoints", [](FitRequest& r) { r.start.overlay.obsCenter = 5000; },
                                  "The centre point 5000 is not one of the observed points."},
                      RefusalCase{"noUsableRow",
                                  [](FitRequest& r) {
                                      // A count of 0 nuclei makes the row unusable. Both species
                                      // get such a table, as one usable row would leave something
                                      // to fit.
                                      for (SpeciesRequest& s : r.start.species)
                                          s.table = makeTable({Row{"1H (I=1/2)", "1", "0", "5"}});
                                  },
                                  "No coupling defined yet!"},
                      RefusalCase{"everythingHeld",
                                  [](FitRequest& r) {
                                      // Couplings without a prefix covers the first species alone,
                                      // so the second has to be named as well.
                                      r.fix = {"couplings", "2:couplings", "sigma", "weights", "center", "scale"};
                                  },
                                  "Nothing to fit: every parameter is fixed."},
                      RefusalCase{"aNameOfNoParameter", [](FitRequest& r) { r.free = {"3:a1"}; },
                                  "This model has no parameter '3:a1'."},
                      RefusalCase{"aRequestTheEngineRefuses", [](FitRequest& r) { r.start.species[1].weight = -1; },
                                  "'-1' is not a valid weight (0 or above) (species 2)."},
                      RefusalCase{"tooManyLines",
                                  [](FitRequest& r) {
                                      // Fifteen rows of one proton give 2^15 = 32768 lines. They
                                      // are counted before lines that coincide are merged: with
                                      // equal couplings there are just 16 different positions.
                                      std::vector<Row> rows(15, proton("1.5"));
                                      r.start.species = {speciesOf(rows)};
                                  },
                                  "The tables give more than 20000 lines, too many for the fit."},
                      RefusalCase{"tooMuchWork",
                                  [](FitRequest& r) {
                                      // Thirteen rows give 2^13 = 8192 lines, below the limit of
                                      // 20000, so it is the estimated work that is refused. The
                                      // couplings all differ, from 0.3 to 5.22.
                                      std::vector<Row> rows;
                                      for (int k = 0; k < 13; ++k)
                                          rows.push_back(proton(formatGeneral(0.3 + 0.41 * k)));
                                      r.start.species = {speciesOf(rows)};
                                      r.start.shape = LineShape::Lorentzian;
                                      r.start.gamma = 0.02;
                                  },
                                  "The fit is refused: its search would sum about ", true}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// ---- Cancel ----

TEST(FitModelCancel, beforeTheStartFitsNothing)
{
    // The flag is set before the call, so the fit must look at it before its first report.
    const std::atomic<bool> cancel{true};
    int calls = 0;
    const FitOutcome out = fitModel(twoAdducts(), cancel, [&](const FitProgress&) { ++calls; });
    EXPECT_TRUE(out.cancelled);
    EXPECT_EQ(out.error.value_or(""), "The fit was cancelled.");
    EXPECT_EQ(calls, 0);
}

TEST(FitModelCancel, duringAnyStageStopsWithoutAnotherReport)
{
    // Twelve rows far off: the search, the smoothed stages and the final stage all run.
    std::vector<Row> truth, start;
    for (int k = 0; k < 8; ++k) {
        truth.push_back(proton(formatGeneral(0.4 + 0.55 * k)));
        // Rows start alternately 20 % high and 20 % low, rounded to hundredths: 0.4 becomes 0.48,
        // and 0.95 becomes 0.76.
        start.push_back(proton(formatGeneral(roundToDecimals((0.4 + 0.55 * k) * (k % 2 ? 0.8 : 1.2), 2))));
    }
    CalcRequest t;
    t.species = {speciesOf(truth)};
    t.sigma = 0.1;
    FitRequest request;
    request.start = t;
    request.start.species = {speciesOf(start)};
    request.observed = calculatedObserved(t, -15, 15, 2048, 0.02, 45);
    request.start.overlay.obsCenter = request.observed.nobs() / 2;
    for (int stage = 1; stage <= 3; ++stage) {
        // A new flag for each stage, since one that stayed set would stop the next fit before it
        // began.
        std::atomic<bool> cancel{false};
        int after = 0;
        bool reached = false;
        const FitOutcome out = fitModel(request, cancel, [&](const FitProgress& p) {
            // Tested before the flag is set below, so the report that cancels is not counted, but
            // one that comes after it is.
            if (cancel)
                ++after;
            if (p.stage == stage) {
                reached = true;
                cancel = true;
            }
        });
        EXPECT_TRUE(reached) << "stage " << stage;
        EXPECT_TRUE(out.cancelled) << "stage " << stage;
        // What was found up to the cancel is dropped, even in the last stage.
        EXPECT_TRUE(out.parameters.empty()) << "stage " << stage;
        EXPECT_EQ(after, 0) << "stage " << stage;
    }
}

TEST(FitModelCancel, fromAnotherThreadStopsTheFitRunningThere)
{
    const FitRequest request = twoAdducts();
    // Two flags make the timing certain: started tells this thread that the fit is running, and
    // cancel goes back the other way.
    std::atomic<bool> cancel{false}, started{false};
    FitOutcome out;
    std::thread worker([&] {
        // The callback holds the fit inside its first report until the cancel arrives. Without
        // this wait a quick fit could finish first, and the test would fail by chance.
        out = fitModel(request, cancel, [&](const FitProgress&) {
            started = true;
            while (!cancel)
                std::this_thread::yield();
        });
    });
    // Relies on the fit making at least one report, as nothing else sets started.
    while (!started)
        std::this_thread::yield();
    cancel = true;
    // The outcome is written by the worker, so it may be read only after the join.
    worker.join();
    EXPECT_TRUE(out.cancelled);
}
