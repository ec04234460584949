// The fit of the detection: an over-modulated spectrum recorded with a phase error is fitted back
// to its modulation amplitude and phase for every line shape, and the amplitude stops at 0 with
// a note when the lines are narrower than any modulation allows.
#include "fit/modelfit.h"

#include "tests/support/synthetic.h"
#include "tests/support/tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace velmora;
using velmora::testing::calculatedObserved;
using velmora::testing::makeTable;
using velmora::testing::nitrogen;

namespace {

const std::atomic<bool> kGoOn{false};

const FitParameterResult& named(const FitOutcome& out, const std::string& name)
{
    const auto at = std::find_if(out.parameters.begin(), out.parameters.end(),
                                 [&](const FitParameterResult& p) { return p.parameter.name == name; });
    if (at == out.parameters.end())
        throw std::runtime_error("no parameter " + name);
    return *at;
}

std::string everything(const FitOutcome& out)
{
    std::string text = out.error.value_or("");
    for (const std::string& n : out.notes)
        text += "\nnote: " + n;
    for (const std::string& r : out.poorReasons)
        text += "\npoor: " + r;
    return text;
}

CalcRequest nitroxideOf(LineShape shape, double sigma, double gamma, int harmonic)
{
    CalcRequest r;
    r.species.front().table = makeTable({nitrogen("14.5")});
    r.shape = shape;
    r.sigma = sigma;
    r.gamma = gamma;
    r.harmonic = harmonic;
    return r;
}

struct DetectionCase {
    const char* name;
    LineShape shape;
    double sigma, gamma;
    int harmonic;
    std::vector<std::string> widths;  // the names of the shape's widths
    friend void PrintTo(const DetectionCase& c, std::ostream* os) { *os << c.name; }
};

}  // namespace

class DetectionFit : public ::testing::TestWithParam<DetectionCase> {};

// Recorded with 0.8 G of modulation and a phase of 15 degrees; fitted from 0.5 G and 0 with the
// couplings and the baseline offset (a dispersion shifts the normalised spectrum), the widths held:
// a little modulation broadens much as a wider line does.
TEST_P(DetectionFit, findsTheModulationAmplitudeAndThePhase)
{
    const DetectionCase& c = GetParam();
    CalcRequest truth = nitroxideOf(c.shape, c.sigma, c.gamma, c.harmonic);
    truth.modAmp = 0.8;
    truth.phase = 15;
    FitRequest request;
    request.start = truth;
    request.start.modAmp = 0.5;
    request.start.phase = 0;
    request.observed = calculatedObserved(truth, -30, 30, 2048, 0.002, 51);
    request.start.overlay.obsCenter = request.observed.nobs() / 2;
    request.free = {"mod-amp", "phase", "offset"};
    request.fix = c.widths;
    const FitOutcome out = fitModel(request, kGoOn);
    ASSERT_FALSE(out.error) << everything(out);
    EXPECT_NEAR(named(out, "mod-amp").value, 0.8, 0.01) << everything(out);
    EXPECT_NEAR(named(out, "phase").value, 15, 0.1) << everything(out);
    EXPECT_TRUE(named(out, "mod-amp").standardError);
    EXPECT_EQ(out.fitted.modAmp, named(out, "mod-amp").value);
    EXPECT_EQ(out.fitted.phase, named(out, "phase").value);
    EXPECT_EQ(out.fitted.harmonic, c.harmonic);
    EXPECT_FALSE(out.poor()) << everything(out);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, DetectionFit,
    ::testing::Values(DetectionCase{"gaussianFirstHarmonic", LineShape::Gaussian, 0.5, 0, 1, {"sigma"}},
                      DetectionCase{"lorentzianSecondHarmonic", LineShape::Lorentzian, 1, 0.4, 2, {"gamma"}},
                      DetectionCase{"voigtFirstHarmonic", LineShape::Voigt, 0.3, 0.3, 1, {"sigma", "gamma"}}),
    [](const ::testing::TestParamInfo<DetectionCase>& info) { return std::string(info.param.name); });

// Lines held wider than the observed ones leave the modulation nothing to add: the amplitude
// stops at its bound, 0, and a note says what that means.
TEST(DetectionFitBound, theModulationAmplitudeGoesToZeroWithANote)
{
    const CalcRequest truth = nitroxideOf(LineShape::Gaussian, 0.4, 0, 1);
    FitRequest request;
    request.start = truth;
    request.start.sigma = 0.5;
    request.start.sigmaText = "0.5";
    request.start.modAmp = 0.5;
    request.observed = calculatedObserved(truth, -30, 30, 2048, 0.01, 52);
    request.start.overlay.obsCenter = request.observed.nobs() / 2;
    request.free = {"mod-amp"};
    request.fix = {"sigma"};
    const FitOutcome out = fitModel(request, kGoOn);
    ASSERT_FALSE(out.error) << everything(out);
    EXPECT_EQ(named(out, "mod-amp").lower, 0);
    EXPECT_EQ(named(out, "mod-amp").value, 0) << everything(out);
    EXPECT_NE(std::find(out.notes.begin(), out.notes.end(),
                        "mod-amp went to 0: the spectrum shows no broadening by the modulation."),
              out.notes.end())
        << everything(out);
    EXPECT_EQ(out.fitted.modAmp, 0);
}

// The plain first derivative lists no detection values (the classic model lists what it always
// did), but a measured phase error can be fitted from it by naming the phase; an absorption
// spectrum has no modulation to free.
TEST(DetectionFitBound, thePlainFirstDerivativeFitsAPhaseOnlyWhenNamed)
{
    const CalcRequest plain = nitroxideOf(LineShape::Gaussian, 0.4, 0, 1);
    for (const ModelParameter& p : modelParameters(plain))
        EXPECT_TRUE(p.name != "phase" && p.name != "mod-amp") << p.name;

    CalcRequest truth = plain;
    truth.phase = 10;
    FitRequest request;
    request.start = plain;
    request.observed = calculatedObserved(truth, -30, 30, 2048, 0.002, 53);
    request.start.overlay.obsCenter = request.observed.nobs() / 2;
    request.free = {"phase", "offset"};
    const FitOutcome out = fitModel(request, kGoOn);
    ASSERT_FALSE(out.error) << everything(out);
    EXPECT_NEAR(named(out, "phase").value, 10, 0.1) << everything(out);
    EXPECT_THROW(named(out, "mod-amp"), std::runtime_error);
    EXPECT_EQ(out.fitted.phase, named(out, "phase").value);

    request.start.harmonic = 0;
    request.free = {"mod-amp"};
    const FitOutcome absorption = fitModel(request, kGoOn);
    ASSERT_TRUE(absorption.error);
    EXPECT_NE(absorption.error->find("no parameter 'mod-amp'"), std::string::npos) << *absorption.error;
}
