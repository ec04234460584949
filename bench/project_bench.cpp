// Opening a project with a 4096-point observed spectrum: reading the file's bytes into the
// model, and (with the desktop program built) the whole Open into a main window, restoring every
// control and running Calculate once. Writing it. Reading the largest spectrum a project holds
// (a million points), with the memory it takes, against Qt's JSON parser alone on the same bytes.
#include "project/project.h"
#include "tests/support/tables.h"

#ifdef VELMORA_BENCH_GUI
#include <QJsonDocument>
#include "app/mainwindow.h"
#include "tests/support/recordingdialogs.h"
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <fstream>
#endif

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

// Every allocation through operator new is counted, so that a benchmark can report the most
// memory it held at once (Qt allocates with malloc: its figure is not comparable).
namespace {
std::atomic<std::int64_t> heapNow{0}, heapPeak{0}, heapTotal{0};

void* counted(std::size_t size)
{
    void* block = std::malloc(size + 16);
    if (!block)
        throw std::bad_alloc();
    *static_cast<std::size_t*>(block) = size;
    const std::int64_t now = heapNow += static_cast<std::int64_t>(size);
    heapTotal += static_cast<std::int64_t>(size);
    std::int64_t peak = heapPeak.load();
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
    }
    return static_cast<char*>(block) + 16;
}

void uncounted(void* p) noexcept
{
    if (!p)
        return;
    void* block = static_cast<char*>(p) - 16;
    heapNow -= static_cast<std::int64_t>(*static_cast<std::size_t*>(block));
    std::free(block);
}

class HeapPeak : public benchmark::MemoryManager {
public:
    void Start() override
    {
        start_ = heapNow.load();
        heapPeak = start_;
        total_ = heapTotal.load();
    }
    void Stop(Result* result) override
    {
        result->max_bytes_used = heapPeak.load() - start_;
        result->total_allocated_bytes = heapTotal.load() - total_;
    }

private:
    std::int64_t start_ = 0, total_ = 0;
};
}  // namespace

void* operator new(std::size_t size)
{
    return counted(size);
}
void* operator new[](std::size_t size)
{
    return counted(size);
}
void operator delete(void* p) noexcept
{
    uncounted(p);
}
void operator delete[](void* p) noexcept
{
    uncounted(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    uncounted(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    uncounted(p);
}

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

void writeProjectFile(benchmark::State& state)
{
    const ProjectRead read = readProject(projectWith4096Points());
    for (auto _ : state)
        benchmark::DoNotOptimize(writeProject(*read.project));
}
BENCHMARK(writeProjectFile)->Unit(benchmark::kMillisecond);

// A million points, as many as the import takes, with every digit a double holds.
const std::string& largestProject()
{
    static const std::string bytes = [] {
        Project p;
        p.observed.points.reserve(kMaxObservedPoints);
        for (int k = 0; k < kMaxObservedPoints; ++k) {
            const double x = -30.0 + 60.0 * k / (kMaxObservedPoints - 1.0);
            p.observed.points.push_back({3350.0 + x, 100.0 * std::sin(x / 3.0) * std::exp(-x * x / 200.0)});
        }
        p.observed.overlay.obsCenter = kMaxObservedPoints;
        return writeProject(p);
    }();
    return bytes;
}

void readLargestProject(benchmark::State& state)
{
    const std::string& bytes = largestProject();
    for (auto _ : state) {
        ProjectRead read = readProject(bytes);
        if (!read.project)
            state.SkipWithError(read.error.c_str());
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(readLargestProject)->Unit(benchmark::kMillisecond);

#ifdef VELMORA_BENCH_GUI
// What the reader did before: Qt's parser, without taking the values out of its document.
void parseLargestProjectWithQtJson(benchmark::State& state)
{
    const std::string& bytes = largestProject();
    for (auto _ : state) {
        QJsonDocument document =
            QJsonDocument::fromJson(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
        benchmark::DoNotOptimize(document);
    }
}
BENCHMARK(parseLargestProjectWithQtJson)->Unit(benchmark::kMillisecond);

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
    HeapPeak heapPeak;
    benchmark::RegisterMemoryManager(&heapPeak);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::RegisterMemoryManager(nullptr);
    benchmark::Shutdown();
    return 0;
}
