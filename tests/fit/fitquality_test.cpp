// Results that say when they should not be trusted, values that stay within their controls,
// Cancel at every stage, and a measured spectrum.
#include "fit/spectrumfit.h"

#include "engine/numtext.h"
#include "fit/fitrounding.h"
#include "observed/observedimport.h"
#include "tests/support/synthetic.h"
#include "tests/support/tables.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>

using namespace velmora;
using velmora::testing::makeTable;
using velmora::testing::nitrogen;
using velmora::testing::ObservedRecipe;
using velmora::testing::proton;

namespace {

const std::atomic<bool> kGoOn{false};

const ObservedRecipe kNaphthalene{{{1, 4, 4.90}, {1, 4, 1.83}}, 0.2, 3480, 0.04, 1024, 0.02, 31};

// Two protons of 5 G without noise, on a sweep of 100 G: most neighbouring points are equal,
// so the spread of their differences alone would make the noise 0.
const ObservedRecipe kNoiselessOnABaseline{{{1, 2, 5.00}}, 0.3, 3480, 0.1, 1024, 0, 1};

FitInput noiselessOnABaseline()
{
    FitInput in;
    in.table = makeTable({proton("5.6", "2")});
    in.settings.sigma = "0.3";
    in.observed = syntheticObserved(kNoiselessOnABaseline);
    in.overlay.obsCenter = in.observed.nobs() / 2;
    return in;
}

FitInput naphthalene(const ObservedRecipe& recipe = kNaphthalene)
{
    FitInput in;
    in.table = makeTable({proton("5.64", "4"), proton("1.56", "4")});
    in.settings.sigma = "0.3";
    in.observed = syntheticObserved(recipe);
    in.overlay.obsCenter = in.observed.nobs() / 2;
    return in;
}

std::string allReasons(const FitResult& r)
{
    std::string text;
    for (const std::string& reason : r.poorReasons)
        text += reason + "\n";
    return text;
}

struct QualityCase {
    const char* name;
    FitInput (*input)();
    const char* reason;  // part of one reason; empty: a good fit
    friend void PrintTo(const QualityCase& c, std::ostream* os) { *os << c.name; }
};

}  // namespace

class FitQuality : public ::testing::TestWithParam<QualityCase> {};

