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

// The whole command with the large table's lines in each shape, sigma 0.3 and gamma 0.2.
void LargeTableShaped(benchmark::State& state, LineShapeSettings shape)
{
    CalcSettings s;
    s.sigma = "0.3";
    s.no_points = 10000;
    s.lineShape = shape;
    runCalculate(state,
                 makeTable({nitrogen("15.0"), nitrogen("3.10", "2"), proton("2.55", "4"), proton("1.35", "4"),
                            proton("0.45", "6"), proton("0.17")}),
                 s);
}
void LargeTableGaussian(benchmark::State& state) { LargeTableShaped(state, {}); }
void LargeTableLorentzian(benchmark::State& state) { LargeTableShaped(state, {LineShape::Lorentzian, 0.2, {}}); }
void LargeTableVoigt(benchmark::State& state) { LargeTableShaped(state, {LineShape::Voigt, 0.2, {}}); }
void LargeTableVoigtWidthVariation(benchmark::State& state)
{
    LargeTableShaped(state, {LineShape::Voigt, 0.2, {1, 0.05, 0.02}});
}
void NaphthaleneVoigt(benchmark::State& state)
{
    CalcSettings s;
    s.lineShape = {LineShape::Voigt, 0.2, {}};
    runCalculate(state, makeTable({proton("4.90", "4"), proton("1.83", "4")}), s);
}

void WorstCase(benchmark::State& state)
{
    runCalculate(state, makeTable({proton("10", "30")}), {});
}

} // namespace

BENCHMARK(OneProton)->Unit(benchmark::kMillisecond);
BENCHMARK(Naphthalene)->Unit(benchmark::kMillisecond);
BENCHMARK(LargeTable)->Unit(benchmark::kMillisecond);
BENCHMARK(LargeTableGaussian)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LargeTableLorentzian)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LargeTableVoigt)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LargeTableVoigtWidthVariation)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NaphthaleneVoigt)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WorstCase)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
