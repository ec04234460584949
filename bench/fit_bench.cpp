// The automatic fit from a starting guess 15 % off, on synthetic spectra with 2 % noise: the
// whole fitSpectrum (staged solve, rounding, the check with Calculate).
#include "fit/observedsmoothing.h"
#include "fit/spectrumfit.h"
#include "tests/support/radicals.h"
#include "tests/support/synthetic.h"
#include "tests/support/tables.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace velmora;
using velmora::testing::makeTable;
using velmora::testing::ObservedRecipe;
using velmora::testing::proton;
using velmora::testing::Row;

namespace {

void runFit(benchmark::State& state, const std::vector<Row>& startRows, const std::string& sigma,
            const ObservedRecipe& recipe)
{
    FitInput in;
    in.table = makeTable(startRows);
    in.settings.sigma = sigma;
    in.observed = syntheticObserved(recipe);
    in.overlay.obsCenter = in.observed.nobs() / 2;
    const std::atomic<bool> cancel{false};
    FitResult r;
    for (auto _ : state) {
        r = fitSpectrum(in, cancel);
        if (r.error)
            state.SkipWithError(r.error->c_str());
        // Not the double itself: GCC's register constraint in DoNotOptimize garbles a double
        // lvalue (google/benchmark issue 903).
        benchmark::DoNotOptimize(r.values.data());
    }
    state.counters["iterations"] = r.iterations;
    state.counters["rms"] = r.rmsRounded;
}

void NaphthaleneFromFifteenPercent(benchmark::State& state)
{
    runFit(state, {proton("5.64", "4"), proton("1.56", "4")}, "0.3",
           ObservedRecipe{{{1, 4, 4.90}, {1, 4, 1.83}}, 0.2, 3480, 0.04, 1024, 0.02, 11});
}
BENCHMARK(NaphthaleneFromFifteenPercent)->Unit(benchmark::kMillisecond);

void NitroxideFromFifteenPercent(benchmark::State& state)
{
    runFit(state, {Row{"14N (I=1)", "2", "1", "13.26"}, proton("0.23", "12")}, "0.1",
           ObservedRecipe{{{2, 1, 15.60}, {1, 12, 0.20}}, 0.1, 3480, 0.04, 1400, 0.02, 12});
}
BENCHMARK(NitroxideFromFifteenPercent)->Unit(benchmark::kMillisecond);

void ManganeseFromFifteenPercent(benchmark::State& state)
{
    runFit(state, {Row{"55Mn (I=5/2)", "5", "1", "100.51"}}, "3.5",
           ObservedRecipe{{{5, 1, 87.40}}, 3.0, 3480, 0.5, 1400, 0.02, 13});
}
BENCHMARK(ManganeseFromFifteenPercent)->Unit(benchmark::kMillisecond);

// The eight ordinary radicals from starts 20-30 % off, search and local fit on two threads.
void OrdinaryRadicalFromTwentyFivePercent(benchmark::State& state)
{
    const velmora::testing::RadicalCase c = velmora::testing::ordinaryRadicals().at(static_cast<std::size_t>(state.range(0)));
    state.SetLabel(c.name);
    runFit(state, c.startRows, c.startSigma, c.recipe);
}
BENCHMARK(OrdinaryRadicalFromTwentyFivePercent)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->UseRealTime();

// Smoothing of an evenly sampled spectrum of state.range(0) points with a width of a fifth of its
// span, the widest the first fit stage uses: time should grow as n log n.
void SmoothingWide(benchmark::State& state)
{
    const auto n = static_cast<int>(state.range(0));
    ObservedData d;
    for (int k = 0; k < n; ++k) {
        const double x = -50 + 100.0 * k / n;
        d.relativeField.push_back(x);
        d.intensity.push_back(-x * std::exp(-x * x / 8) + 0.01 * (k % 7));
    }
    for (auto _ : state) {
        ObservedData out = smoothedObserved(d, 20.0);
        benchmark::DoNotOptimize(out.intensity.data());
    }
    state.SetComplexityN(n);
}
BENCHMARK(SmoothingWide)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