TEST_P(FitQuality, isFlaggedPoorExactlyWhenItShouldBe)
{
    const QualityCase& c = GetParam();
    const FitResult r = fitSpectrum(c.input(), kGoOn);
    ASSERT_FALSE(r.error) << *r.error;
    if (std::string(c.reason).empty()) {
        EXPECT_FALSE(r.poor()) << allReasons(r);
        EXPECT_LT(r.rmsRounded, kPoorNoiseRatio * r.noise);
    } else {
        EXPECT_TRUE(r.poor());
        EXPECT_NE(allReasons(r).find(c.reason), std::string::npos) << allReasons(r);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FitQuality,
    ::testing::Values(
        QualityCase{"goodFit", [] { return naphthalene(); }, ""},
        QualityCase{"noiselessSpectrumFittedExactly", [] { return noiselessOnABaseline(); }, ""},
        QualityCase{"noiseOnly",
                    [] {
                        FitInput in = naphthalene();
                        std::mt19937 random(3);
                        std::normal_distribution<double> noise(0, 30);
                        std::vector<ObservedPoint> points = in.observed.points();
                        for (ObservedPoint& p : points)
                            p.intensity = std::clamp(noise(random), -100.0, 100.0);
                        in.observed.assign(std::move(points));
                        return in;
                    },
                    "the model explains little of it"},
        QualityCase{"tooFewPoints",
                    [] {
                        ObservedRecipe recipe = kNaphthalene;
                        recipe.points = 16;
                        recipe.step = 2.0;
                        return naphthalene(recipe);
                    },
                    "Only 16 observed points take part; a fit needs at least 20."},
        QualityCase{"tooFewPointsPerValue",
                    [] {
                        ObservedRecipe recipe = kNaphthalene;
                        recipe.points = 28;
                        recipe.step = 1.2;
                        FitInput in = naphthalene(recipe);
                        in.free = {true, true, true, true, true, true};
                        return in;
                    },
                    "Only 28 observed points take part for 6 free values; a fit needs at least 5 per value."},
        QualityCase{"sigmaOnItsLimit",
                    [] {
                        ObservedRecipe recipe = kNaphthalene;
                        recipe.sigma = 0.05;  // narrower than the sigma box can hold
                        recipe.step = 0.01;
                        recipe.points = 4096;
                        return naphthalene(recipe);
                    },
                    "Sigma (G) ended on the limit 0.1 of its control."}),
    [](const ::testing::TestParamInfo<QualityCase>& info) { return std::string(info.param.name); });

// A spectrum without noise, fitted to the values it was made from: the residual is rounding
// alone and the noise is the floor, so the fit is good.
TEST(FitQuality, noiselessFitReachesItsValuesAndIsNotPoor)
{
    const FitInput in = noiselessOnABaseline();
    const FitResult r = fitSpectrum(in, kGoOn);
    ASSERT_FALSE(r.error) << *r.error;
    EXPECT_EQ(parseReal(r.values[0].text), 5.0);
    EXPECT_EQ(r.sigma, "0.3");
    EXPECT_LT(r.rmsRounded, 0.1);
    EXPECT_DOUBLE_EQ(r.noise, observedNoiseFloor(in.observed) * r.overlay.yScale / 100);
    EXPECT_FALSE(r.poor()) << allReasons(r);
}

ObservedSpectrum observedOf(std::vector<double> intensities)
{
    std::vector<ObservedPoint> points;
    for (std::size_t k = 0; k < intensities.size(); ++k)
        points.push_back({3400 + 0.1 * static_cast<double>(k), intensities[k]});
    ObservedSpectrum observed;
    observed.assign(std::move(points));
    return observed;
}

struct FloorCase {
    const char* name;
    std::vector<double> (*intensities)();
    double expected;  // the noise estimate
    double tolerance;
};

class NoiseFloor : public ::testing::TestWithParam<FloorCase> {};

TEST_P(NoiseFloor, holdsTheEstimateAboveRounding)
{
    const FloorCase& c = GetParam();
    EXPECT_NEAR(observedNoise(observedOf(c.intensities())), c.expected, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoiseFloor,
    ::testing::Values(
        // A smooth line from -100 to +100 on a flat baseline: most neighbours are equal, so the
        // estimate alone would be 0.
        FloorCase{"smoothWithoutNoise",
                  [] {
                      std::vector<double> v(2000, 0.0);
                      for (int k = 0; k < 200; ++k)
                          v[static_cast<std::size_t>(900 + k)] = 100 * std::sin(k * 3.14159265358979 / 100);
                      return v;
                  },
                  kNoiseFloorShare * 200, 1e-9},
        // Whole counts with less than a count of noise: the rounding of the counts is the noise.
        FloorCase{"countsWithLittleNoise",
                  [] {
                      std::mt19937 random(5);
                      std::normal_distribution<double> noise(0, 0.2);
                      std::vector<double> v;
                      for (int k = 0; k < 4000; ++k)
                          v.push_back(std::round(noise(random)) + (k % 1000 == 0 ? 40 : 0));
                      return v;
                  },
                  1 / std::sqrt(12.0), 1e-12},
        // White noise well above both floors is measured as before.
        FloorCase{"whiteNoise",
                  [] {
                      std::mt19937 random(9);
                      std::normal_distribution<double> noise(0, 2.5);
                      std::vector<double> v;
                      for (int k = 0; k < 20000; ++k)
                          v.push_back(noise(random));
                      return v;
                  },
                  2.5, 0.1}),
    [](const ::testing::TestParamInfo<FloorCase>& info) { return std::string(info.param.name); });

TEST(FitQuality, noiseIsTheStandardDeviationOfWhiteNoise)
{
    std::mt19937 random(9);
    std::normal_distribution<double> noise(0, 2.5);
    std::vector<ObservedPoint> points;
    for (int k = 0; k < 20000; ++k)  // a slow ramp does not count as noise
        points.push_back({3400 + 0.01 * k, 0.001 * k + noise(random)});
    ObservedSpectrum observed;
    observed.assign(std::move(points));
    EXPECT_NEAR(observedNoise(observed), 2.5, 0.1);
}

// However far the observed spectrum lies from what the controls can show, the values the fit
// reaches and the values it writes stay within the controls' limits.
TEST(FitLimits, valuesNeverLeaveTheirControls)
{
    struct Case {
        const char* name;
        ObservedRecipe recipe;
        int yScale;
    };
    const Case cases[] = {
        {"narrowLines", {{{1, 4, 4.90}, {1, 4, 1.83}}, 0.04, 3480, 0.01, 4096, 0.02, 41}, 100},
        {"tinyIntensity", {{{2, 1, 15.6}}, 1.0, 3480, 0.05, 1024, 0.02, 42}, 20000},
        {"farOffCentre", {{{2, 1, 15.6}}, 1.0, 3480, 0.05, 1024, 0.02, 43, 30.0}, 100},
    };
    for (const Case& c : cases) {
        FitInput in;
        in.table = makeTable({nitrogen("15")});
        if (std::string(c.name) == "narrowLines")
            in.table = makeTable({proton("5.64", "4"), proton("1.56", "4")});
        in.settings.sigma = "0.5";
        in.observed = syntheticObserved(c.recipe);
        in.overlay.obsCenter = in.observed.nobs() / 2;
        in.overlay.yScale = std::min(c.yScale, kYScaleMax);
        in.free.assign(fitParameters(in.table).size(), true);
        const FitResult r = fitSpectrum(in, kGoOn);
        ASSERT_FALSE(r.error) << c.name << ": " << *r.error;
        for (const FittedValue& v : r.values) {
            EXPECT_GE(v.fitted, v.lower) << c.name << " " << v.parameter.label;
            EXPECT_LE(v.fitted, v.upper) << c.name << " " << v.parameter.label;
        }
        EXPECT_GE(parseReal(r.sigma).value(), kSigmaMin) << c.name;
        EXPECT_GE(r.overlay.yScale, kYScaleMin) << c.name;
        EXPECT_LE(r.overlay.yScale, kYScaleMax) << c.name;
        EXPECT_GE(r.overlay.yOffset, kYOffsetMin) << c.name;
        EXPECT_LE(r.overlay.yOffset, kYOffsetMax) << c.name;
        EXPECT_GE(r.overlay.fieldFine, kFieldFineMin) << c.name;
        EXPECT_LE(r.overlay.fieldFine, kFieldFineMax) << c.name;
        EXPECT_GE(r.overlay.obsCenter, 1) << c.name;
        EXPECT_LE(r.overlay.obsCenter, in.observed.nobs()) << c.name;
    }
}

// Cancel at each stage: the search, the refining of its best starts, the final polish. The fit
// stops at once and reports nothing more.
TEST(FitCancel, stopsDuringEveryStage)
{
    for (int stage = 1; stage <= 3; ++stage) {
        std::atomic<bool> cancel{false};
        int reportsAfterCancel = 0;
        bool reached = false;
        const FitResult r = fitSpectrum(naphthalene(), cancel, [&](const FitProgress& p) {
            if (cancel)
                ++reportsAfterCancel;
            if (p.stage == stage) {
                reached = true;
                cancel = true;
            }
        });
        EXPECT_TRUE(reached) << "stage " << stage;
        EXPECT_TRUE(r.cancelled) << "stage " << stage;
        EXPECT_TRUE(r.values.empty()) << "stage " << stage;
        EXPECT_EQ(reportsAfterCancel, 0) << "stage " << stage;
    }
}

// Fremy's salt in glycerol, measured: three 14N lines whose widths differ with m. Voigt lines
// varying over the nitrogen, from a = 13 G, sigma 0.4 G and gamma 0.2 G with the default free
// values, fit the whole sweep to within the noise.
TEST(FitMeasured, fremysSaltWithVoigtLinesVaryingOverTheNitrogen)
{
#ifdef VELMORA_SANITIZED
    GTEST_SKIP() << "too slow under the sanitizers; runs in the optimised build";
#endif
    const ObservedImport imported =
        importObservedSpectrum(std::filesystem::path(VELMORA_BRUKER_DATA) / "frem_gly.par");
    ASSERT_TRUE(imported.ok()) << *imported.error;
    FitInput in;
    in.table = makeTable({nitrogen("13")});
    in.settings.sigma = "0.4";
    in.settings.lineShape = {LineShape::Voigt, 0.2, {1, 0, 0}};
    in.observed = *imported.spectrum;
    in.overlay.obsCenter = imported.obsCenter;
    const FitResult r = fitSpectrum(in, kGoOn);
    ASSERT_FALSE(r.error) << *r.error;
    std::cout << "a " << r.values[0].text << " G, sigma " << r.sigma << " G, gamma "
              << formatGeneral(r.lineShape.gamma) << " G, B " << formatGeneral(r.lineShape.widthVariation.B)
              << " G, C " << formatGeneral(r.lineShape.widthVariation.C) << " G, RMS "
              << formatFixed(r.rmsRounded, 0, 3) << " over " << r.pointsUsed << " points, noise "
              << formatFixed(r.noise, 0, 3) << "\n"
              << allReasons(r);
    EXPECT_NEAR(parseReal(r.values[0].text).value(), 12.98, 0.03);
    EXPECT_LE(r.rmsRounded, 3.0);
    EXPECT_EQ(r.pointsUsed, in.observed.nobs());
    EXPECT_GE(r.lineShape.gamma, kGammaMin);
    EXPECT_GE(parseReal(r.sigma).value(), kSigmaMin);
}
