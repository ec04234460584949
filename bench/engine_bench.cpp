// The whole Calculate (range pass, stick spectrum, line shape, normalisation) on the tables
// users meet, from a single proton to the worst a table can hold.
#include "engine/calculation.h"
#include "engine/numtext.h"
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
void LargeTableGaussian(benchmark::State& state)
{
    LargeTableShaped(state, {});
}
void LargeTableLorentzian(benchmark::State& state)
{
    LargeTableShaped(state, {LineShape::Lorentzian, 0.2, {}});
}
void LargeTableVoigt(benchmark::State& state)
{
    LargeTableShaped(state, {LineShape::Voigt, 0.2, {}});
}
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

// The splitting of one large group: the lines grow with every nucleus, the lattice does not.
void LargeGroup(benchmark::State& state)
{
    const auto count = std::to_string(state.range(0));
    CouplingTable table = makeTable({proton("0.01", count)});
    const RangePassResult range = rangePass(table, "1.5");
    for (auto _ : state) {
        const StickResult sticks = stickSpectrum(table, *range.gauss_min, *range.gauss_max);
        benchmark::DoNotOptimize(sticks.sticks.lines.data());
    }
    state.counters["splits"] = benchmark::Counter(static_cast<double>(state.range(0)) *
                                                      static_cast<double>(state.range(0) + 1) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}

// The same group on a lattice two hundred times wider than its lines need.
void LargeGroupOnAWideLattice(benchmark::State& state)
{
    CouplingTable table = makeTable({proton("0.01", "1000"), {"55Mn (I=5/2)", "5", "1", "1000"}});
    const RangePassResult range = rangePass(table, "1.5");
    for (auto _ : state) {
        const StickResult sticks = stickSpectrum(table, *range.gauss_min, *range.gauss_max);
        benchmark::DoNotOptimize(sticks.sticks.lines.data());
    }
}

// A table just below the splitting's work limit: groups of thirty spin-5/2 nuclei with unequal
// couplings on the lattice, whose lines fill it.
void NearTheWorkLimit(benchmark::State& state)
{
    std::vector<velmora::testing::Row> rows;
    for (int r = 0; r < state.range(0); ++r)
        rows.push_back({"55Mn (I=5/2)", "5", "30", formatGeneral(0.1L + r / 100.0L)});
    CouplingTable table = makeTable(rows);
    const RangePassResult range = rangePass(table, "1.5");
    for (auto _ : state) {
        const StickResult sticks = stickSpectrum(table, *range.gauss_min, *range.gauss_max);
        if (sticks.error)
            state.SkipWithError("refused");
        benchmark::DoNotOptimize(sticks.sticks.lines.data());
    }
}

// The range pass on a table of unfilled rows with one usable row in the middle.
void PurgeUnfilledRows(benchmark::State& state)
{
    std::vector<velmora::testing::Row> rows(static_cast<std::size_t>(state.range(0)), velmora::testing::unfilled());
    rows[rows.size() / 2] = proton();
    const CouplingTable table = makeTable(rows);
    for (auto _ : state) {
        CouplingTable t = table;
        benchmark::DoNotOptimize(rangePass(t, "1.5").ncheck);
    }
}

}  // namespace

BENCHMARK(LargeGroup)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(LargeGroupOnAWideLattice)->Unit(benchmark::kMillisecond);
BENCHMARK(NearTheWorkLimit)->Arg(18)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(PurgeUnfilledRows)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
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
