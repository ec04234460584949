// Line synthesis alone, from a finished stick spectrum to the normalised spectrum: the Gaussian
// of the calculation against the Lorentzian and Voigt lines, on the same tables and grids.
#include "engine/latticesticks.h"
#include "engine/linesum.h"
#include "engine/linesynthesis.h"
#include "engine/numtext.h"
#include "engine/tablecells.h"
#include "tests/support/tables.h"

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace velmora;
using velmora::testing::makeTable;
using velmora::testing::nitrogen;
using velmora::testing::proton;
using velmora::testing::Row;

namespace {

// One table prepared before any timing starts. The same lines are held twice, as plain sticks for
// gaussian() and in projected form for shaped(), so both sides work from one table and one range.
struct Case {
    StickSpectrum sticks;
    ProjectedSticks projected;
    double half = 0;  // the automatic range, -half .. half
    int points = 0;
    std::vector<double> x;
};

// Runs the splitting twice over the same range. The first pass follows row 0 and feeds the
// Gaussian side, the second follows followedRow and feeds lineSum.
Case caseOf(const std::vector<Row>& rows, int points, int followedRow = 0)
{
    const TableCells cells = readTableCells(makeTable(rows));
    Case c;
    // A reach of 10 gives 15 + 1 = 16. When the rounding yields no value, 0 stands in and half is
    // still 1, so the range keeps a width.
    c.half =
        static_cast<double>(roundHalfEven(static_cast<long double>(tableReach(cells).value) * 1.5).value_or(0) + 1);
    c.points = points;
    // Only field and intensity are carried over, which is all a plain stick holds.
    for (const ProjectedLine& l : latticeSticks(cells, -c.half, c.half, 0).sticks.lines)
        c.sticks.lines.push_back({l.field, l.intensity});
    c.projected = latticeSticks(cells, -c.half, c.half, followedRow).sticks;
    OutputGrid grid;
    // Only the field axis is kept from this spectrum; gaussian() builds its own grid in each pass.
    c.x = gridSpectrum(-c.half, c.half, points, grid).x_real;
    return c;
}

const std::vector<Row>& largeTable()
{
    static const std::vector<Row> rows{nitrogen("15.0"),    nitrogen("3.10", "2"), proton("2.55", "4"),
                                       proton("1.35", "4"), proton("0.45", "6"),   proton("0.17")};
    return rows;
}
const std::vector<Row>& naphthalene()
{
    static const std::vector<Row> rows{proton("4.90", "4"), proton("1.83", "4")};
    return rows;
}

// The spectrum is filled and then scaled in place, so each pass starts from a new one. Building
// the grid is therefore part of the measured time here, while shaped() reads the ready axis in
// c.x.
void gaussian(benchmark::State& state, const Case& c, double sigma)
{
    for (auto _ : state) {
        OutputGrid grid;
        Spectrum sp = gridSpectrum(-c.half, c.half, c.points, grid);
        addLines(c.sticks, sigma, grid, sp);
        long double scale = 0;
        normalise(sp, scale);
        benchmark::DoNotOptimize(sp.y_sum.data());
    }
    state.counters["lines"] = static_cast<double>(c.sticks.lines.size());
}

void shaped(benchmark::State& state, const Case& c, double sigma, const LineShapeSettings& settings)
{
    for (auto _ : state) {
        std::vector<double> y = lineSum(c.projected, c.x, sigma, settings);
        // Normalised as the calculation does, so that both sides do the same work.
        const double top = *std::max_element(y.begin(), y.end());
        // The largest value becomes 100 and the rest follow in proportion: with a top of 4, a
        // value of -2 becomes -50. The product is formed in long double before rounding to 12
        // decimals.
        for (double& v : y)
            v = roundToDecimals(static_cast<long double>(v) * 100 / top, 12);
        benchmark::DoNotOptimize(y.data());
    }
    state.counters["lines"] = static_cast<double>(c.projected.lines.size());
}

// Built on the first call and then shared. The benchmarks call it as an argument, so the splitting
// is done before the timed loop begins.
const Case& large()
{
    static const Case c = caseOf(largeTable(), 10000);
    return c;
}
// Needs a case of its own, because the followed row is fixed when the lines are projected and
// large() follows row 0.
const Case& largeFollowingNitrogen()
{
    static const Case c = caseOf(largeTable(), 10000, 1);
    return c;
}
const Case& small()
{
    static const Case c = caseOf(naphthalene(), 2000);
    return c;
}

void LargeGaussian(benchmark::State& s)
{
    gaussian(s, large(), 0.3);
}
void LargeLorentzian(benchmark::State& s)
{
    shaped(s, large(), 0.3, {LineShape::Lorentzian, 0.2, {}});
}
void LargeVoigt(benchmark::State& s)
{
    shaped(s, large(), 0.3, {LineShape::Voigt, 0.2, {}});
}
void LargeVoigtWidthVariation(benchmark::State& s)
{
    // The leading 1 of the width variation names the same row that largeFollowingNitrogen() passes
    // to caseOf; change both together.
    shaped(s, largeFollowingNitrogen(), 0.3, {LineShape::Voigt, 0.2, {1, 0.05, 0.02}});
}
// Shapes narrower than the lattice can follow: centres cut out and added point by point.
void LargeNarrowVoigt(benchmark::State& s)
{
    shaped(s, large(), 0.02, {LineShape::Voigt, 0.02, {}});
}
void LargeNarrowGaussian(benchmark::State& s)
{
    // Same sigma as LargeNarrowVoigt, a fifteenth of the 0.3 in LargeGaussian.
    gaussian(s, large(), 0.02);
}

void NaphthaleneGaussian(benchmark::State& s)
{
    gaussian(s, small(), 1.0);
}
void NaphthaleneLorentzian(benchmark::State& s)
{
    shaped(s, small(), 1.0, {LineShape::Lorentzian, 0.2, {}});
}
void NaphthaleneVoigt(benchmark::State& s)
{
    shaped(s, small(), 1.0, {LineShape::Voigt, 0.2, {}});
}
void NaphthaleneNarrowVoigt(benchmark::State& s)
{
    // Differs from NaphthaleneVoigt only in sigma, which raises gamma over sigma from 0.2 to about
    // 0.67.
    shaped(s, small(), 0.3, {LineShape::Voigt, 0.2, {}});
}

}  // namespace

// Wall-clock time is used throughout, since the main thread's CPU time would leave out work done
// on other threads.
BENCHMARK(LargeGaussian)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LargeLorentzian)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LargeVoigt)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LargeVoigtWidthVariation)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LargeNarrowGaussian)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LargeNarrowVoigt)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NaphthaleneGaussian)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NaphthaleneLorentzian)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NaphthaleneVoigt)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NaphthaleneNarrowVoigt)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
