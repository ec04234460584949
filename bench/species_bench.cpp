// Exact line positions at 9.5 GHz, the combination of several species' sticks, and the
// existing line shape over an exact stick list.
#include "engine/calculation.h"
#include "engine/exactsticks.h"
#include "engine/species.h"
#include "engine/speciessticks.h"
#include "tests/support/tables.h"

#include <benchmark/benchmark.h>

using namespace velmora;
using velmora::testing::makeTable;
using velmora::testing::nitrogen;
using velmora::testing::proton;

namespace {

// The engine benchmark's large table.
CouplingTable largeTable()
{
    return makeTable({nitrogen("15.0"), nitrogen("3.10", "2"), proton("2.55", "4"), proton("1.35", "4"),
                      proton("0.45", "6"), proton("0.17")});
}

void runExact(benchmark::State& state, const CouplingTable& table)
{
    std::size_t lines = 0;
    for (auto _ : state) {
        const ExactStickList list = exactStickList(table, 2.0023L, 9.5L);
        if (list.error)
            state.SkipWithError(list.error->c_str());
        lines = list.lines.size();
        benchmark::DoNotOptimize(list.lines.data());
    }
    state.counters["lines"] = static_cast<double>(lines);
}

void ExactManganese(benchmark::State& state)
{
    runExact(state, makeTable({{"55Mn (I=5/2)", "5", "1", "90"}}));
}

void ExactLargeTable(benchmark::State& state)
{
    runExact(state, largeTable());
}

void ExactThirtyProtons(benchmark::State& state)
{
    runExact(state, makeTable({proton("10", "30")}));
}

void CombineFourSpecies(benchmark::State& state)
{
    const std::vector<StickLine> lines = exactStickList(largeTable(), 2.0023L, 9.5L).lines;
    const std::vector<SpeciesSticks> species = {
        {lines, 100, 0, {}}, {lines, 50, 1.5L, {}}, {lines, 25, -7.25L, {}}, {lines, 10, 12, {}}};
    for (auto _ : state) {
        const std::vector<StickGroup> groups = combineSpecies(species);
        benchmark::DoNotOptimize(groups.front().lines.data());
    }
}

// The whole stick part of an exact Calculate of the large table, and the existing line shape
// over its lines (sigma 0.1 G, 10000 intervals, as the engine benchmark's large table).
void ExactLargeTableSticks(benchmark::State& state)
{
    const std::vector<Species> species(1, Species{"", largeTable(), "100", "0", "2.0023", ""});
    for (auto _ : state) {
        std::vector<Species> s = species;
        const SpeciesSticksResult r = speciesSticks(s, "9.5", LinePositions::Exact, "1.5");
        if (r.error)
            state.SkipWithError(r.error->c_str());
        benchmark::DoNotOptimize(r.groups.data());
    }
}

void ExactLargeTableLineShape(benchmark::State& state)
{
    std::vector<Species> species(1, Species{"", largeTable(), "100", "0", "2.0023", ""});
    const SpeciesSticksResult r = speciesSticks(species, "9.5", LinePositions::Exact, "1.5");
    StickSpectrum sticks;
    sticks.lines = r.groups.front().lines;
    CalcSettings settings;
    settings.sigma = "0.1";
    settings.no_points = 10000;
    for (auto _ : state) {
        const LineShapeResult shaped = lineShape(sticks, *r.gauss_min, *r.gauss_max, settings);
        if (!shaped.spectrum)
            state.SkipWithError("line shape failed");
        benchmark::DoNotOptimize(shaped.spectrum->y_sum.data());
    }
    state.counters["lines"] = static_cast<double>(sticks.lines.size());
}

// Whole Calculate commands through the Calculator: the large table on exact positions, then
// two species (the large table and a shifted copy with its own width) on the lattice, each
// with sigma 0.1 G and 10000 intervals; the exact one also with Lorentzian lines.
void calculateSpecies(benchmark::State& state, const std::vector<Species>& species, const CalcSettings& settings)
{
    Calculator calc;
    for (auto _ : state) {
        std::vector<Species> s = species;
        const CalcOutcome out = calc.calculate(s, settings);
        if (!out.drawn)
            state.SkipWithError("nothing drawn");
        benchmark::DoNotOptimize(calc.spectrum().y_sum.data());
    }
    state.counters["lines"] = static_cast<double>(calc.sticks().lines.size());
}

CalcSettings benchSettings(LinePositions positions)
{
    CalcSettings settings;
    settings.sigma = "0.1";
    settings.no_points = 10000;
    settings.frequency = "9.5";
    settings.positions = positions;
    return settings;
}

void CalculateExactLargeTable(benchmark::State& state)
{
    calculateSpecies(state, {Species{"", largeTable(), "100", "0", "2.0023", ""}}, benchSettings(LinePositions::Exact));
}

void CalculateExactLargeTableLorentzian(benchmark::State& state)
{
    CalcSettings settings = benchSettings(LinePositions::Exact);
    settings.lineShape.shape = LineShape::Lorentzian;
    settings.lineShape.gamma = 0.1;
    calculateSpecies(state, {Species{"", largeTable(), "100", "0", "2.0023", ""}}, settings);
}

void CalculateTwoSpeciesFirstOrder(benchmark::State& state)
{
    CalcSettings settings = benchSettings(LinePositions::FirstOrder);
    settings.frequency.clear();
    calculateSpecies(
        state,
        {Species{"", largeTable(), "100", "0", "2.0023", ""}, Species{"", largeTable(), "50", "2.5", "2.0023", "0.3"}},
        settings);
}

}  // namespace

BENCHMARK(CalculateExactLargeTable)->Unit(benchmark::kMillisecond);
BENCHMARK(CalculateExactLargeTableLorentzian)->Unit(benchmark::kMillisecond);
BENCHMARK(CalculateTwoSpeciesFirstOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(ExactManganese)->Unit(benchmark::kMillisecond);
BENCHMARK(ExactLargeTable)->Unit(benchmark::kMillisecond);
BENCHMARK(ExactThirtyProtons)->Unit(benchmark::kMillisecond);
BENCHMARK(CombineFourSpecies)->Unit(benchmark::kMillisecond);
BENCHMARK(ExactLargeTableSticks)->Unit(benchmark::kMillisecond);
BENCHMARK(ExactLargeTableLineShape)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
