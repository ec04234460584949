// The search before the local fit: couplings found from starts 20 to 30 % off.
#include "fit/spectrumfit.h"

#include "engine/numtext.h"
#include "tests/support/radicals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <cmath>
#include <iostream>
#include <string>

using namespace velmora;
using velmora::testing::ordinaryRadicals;
using velmora::testing::RadicalCase;

namespace {

const std::atomic<bool> kGoOn{false};

FitInput inputOf(const RadicalCase& c)
{
    FitInput in;
    in.table = velmora::testing::makeTable(c.startRows);
    in.settings.sigma = c.startSigma;
    in.observed = syntheticObserved(c.recipe);
    in.overlay.obsCenter = in.observed.nobs() / 2;
    return in;
}

// The largest distance of a rounded coupling from the true one, gauss; infinity for an error.
// Rows of the same nucleus and count give the same spectrum whichever of their couplings each
// holds, so those are compared in order of size.
double worstCoupling(const RadicalCase& c, const FitResult& r)
{
    if (r.error)
        return INFINITY;
    double worst = 0;
    std::vector<bool> done(c.trueCouplings.size(), false);
    for (std::size_t i = 0; i < c.trueCouplings.size(); ++i) {
        if (done[i])
            continue;
        std::vector<double> fitted, truth;
        for (std::size_t j = i; j < c.trueCouplings.size(); ++j)
            if (c.startRows[j].nucleus == c.startRows[i].nucleus && c.startRows[j].count == c.startRows[i].count) {
                done[j] = true;
                fitted.push_back(parseReal(r.values[j].text).value());
                truth.push_back(c.trueCouplings[j]);
            }
        std::sort(fitted.begin(), fitted.end());
        std::sort(truth.begin(), truth.end());
        for (std::size_t k = 0; k < fitted.size(); ++k)
            worst = std::max(worst, std::abs(fitted[k] - truth[k]));
    }
    return worst;
}

const RadicalCase& radical(const std::string& name)
{
    static const std::vector<RadicalCase> all = ordinaryRadicals();
    for (const RadicalCase& c : all)
        if (name == c.name)
            return c;
    throw std::logic_error("no radical " + name);
}

}  // namespace

// Two nitrogens whose couplings start as good as exchanged; either row may hold either
// coupling, and the result keeps the larger in the row the user started larger.
TEST(RadicalSearch, findsAPairOfNitrogensStartedTheWrongWayRound)
{
    const RadicalCase& c = radical("dpphLikeNitrogenPair");
    const FitResult r = fitSpectrum(inputOf(c), kGoOn);
    ASSERT_FALSE(r.error) << *r.error;
    EXPECT_LE(worstCoupling(c, r), 0.03 + 1e-9) << r.values[0].text << " " << r.values[1].text;
    EXPECT_LT(r.values[0].fitted, r.values[1].fitted);
    EXPECT_FALSE(r.poor()) << r.poorReasons.front();
    EXPECT_GT(r.starts, 1);
}

TEST(RadicalSearch, sameSeedSameResultOtherSeedSameCouplings)
{
    const RadicalCase& c = radical("naphthalene");
    FitInput in = inputOf(c);
    const FitResult a = fitSpectrum(in, kGoOn);
    const FitResult b = fitSpectrum(in, kGoOn);
    in.seed = 12345;
    const FitResult other = fitSpectrum(in, kGoOn);
    ASSERT_FALSE(a.error || b.error || other.error);
    for (std::size_t i = 0; i < a.values.size(); ++i) {
        EXPECT_EQ(a.values[i].fitted, b.values[i].fitted) << a.values[i].parameter.label;
        EXPECT_EQ(a.values[i].text, b.values[i].text) << a.values[i].parameter.label;
    }
    EXPECT_EQ(a.iterations, b.iterations);
    EXPECT_LE(worstCoupling(c, other), 0.03 + 1e-9);
}

// The eight take seconds each in an optimised build; under the sanitizers they would take
// minutes, and the two tests above cover the search there.
TEST(RadicalSearch, findsEveryCouplingOfSevenOfEightOrdinaryRadicals)
{
#ifdef VELMORA_SANITIZED
    GTEST_SKIP() << "too slow under the sanitizers; runs in the optimised build";
#endif
    int found = 0;
    for (const RadicalCase& c : ordinaryRadicals()) {
        const FitResult r = fitSpectrum(inputOf(c), kGoOn);
        const double worst = worstCoupling(c, r);
        std::string couplings;
        for (std::size_t i = 0; !r.error && i < c.trueCouplings.size(); ++i)
            couplings += " " + r.values[i].text;
        std::cout << c.name << ":" << (r.error ? " " + *r.error : couplings) << " (worst " << formatFixed(worst, 0, 3)
                  << " G, RMS " << formatFixed(r.rmsRounded, 0, 2) << ", noise " << formatFixed(r.noise, 0, 2)
                  << (r.poor() ? ", poor" : "") << ")\n";
        if (worst <= 0.03 + 1e-9) {
            ++found;
            EXPECT_FALSE(r.poor()) << c.name << ": " << r.poorReasons.front();
        } else {
            EXPECT_TRUE(r.poor()) << c.name << ": a wrong answer must be flagged";
        }
    }
    EXPECT_GE(found, 7);
}
