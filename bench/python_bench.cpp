// The cost of a Python call: velmora.simulate from an embedded interpreter against the same
// work in the process (velmora-calc's reading of a TABLE into the request and the pipeline, and
// the pipeline alone), for naphthalene at 2000 points and the engine benchmark's large table.
#include "cli/tablesources.h"
#include "engine/pipeline.h"
#include "tests/support/tables.h"

#include <benchmark/benchmark.h>
#include <pybind11/embed.h>

#include <string>

namespace py = pybind11;
using namespace velmora;
using velmora::testing::makeTable;
using velmora::testing::nitrogen;
using velmora::testing::proton;

namespace {

const char* const kHeadings =
    "Row\tNucleus\tNuclear Spin x 2\tNo. of Coupled Nuclei\tCoupling Const (G)\tAbundance (%)\n";

struct Case {
    CouplingTable table;
    std::string text;  // as velmora-calc reads it
    py::object rows;   // as a Python caller passes it
};

std::string tableText(const CouplingTable& table)
{
    std::string text = kHeadings;
    for (int r = 1; r < table.rowCount(); ++r) {
        for (int c = 0; c < kColumns; ++c)
            text += table.cell(c, r) + (c + 1 < kColumns ? "\t" : "\n");
    }
    return text;
}

py::object pythonRows(const CouplingTable& table)
{
    py::list rows;
    for (int r = 1; r < table.rowCount(); ++r) {
        py::list row;
        for (int c = 0; c < kColumns; ++c)
            row.append(table.cell(c, r));
        rows.append(row);
    }
    return rows;
}

Case makeCase(bool large)
{
    Case c;
    c.table = large ? makeTable({nitrogen("15.0"), nitrogen("3.10", "2"), proton("2.55", "4"), proton("1.35", "4"),
                                 proton("0.45", "6"), proton("0.17")})
                    : makeTable({proton("4.9", "4"), proton("1.83", "4")});
    c.text = tableText(c.table);
    c.rows = pythonRows(c.table);
    return c;
}

py::module_& velmoraModule()
{
    static py::scoped_interpreter interpreter;
    static py::module_ module = [] {
        py::module_::import("sys").attr("path").attr("insert")(0, VELMORA_PYTHON_DIR);
        return py::module_::import("velmora");
    }();
    return module;
}

void EngineCalculate(benchmark::State& state)
{
    velmoraModule();
    const Case c = makeCase(state.range(0) != 0);
    for (auto _ : state) {
        CalcRequest request;
        request.species.front().table = c.table;
        const CalcResult result = calculate(request);
        benchmark::DoNotOptimize(result.spectrum.y_sum.data());
    }
}

void CalcPipeline(benchmark::State& state)
{
    velmoraModule();
    const Case c = makeCase(state.range(0) != 0);
    for (auto _ : state) {
        SourceRead read = readSource(c.text);
        SourcedRequest sourced;
        addSource(std::move(*read.source), "-", sourced);
        purgeTables(sourced.request);
        const CalcResult result = calculate(sourced.request);
        benchmark::DoNotOptimize(result.spectrum.y_sum.data());
    }
}

void PythonSimulate(benchmark::State& state)
{
    py::module_& velmora = velmoraModule();
    const Case c = makeCase(state.range(0) != 0);
    const py::object simulate = velmora.attr("simulate");
    for (auto _ : state) {
        py::object result = simulate(c.rows);
        benchmark::DoNotOptimize(result.ptr());
    }
}

}  // namespace

// Argument 0: naphthalene; 1: the large table. The CPU time is the process's: Python's call runs
// the engine on a worker thread.
BENCHMARK(EngineCalculate)->Arg(0)->Arg(1)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(CalcPipeline)->Arg(0)->Arg(1)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(PythonSimulate)->Arg(0)->Arg(1)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
