// `velmora FILE` as a process: the desktop program started on the offscreen platform with a
// file, unattended (VELMORA_STATE_OUT), writes the state the file brought on screen and ends.
// Each run is a child under a CPU limit and an alarm, so a program that hangs fails the test.

#include "project/project.h"
#include "tests/support/boundedchild.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

using namespace velmora;
using velmora::testing::TempDir;

namespace {

std::string slurp(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

struct DesktopRun {
    int status;
    std::string err;
    std::optional<Project> state;
};

// Runs `velmora file` in `dir`, its settings and home inside `dir` too.
DesktopRun runDesktop(const TempDir& dir, const std::string& file)
{
    const std::filesystem::path stateOut = dir / "state.velmora";
    const std::filesystem::path errFile = dir / "stderr";
    const int status = velmora::testing::runLimited(RLIMIT_CPU, 60, [&] {
        // Idle waiting uses no CPU time: the alarm, which outlives exec, ends a hung program.
        ::alarm(120);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("VELMORA_STATE_OUT", stateOut.c_str(), 1);
        ::setenv("HOME", dir.path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        if (::chdir(dir.path().c_str()) != 0)
            return 90;
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = ::open("/dev/null", O_RDWR);
        if (err < 0 || null < 0 || ::dup2(err, 2) < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 0) < 0)
            return 91;
        ::execl(VELMORA_DESKTOP, VELMORA_DESKTOP, file.c_str(), static_cast<char*>(nullptr));
        return 92;
    });
    DesktopRun run{status, slurp(errFile), std::nullopt};
    if (std::filesystem::exists(stateOut))
        run.state = readProject(slurp(stateOut)).project;
    return run;
}

Project nitroxideProject()
{
    Project p;
    p.rows = {
        TableRow{"Row", "Nucleus", "Nuclear Spin x 2", "No. of Coupled Nuclei", "Coupling Const (G)", "Abundance (%)"},
        TableRow{"1", "14N (I=1)", "2", "1", "15.3", "99.6"}, TableRow{"2", "1H (I=1/2)", "1", "2", "2.5", "100"}};
    p.controls.sigma = "0.4";
    p.controls.points = 3000;
    p.model.lineShape = LineShapeSettings{LineShape::Voigt, 0.2, {1, 0.05, 0}};
    return p;
}

}  // namespace

TEST(DesktopCommandLine, projectNamedOnTheCommandLineIsOpened)
{
    TempDir dir;
    const Project p = nitroxideProject();
    std::ofstream(dir / "nitroxide.velmora", std::ios::binary) << writeProject(p);

    const DesktopRun run = runDesktop(dir, "nitroxide.velmora");
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(run.state) << run.err;
    EXPECT_EQ(run.state->rows, p.rows);
    EXPECT_EQ(run.state->controls.sigma, "0.4");
    EXPECT_EQ(run.state->controls.points, 3000);
    EXPECT_EQ(run.state->model, p.model);
    // Calculate ran once on opening: the field range is the table's, not the start-up one.
    EXPECT_NE(run.state->controls.gaussMax, "50");
}

TEST(DesktopCommandLine, spectrumNamedOnTheCommandLineIsImported)
{
    TempDir dir;
    std::ofstream(dir / "scan.txt", std::ios::binary) << "3345.00\t10\r\n3345.50\t30\r\n3346.00\t-50\r\n";

    const DesktopRun run = runDesktop(dir, "scan.txt");
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(run.state) << run.err;
    EXPECT_EQ(run.state->observed.points.size(), 3u);
}

TEST(DesktopCommandLine, damagedProjectIsRefusedWithItsReason)
{
    TempDir dir;
    std::string text = writeProject(nitroxideProject());
    text.replace(text.find("\"version\": 1"), 12, "\"version\": 9");
    std::ofstream(dir / "newer.velmora", std::ios::binary) << text;

    const DesktopRun run = runDesktop(dir, "newer.velmora");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("version 9 is newer"), std::string::npos) << run.err;
    // Nothing of the file reached the screen.
    ASSERT_TRUE(run.state);
    EXPECT_EQ(run.state->rows, Project{}.rows);
}

struct UnreadableCase {
    const char* name;
    const char* file;  // in the run's directory
    const char* reason;
};

class DesktopUnreadable : public ::testing::TestWithParam<UnreadableCase> {};

// A directory used to end the program with an uncaught exception and a named pipe to hold it
// for ever; /dev/zero filled the memory. Each is refused with the reason and the window stays.
TEST_P(DesktopUnreadable, fileIsRefusedAndTheWindowStays)
{
    const UnreadableCase& c = GetParam();
    TempDir dir;
    std::filesystem::create_directory(dir / "adir");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);

    const DesktopRun run = runDesktop(dir, c.file);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find(std::string(c.file) + ": " + c.reason + "\n"), std::string::npos) << run.err;
    ASSERT_TRUE(run.state) << run.err;
    EXPECT_EQ(run.state->rows, Project{}.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DesktopUnreadable,
    ::testing::Values(UnreadableCase{"directory", "adir", "The file is not a regular file."},
                      UnreadableCase{"namedPipe", "pipe", "The file is not a regular file."},
                      UnreadableCase{"endlessDevice", "/dev/zero", "The file is not a regular file."}),
    [](const ::testing::TestParamInfo<UnreadableCase>& info) { return std::string(info.param.name); });
