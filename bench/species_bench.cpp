// Exact line positions at 9.5 GHz, and the combination of several species' sticks.
#include "engine/exactsticks.h"
#include "engine/species.h"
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

void ExactLargeTable(benchmark::State& state) { runExact(state, largeTable()); }

void ExactThirtyProtons(benchmark::State& state) { runExact(state, makeTable({proton("10", "30")})); }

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

} // namespace

BENCHMARK(ExactManganese)->Unit(benchmark::kMillisecond);
BENCHMARK(ExactLargeTable)->Unit(benchmark::kMillisecond);
BENCHMARK(ExactThirtyProtons)->Unit(benchmark::kMillisecond);
BENCHMARK(CombineFourSpecies)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
