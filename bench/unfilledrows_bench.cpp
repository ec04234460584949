// Calculate in the main window when the table holds many unfilled rows: the range pass deletes
// them and the grid shows what is left; also the whole Open of a saved file holding them. Both
// should grow linearly with the number of rows.
#include "app/mainwindow.h"
#include "export/calcdfile.h"
#include "tests/support/recordingdialogs.h"
#include "tests/support/tables.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fstream>

using namespace velmora;

namespace {

// `n` unfilled rows, then one proton.
CouplingTable tableWithUnfilledRows(std::int64_t n)
{
    std::vector<velmora::testing::Row> rows(static_cast<std::size_t>(n), velmora::testing::unfilled());
    rows.push_back(velmora::testing::proton());
    return velmora::testing::makeTable(rows);
}

void calculateWithUnfilledRows(benchmark::State& state)
{
    QTemporaryDir dir;
    velmora::testing::RecordingDialogs dialogs;
    MainWindow window(dialogs, DirMemory{dir.path().toStdString(), ""});
    const CouplingTable table = tableWithUnfilledRows(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        window.table() = table;
        window.refreshTable();
        state.ResumeTiming();
        window.calculate();
        if (window.table().rowCount() != 2)
            state.SkipWithError("unfilled rows left");
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(calculateWithUnfilledRows)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// The whole desktop path: File > Open of a saved calculated-spectrum file whose record holds
// them, which shows the table, puts it on the undo stack and runs Calculate.
void openSavedFileWithUnfilledRows(benchmark::State& state)
{
    QTemporaryDir dir;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    const QString path = dir.filePath("rows_calcd_0.txt");
    std::ofstream(path.toStdString(), std::ios::binary)
        << calculatedHeaderBlock(tableWithUnfilledRows(state.range(0)), "1.0");
    velmora::testing::RecordingDialogs dialogs;
    MainWindow window(dialogs, DirMemory{dir.path().toStdString(), ""});
    for (auto _ : state) {
        if (!window.openFile(path) || window.table().rowCount() != 2)
            state.SkipWithError(dialogs.messages.isEmpty() ? "not purged"
                                                           : qPrintable(dialogs.messages.last().left(200)));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(openSavedFileWithUnfilledRows)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
