// The whole Calculate (range pass, stick spectrum, line shape, normalisation) on the tables
// users meet, from a single proton to the worst a table can hold.
#include "engine/latticesticks.h"
#include "engine/numtext.h"
#include "engine/pipeline.h"
#include "engine/tablecells.h"
#include "tests/support/tables.h"

#include <benchmark/benchmark.h>

using namespace velmora;
using velmora::testing::makeTable;
using velmora::testing::nitrogen;
using velmora::testing::proton;

namespace {

// As a front end calculates: the table purged of its unfilled rows, then the whole pipeline.
void runCalculate(benchmark::State& state, const CouplingTable& table, CalcRequest request = {})
{
    std::size_t lines = 0;
    for (auto _ : state) {
        request.species.front().table = table;
        purgeUnfilledRows(request.species.front().table);
        const CalcResult r = calculate(request);
        if (!r.finished())
            state.SkipWithError("calculation failed");
        lines = r.sticks.lines.size();
        benchmark::DoNotOptimize(r.spectrum.y_sum.data());
    }
    state.counters["lines"] = static_cast<double>(lines);
}

void OneProton(benchmark::State& state)
{
    runCalculate(state, makeTable({proton()}));
}

void Naphthalene(benchmark::State& state)
{
    runCalculate(state, makeTable({proton("4.90", "4"), proton("1.83", "4")}));
}

CouplingTable largeTable()
{
    return makeTable({nitrogen("15.0"), nitrogen("3.10", "2"), proton("2.55", "4"), proton("1.35", "4"),
                      proton("0.45", "6"), proton("0.17")});
}

void LargeTable(benchmark::State& state)
{
    CalcRequest r;
    r.sigma = 0.1;
    r.points = 10000;
    runCalculate(state, largeTable(), r);
}

// The whole command with the large table's lines in each shape, sigma 0.3 and gamma 0.2.
void LargeTableShaped(benchmark::State& state, LineShapeSettings shape)
{
    CalcRequest r;
    r.sigma = 0.3;
    r.points = 10000;
    r.shape = shape.shape;
    r.gamma = shape.gamma;
    r.species.front().widthVariation = shape.widthVariation;
    runCalculate(state, largeTable(), r);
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
    CalcRequest r;
    r.shape = LineShape::Voigt;
    r.gamma = 0.2;
    runCalculate(state, makeTable({proton("4.90", "4"), proton("1.83", "4")}), r);
}

void WorstCase(benchmark::State& state)
{
    runCalculate(state, makeTable({proton("10", "30")}));
}

// The automatic half-width of a table, as the pipeline's range pass finds it.
double halfWidthOf(const TableCells& cells)
{
    return static_cast<double>(roundHalfEven(static_cast<long double>(tableReach(cells).value) * 1.5).value_or(0) + 1);
}

// The splitting of one large group: the lines grow with every nucleus, the lattice does not.
void LargeGroup(benchmark::State& state)
{
    const auto count = std::to_string(state.range(0));
    const TableCells cells = readTableCells(makeTable({proton("0.01", count)}));
    const double half = halfWidthOf(cells);
    for (auto _ : state) {
        const LatticeSticks sticks = latticeSticks(cells, -half, half, 0);
        benchmark::DoNotOptimize(sticks.sticks.lines.data());
    }
    state.counters["splits"] = benchmark::Counter(static_cast<double>(state.range(0)) *
                                                      static_cast<double>(state.range(0) + 1) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}

// The same group on a lattice two hundred times wider than its lines need.
void LargeGroupOnAWideLattice(benchmark::State& state)
{
    const TableCells cells = readTableCells(makeTable({proton("0.01", "1000"), {"55Mn (I=5/2)", "5", "1", "1000"}}));
    const double half = halfWidthOf(cells);
    for (auto _ : state) {
        const LatticeSticks sticks = latticeSticks(cells, -half, half, 0);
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
    const TableCells cells = readTableCells(makeTable(rows));
    const double half = halfWidthOf(cells);
    for (auto _ : state) {
        const LatticeSticks sticks = latticeSticks(cells, -half, half, 0);
        if (sticks.error)
            state.SkipWithError("refused");
        benchmark::DoNotOptimize(sticks.sticks.lines.data());
    }
}

// The purge and the range pass on a table of unfilled rows with one usable row in the middle.
void PurgeUnfilledRows(benchmark::State& state)
{
    std::vector<velmora::testing::Row> rows(static_cast<std::size_t>(state.range(0)), velmora::testing::unfilled());
    rows[rows.size() / 2] = proton();
    const CouplingTable table = makeTable(rows);
    for (auto _ : state) {
        CouplingTable t = table;
        purgeUnfilledRows(t);
        benchmark::DoNotOptimize(tableReach(readTableCells(t)).usable);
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
