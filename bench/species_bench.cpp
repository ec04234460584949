// Exact line positions at 9.5 GHz, the combination of several species' sticks, and the
// existing line shape over an exact stick list.
#include "engine/calculation.h"
#include "engine/exactsticks.h"
#include "engine/pipeline.h"
#include "engine/numtext.h"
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

// The request of the large table on exact positions at 9.5 GHz, sigma 0.1 G and 10000 intervals.
CalcRequest exactRequest()
{
    CalcRequest r;
    r.species.front().table = largeTable();
    r.frequency = 9.5;
    r.positions = LinePositions::Exact;
    r.sigma = 0.1;
    r.points = 10000;
    return r;
}

// The whole stick part of an exact Calculate of the large table, and the Gaussian line shape
// over its lines.
void ExactLargeTableSticks(benchmark::State& state)
{
    const CalcRequest request = exactRequest();
    for (auto _ : state) {
        const CalcResult r = calculateSticks(request);
        if (!r.finished())
            state.SkipWithError(r.messages.back().c_str());
        benchmark::DoNotOptimize(r.sticks.lines.data());
    }
}

void ExactLargeTableLineShape(benchmark::State& state)
{
    const CalcResult r = calculateSticks(exactRequest());
    CalcSettings settings;
    settings.sigma = "0.1";
    settings.no_points = 10000;
    const std::string from = formatGeneral(r.range->from), to = formatGeneral(r.range->to);
    for (auto _ : state) {
        const LineShapeResult shaped = lineShape(r.sticks, from, to, settings);
        if (!shaped.spectrum)
            state.SkipWithError("line shape failed");
        benchmark::DoNotOptimize(shaped.spectrum->y_sum.data());
    }
    state.counters["lines"] = static_cast<double>(r.sticks.lines.size());
}

// Whole calculations: the large table on exact positions, then two species (the large table
// and a shifted copy with its own width) on the lattice, each with sigma 0.1 G and 10000
// intervals; the exact one also with Lorentzian lines.
void calculateSpecies(benchmark::State& state, const CalcRequest& request)
{
    std::size_t lines = 0;
    for (auto _ : state) {
        const CalcResult r = calculate(request);
        if (!r.finished())
            state.SkipWithError("nothing drawn");
        lines = r.sticks.lines.size();
        benchmark::DoNotOptimize(r.spectrum.y_sum.data());
    }
    state.counters["lines"] = static_cast<double>(lines);
}

void CalculateExactLargeTable(benchmark::State& state)
{
    calculateSpecies(state, exactRequest());
}

void CalculateExactLargeTableLorentzian(benchmark::State& state)
{
    CalcRequest r = exactRequest();
    r.shape = LineShape::Lorentzian;
    r.gamma = 0.1;
    calculateSpecies(state, r);
}

void CalculateTwoSpeciesFirstOrder(benchmark::State& state)
{
    CalcRequest r = exactRequest();
    r.frequency.reset();
    r.positions = LinePositions::FirstOrder;
    r.species.push_back(r.species.front());
    r.species.back().weight = 50;
    r.species.back().shift = 2.5;
    r.species.back().sigma = 0.3;
    calculateSpecies(state, r);
}

// Calculations that once summed Lorentzian and Voigt lines one by one at every point: exact
// positions of 3 x 20 protons; the Voigt line at 10000 intervals; six rows of ten protons with
// wide couplings on first-order positions; 64 exact species (each its own part); and a
// modulated second harmonic with a phase error.
CalcRequest lorentzianOf(std::vector<velmora::testing::Row> rows, bool exact)
{
    CalcRequest r;
    r.species.front().table = makeTable(rows);
    if (exact) {
        r.positions = LinePositions::Exact;
        r.frequency = 9.5;
    }
    r.shape = LineShape::Lorentzian;
    r.gamma = 0.1;
    return r;
}

CalcRequest sixWideRows()
{
    return lorentzianOf({proton("13.17", "10"), proton("21.43", "10"), proton("29.71", "10"), proton("37.03", "10"),
                         proton("44.59", "10"), proton("52.31", "10")},
                        false);
}

void CalculateExactSixtyProtonsLorentzian(benchmark::State& state)
{
    calculateSpecies(state, lorentzianOf({proton("5.03", "20"), proton("3.11", "20"), proton("1.73", "20")}, true));
}

void CalculateVoigtTenThousandPoints(benchmark::State& state)
{
    CalcRequest r = exactRequest();
    r.frequency.reset();
    r.positions = LinePositions::FirstOrder;
    r.shape = LineShape::Voigt;
    r.gamma = 0.2;
    r.points = 10000;
    calculateSpecies(state, r);
}

void CalculateSixWideRowsLorentzian(benchmark::State& state)
{
    calculateSpecies(state, sixWideRows());
}

void CalculateSixtyFourExactSpecies(benchmark::State& state)
{
    CalcRequest r = lorentzianOf({}, true);
    r.species.clear();
    for (int i = 1; i <= 64; ++i) {
        SpeciesRequest s;
        s.table =
            makeTable({proton(formatFixed(1.1 + i * 0.037, 0, 3), "6"), proton(formatFixed(3.3 + i * 0.051, 0, 3), "6"),
                       nitrogen(formatFixed(14 + i * 0.11, 0, 2), "2")});
        r.species.push_back(s);
    }
    calculateSpecies(state, r);
}

void CalculateModulatedSecondHarmonic(benchmark::State& state)
{
    CalcRequest r = sixWideRows();
    r.shape = LineShape::Voigt;
    r.harmonic = 2;
    r.modAmp = 0.5;
    r.phase = 10;
    calculateSpecies(state, r);
}

}  // namespace

BENCHMARK(CalculateExactSixtyProtonsLorentzian)->Unit(benchmark::kMillisecond);
BENCHMARK(CalculateVoigtTenThousandPoints)->Unit(benchmark::kMillisecond);
BENCHMARK(CalculateSixWideRowsLorentzian)->Unit(benchmark::kMillisecond);
BENCHMARK(CalculateSixtyFourExactSpecies)->Unit(benchmark::kMillisecond);
BENCHMARK(CalculateModulatedSecondHarmonic)->Unit(benchmark::kMillisecond);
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
