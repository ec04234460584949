// The whole Calculate (range pass, stick spectrum, line shape, normalisation) on the tables
// users meet, from a single proton to the worst a table can hold.
#include "engine/calculation.h"
#include "tests/support/tables.h"

#include <benchmark/benchmark.h>

using namespace velmora;
using velmora::testing::makeTable;
using velmora::testing::nitrogen;
using velmora::testing::proton;

namespace {

void runCalculate(benchmark::State& state, const CouplingTable& table, const CalcSettings& settings)
{
    Calculator calc;
    for (auto _ : state) {
        CouplingTable t = table;
        const CalcOutcome out = calc.calculate(t, settings);
        if (!out.drawn)
            state.SkipWithError("calculation failed");
        benchmark::DoNotOptimize(calc.spectrum().y_sum.data());
    }
    state.counters["lines"] = calc.sticks().npeaks();
}

void OneProton(benchmark::State& state)
{
    runCalculate(state, makeTable({proton()}), {});
}

void Naphthalene(benchmark::State& state)
{
    runCalculate(state, makeTable({proton("4.90", "4"), proton("1.83", "4")}), {});
}

void LargeTable(benchmark::State& state)
{
    CalcSettings s;
    s.sigma = "0.1";
    s.no_points = 10000;
    runCalculate(state,
                 makeTable({nitrogen("15.0"), nitrogen("3.10", "2"), proton("2.55", "4"), proton("1.35", "4"),
                            proton("0.45", "6"), proton("0.17")}),
                 s);
}

void WorstCase(benchmark::State& state)
{
    runCalculate(state, makeTable({proton("10", "30")}), {});
}

} // namespace

BENCHMARK(OneProton)->Unit(benchmark::kMillisecond);
BENCHMARK(Naphthalene)->Unit(benchmark::kMillisecond);
BENCHMARK(LargeTable)->Unit(benchmark::kMillisecond);
BENCHMARK(WorstCase)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
