// velmora-calc interrupted by SIGINT (Ctrl+C) in the middle of a long calculation, a long fit or
// while it waits for its standard input: it ends by the signal within a second, writing nothing
// and leaving no temporary file.
#include "engine/pipeline.h"
#include "engine/numtext.h"
#include "export/calcdfile.h"
#include "tests/support/tables.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace velmora {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::makeTable;
using testing::TempDir;
using testing::writeBytes;

// The child's end: killed by a signal (its number) or exited (its status), and how long after
// the interrupt it took.
struct Ended {
    int signal = 0;
    int status = -1;
    double seconds = 0;
};

// velmora-calc started in `dir` with SIGINT at its default action (or ignored), its standard
// input a pipe this side keeps open, its output in files.
class Child {
public:
    Child(const TempDir& dir, const std::vector<std::string>& args, bool ignoreInterrupts = false)
    {
        int pipeFds[2];
        EXPECT_EQ(::pipe(pipeFds), 0);
        input_ = pipeFds[1];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (dir / "stdout").c_str(), O_WRONLY | O_CREAT, 0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (dir / "stderr").c_str(), O_WRONLY | O_CREAT, 0644);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t interrupts;
        sigemptyset(&interrupts);
        sigaddset(&interrupts, SIGINT);
        posix_spawnattr_setsigdefault(&attributes, &interrupts);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        // An ignored signal stays ignored across exec, as for a job started in the background.
        struct sigaction ignore {
        }, previous{};
        ignore.sa_handler = SIG_IGN;
        if (ignoreInterrupts) {
            posix_spawnattr_setflags(&attributes, 0);
            ::sigaction(SIGINT, &ignore, &previous);
        }
        const std::string cwd = fs::current_path();
        fs::current_path(dir.path());
        std::vector<char*> argv{const_cast<char*>(VELMORA_CALC)};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        EXPECT_EQ(::posix_spawn(&pid_, VELMORA_CALC, &actions, &attributes, argv.data(), environ), 0);
        fs::current_path(cwd);
        if (ignoreInterrupts)
            ::sigaction(SIGINT, &previous, nullptr);
        ::close(pipeFds[0]);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child()
    {
        ::close(input_);
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    // Sends SIGINT after `delay`, then waits up to `limit` seconds for the end.
    Ended interruptAfter(std::chrono::milliseconds delay, double limit)
    {
        std::this_thread::sleep_for(delay);
        ::kill(pid_, SIGINT);
        return waitUpTo(limit);
    }

    Ended waitUpTo(double limit)
    {
        const auto start = Clock::now();
        Ended ended;
        int raw = 0;
        while (::waitpid(pid_, &raw, WNOHANG) == 0) {
            if (std::chrono::duration<double>(Clock::now() - start).count() > limit)
                return ended;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        reaped_ = true;
        ended.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        ended.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
        ended.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return ended;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    bool reaped_ = false;
};

std::string header()
{
    return "Row\tNucleus\tNuclear Spin x 2\tNo. of Coupled Nuclei\tCoupling Const (G)\tAbundance (%)\n";
}

// Ninety deuterons and protons far apart: seconds of splitting on a lattice of a million points.
std::string splittingTable()
{
    return header() + "1\t2H\t2\t30\t160\t100\n2\t2H\t2\t30\t155.3\t100\n3\t1H\t1\t30\t0.75\t100\n";
}

// Eleven thousand lines: seconds of summing them at 10001 points in one go.
std::string longSumTable()
{
    return header() +
           "1\t1H\t1\t12\t3.1\t100\n2\t1H\t1\t12\t1.27\t100\n3\t14N\t2\t4\t0.73\t100\n4\t1H\t1\t8\t0.41\t100\n"
           "5\t13C\t1\t6\t0.23\t1.07\n";
}

// A spectrum of five rows with fine lines, and a start 15 % off: seconds of fitting.
void writeLongFit(const TempDir& dir)
{
    CalcRequest request;
    request.species.front().table = makeTable({{"14N", "2", "1", "13.1"},
                                               {"1H", "1", "2", "5.2"},
                                               {"1H", "1", "2", "2.7"},
                                               {"1H", "1", "3", "1.3"},
                                               {"1H", "1", "3", "0.55"}});
    request.sigma = 0.2;
    request.points = 8000;
    const CalcResult result = calculate(request);
    ASSERT_TRUE(result.finished());
    std::string observed;
    for (std::size_t i = 0; i < result.spectrum.x_real.size(); ++i)
        observed +=
            formatGeneral(3400.0L + result.spectrum.x_real[i]) + " " + formatGeneral(result.spectrum.y_sum[i]) + "\n";
    writeBytes(dir / "observed.txt", observed);
    writeBytes(dir / "start.tsv", header() + "1\t14N\t2\t1\t11.5\t100\n2\t1H\t1\t2\t6.0\t100\n3\t1H\t1\t2\t2.3\t100\n"
                                             "4\t1H\t1\t3\t1.5\t100\n5\t1H\t1\t3\t0.45\t100\n");
}

bool anyTemporaryFile(const TempDir& dir)
{
    for (const auto& entry : fs::directory_iterator(dir.path()))
        if (entry.path().extension() == ".tmp")
            return true;
    return false;
}

struct InterruptCase {
    const char* name;
    std::vector<std::string> args;
};

class Interrupted : public ::testing::TestWithParam<InterruptCase> {};

TEST_P(Interrupted, endsBySignalWithinASecondLeavingNoFile)
{
    TempDir dir;
    writeBytes(dir / "splitting.tsv", splittingTable());
    writeBytes(dir / "longsum.tsv", longSumTable());
    writeLongFit(dir);
    Child child(dir, GetParam().args);
    const Ended ended = child.interruptAfter(std::chrono::milliseconds(500), 5);
    EXPECT_EQ(ended.signal, SIGINT) << "status " << ended.status;
    EXPECT_LT(ended.seconds, 1.0);
    EXPECT_FALSE(fs::exists(dir / "out.txt"));
    EXPECT_FALSE(anyTemporaryFile(dir));
    EXPECT_EQ(testing::readBytes(dir / "stdout"), "");
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Interrupted,
    ::testing::Values(InterruptCase{"splittingOnTheLattice", {"--points", "100", "-o", "out.txt", "splitting.tsv"}},
                      InterruptCase{"oneLongSumOfLines", {"--points", "10000", "-o", "out.txt", "longsum.tsv"}},
                      InterruptCase{"fit",
                                    {"--fit", "--observed", "observed.txt", "--sigma", "0.2", "--points", "8000", "-o",
                                     "out.txt", "start.tsv"}},
                      InterruptCase{"waitingForStandardInput", {"-o", "out.txt", "-"}},
                      InterruptCase{"toStandardOutput", {"--points", "100", "splitting.tsv"}}),
    [](const ::testing::TestParamInfo<InterruptCase>& info) { return std::string(info.param.name); });

// A job started in the background ignores SIGINT, and so does velmora-calc then.
TEST(Interrupt, ignoredStaysIgnoredAndTheRunFinishes)
{
    TempDir dir;
    writeBytes(dir / "t.tsv", header() + "1\t2H\t2\t30\t160\t100\n2\t2H\t2\t30\t155.3\t100\n");
    Child child(dir, {"--points", "100", "-o", "out.txt", "t.tsv"}, true);
    const Ended ended = child.interruptAfter(std::chrono::milliseconds(200), 120);
    EXPECT_EQ(ended.signal, 0);
    EXPECT_EQ(ended.status, 0);
    EXPECT_TRUE(fs::exists(dir / "out.txt"));
}

}  // namespace
}  // namespace velmora
