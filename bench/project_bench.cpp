// Opening a project with a 4096-point observed spectrum: reading the file's bytes into the
// model, and (with the desktop program built) the whole Open into a main window, restoring every
// control and running Calculate once.
#include "project/project.h"
#include "tests/support/tables.h"

#ifdef VELMORA_BENCH_GUI
#include "app/mainwindow.h"
#include "tests/support/recordingdialogs.h"
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <fstream>
#endif

#include <benchmark/benchmark.h>

#include <cmath>

using namespace velmora;

namespace {

std::string projectWith4096Points()
{
    Project p;
    p.setTable(
        velmora::testing::makeTable({velmora::testing::proton("4.9", "4"), velmora::testing::proton("1.83", "2")}));
    p.controls.points = 4000;
    p.observed.display = 1;
    p.observed.overlay.obsCenter = 2048;
    p.observed.source = "/data/scan.txt";
    p.observed.fileDum = p.observed.source;
    for (int k = 0; k < 4096; ++k) {
        const double x = -30.0 + 60.0 * k / 4095.0;
        p.observed.points.push_back({3350.0 + x, 100.0 * std::sin(x / 3.0) * std::exp(-x * x / 200.0)});
    }
    return writeProject(p);
}

void readProjectFile(benchmark::State& state)
{
    const std::string bytes = projectWith4096Points();
    for (auto _ : state) {
        ProjectRead read = readProject(bytes);
        if (!read.project)
            state.SkipWithError(read.error.c_str());
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(readProjectFile)->Unit(benchmark::kMillisecond);

#ifdef VELMORA_BENCH_GUI
void openProjectInMainWindow(benchmark::State& state)
{
    QTemporaryDir dir;
    // The recent-files list goes to a settings file of this run, not the user's.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    const QString path = dir.filePath("bench.velmora");
    std::ofstream(path.toStdString(), std::ios::binary) << projectWith4096Points();
    velmora::testing::RecordingDialogs dialogs;
    MainWindow window(dialogs, DirMemory{dir.path().toStdString(), ""});
    for (auto _ : state) {
        if (!window.openFile(path))
            state.SkipWithError("not opened");
    }
}
BENCHMARK(openProjectInMainWindow)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

int main(int argc, char** argv)
{
#ifdef VELMORA_BENCH_GUI
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
