// velmora-calc given hostile or absurd input through its process: each run ends at once with a
// short message and the right exit status, inside limits of time and memory set in the child.
#include "engine/calculation.h"
#include "export/calcdfile.h"
#include "tests/support/calcprocess.h"
#include "tests/support/ordinaryuser.h"
#include "tests/support/tables.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace velmora;

namespace {

using velmora::testing::makeTable;
using velmora::testing::ProcessResult;
using velmora::testing::proton;
using velmora::testing::readBytes;
using velmora::testing::writeBytes;

// Limits for the child: CPU seconds, and address space except under AddressSanitizer, whose
// shadow memory needs more than any sensible cap.
#if defined(__SANITIZE_ADDRESS__)
constexpr const char* kLimits = "ulimit -t 60";
#else
constexpr const char* kLimits = "ulimit -t 60 && ulimit -v 1000000";
#endif

// Exit status of a run that `timeout` ended: it waited on something.
constexpr int kTimedOut = 124;

class HostileInput : public ::testing::Test {
protected:
    velmora::testing::TempDir dir;
    std::string program = VELMORA_CALC;

    // `feed` is shell text before the program: a pipe into it ("yes | ") or a limit of the
    // shell ("ulimit -f 1 && "); without a pipe the standard input is empty. Waiting uses no
    // processor time, so a run that waits on its input is ended after 60 s.
    ProcessResult run(const std::string& args, const std::string& feed = "")
    {
        const bool piped = feed.find('|') != std::string::npos;
        const std::string cmd = "cd '" + dir.path().string() + "' && " + feed + "(" + kLimits +
                                " && exec timeout -s KILL 60 '" + program + "' " + args + ")" +
                                (piped ? "" : " </dev/null") + " >stdout 2>stderr";
        const int raw = std::system(cmd.c_str());
        const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return {status == 128 + SIGKILL ? kTimedOut : status, readBytes(dir / "stdout"), readBytes(dir / "stderr")};
    }

    void writeTable(const std::string& name, const CouplingTable& t)
    {
        writeBytes(dir / name, couplingTableLines(t, "\n"));
    }
};

bool hasControlBytes(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 32 && c != '\n') || u == 127;
    });
}

struct RefusedCase {
    const char* name;
    const char* args;
    const char* feed;      // shell text piped into the program, or ""
    const char* expected;  // part of the one line on standard error
};

class RefusedTable : public HostileInput, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedTable, endsAtOnceWithOneShortLineAndNoOutput)
{
    const RefusedCase& c = GetParam();
    fs::create_directories(dir / "adir");
    {
        std::string tabs(10'000'000, '\t');
        writeBytes(dir / "tabs.tsv", tabs);
        writeBytes(dir / "newlines.tsv", std::string(1'000'001, '\n'));
        writeBytes(dir / "nul.tsv", std::string("Row\tNucleus\0\n", 13));
    }
    // Named pipes nobody writes to, as a table, a spectrum and a spectrometer file's partner.
    writeTable("t.tsv", makeTable({proton()}));
    for (const char* pipe : {"pipe", "pair.spc"})
        ASSERT_EQ(::mkfifo((dir / pipe).c_str(), 0600), 0);
    writeBytes(dir / "pair.par", "ANZ 2\rGST 3400\rGSI 10\r");
    fs::create_symlink("pipe", dir / "link");
    writeBytes(dir / "huge.tsv", "");
    fs::resize_file(dir / "huge.tsv", (std::uintmax_t{64} << 20) + 1);  // sparse: costs no disk
    const ProcessResult r = run(std::string(c.args) + " -o out.txt", c.feed);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err.substr(0, 300);
    EXPECT_LT(r.err.size(), 300u);
    EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err.substr(0, 300);
    EXPECT_FALSE(fs::exists(dir / "out.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedTable,
    ::testing::Values(
        RefusedCase{"directory", "adir", "", "it is a directory"},
        RefusedCase{"deviceOfZeros", "/dev/zero", "", "it is not a regular file"},
        RefusedCase{"namedPipe", "pipe", "", "it is not a regular file"},
        RefusedCase{"linkToANamedPipe", "link", "", "it is not a regular file"},
        RefusedCase{"fileBeyond64MiB", "huge.tsv", "", "larger than 64 MiB"},
        RefusedCase{"directoryAsSpectrum", "--observed adir t.tsv", "", "adir: The file is not a regular file."},
        RefusedCase{"namedPipeAsSpectrum", "--observed pipe t.tsv", "", "pipe: The file is not a regular file."},
        RefusedCase{"namedPipeAsSpectrometerData", "--observed pair.par t.tsv", "", "pair.spc"},
        RefusedCase{"endlessStandardInput", "-", "yes 'a' | ", "larger than 64 MiB"},
        RefusedCase{"zerosOnStandardInput", "-", "cat /dev/zero | ", "NUL bytes"},
        RefusedCase{"nulByte", "nul.tsv", "", "NUL bytes"},
        RefusedCase{"millionLines", "newlines.tsv", "", "more than 1000000 lines"},
        RefusedCase{"lineOfTenMillionTabs", "tabs.tsv", "", "holds 10000001 cells"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST_F(HostileInput, hugeSpinAndCountAreRefusedBeforeAnyWork)
{
    for (const char* spin2 : {"9223372036854775807", "1000000000000", "999999"}) {
        writeTable("t.tsv", makeTable({{"1H (I=1/2)", spin2, "1", "0.0001234567"}}));
        const ProcessResult r = run("t.tsv");
        EXPECT_EQ(r.status, 2) << spin2 << ": " << r.err.substr(0, 300);
        EXPECT_LT(r.err.size(), 300u) << spin2;
    }
    writeTable("t.tsv", makeTable({proton("0.01", "100000")}));
    EXPECT_EQ(run("t.tsv").status, 2);
}

TEST_F(HostileInput, hugeCellIsQuotedShortWithControlCharactersShown)
{
    std::string cell(10'000'000, 'x');
    cell[3] = '\x1b';
    cell[4] = '\r';
    writeTable("t.tsv", makeTable({proton(cell)}));
    const ProcessResult r = run("t.tsv");
    EXPECT_EQ(r.status, 2);
    EXPECT_LT(r.err.size(), 300u);
    EXPECT_FALSE(hasControlBytes(r.err)) << r.err;
    EXPECT_NE(r.err.find("'xxx??xx"), std::string::npos) << r.err;
}

TEST_F(HostileInput, hugeFileNamesAreQuotedShortWithControlCharactersShown)
{
    const std::string name = "missing\x1b[2J" + std::string(200, 'n');
    ProcessResult r = run("'" + name + "'");
    EXPECT_EQ(r.status, 2);
    EXPECT_FALSE(hasControlBytes(r.err)) << r.err;
    EXPECT_NE(r.err.find("\"missing?[2Jnnn"), std::string::npos) << r.err;
    EXPECT_LT(r.err.size(), 200u);

    r = run("--" + std::string(100'000, 'z') + " t.tsv");
    EXPECT_EQ(r.status, 2);
    EXPECT_LT(r.err.size(), 200u);
}

// Hundreds of lines once lost, each with a message, for a coupling far below the grid step:
// each is placed at its own field now, at once and in silence.
TEST_F(HostileInput, couplingFarBelowTheGridStepGivesEveryLineWithoutAMessage)
{
    writeTable("t.tsv", makeTable({{"1H (I=1/2)", "40", "30", "0.0001234567"}, proton("10")}));
    const ProcessResult r = run("--sticks t.tsv");
    EXPECT_EQ(r.status, 0) << r.err.substr(0, 500);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(r.out.empty());
}

TEST_F(HostileInput, outputThatIsAnInputIsRefusedAndTheInputKept)
{
    writeTable("t.tsv", makeTable({proton()}));
    const std::string before = readBytes(dir / "t.tsv");
    fs::create_hard_link(dir / "t.tsv", dir / "hard.tsv");
    fs::create_symlink("t.tsv", dir / "soft.tsv");
    for (const char* output : {"t.tsv", "./t.tsv", "hard.tsv", "soft.tsv"}) {
        const ProcessResult r = run(std::string("-o ") + output + " t.tsv");
        EXPECT_EQ(r.status, 2) << output;
        EXPECT_NE(r.err.find("it is the input file"), std::string::npos) << r.err;
        EXPECT_EQ(readBytes(dir / "t.tsv"), before) << output;
    }

    // The observed spectrum and the partner file of a spectrometer pair.
    writeBytes(dir / "obs.txt", "-1 0\n0 1\n1 0\n");
    const std::string obs = readBytes(dir / "obs.txt");
    ProcessResult r = run("--observed obs.txt -o obs.txt t.tsv");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(readBytes(dir / "obs.txt"), obs);
    writeBytes(dir / "pair.DSC", "not read\n");
    writeBytes(dir / "pair.DTA", "binary");
    r = run("--observed pair.DSC -o pair.DTA t.tsv");
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("pair.DTA"), std::string::npos) << r.err;
    EXPECT_EQ(readBytes(dir / "pair.DTA"), "binary");
}

TEST_F(HostileInput, readOnlyOutputIsRefusedForAnOrdinaryUser)
{
    writeTable("t.tsv", makeTable({proton()}));
    writeBytes(dir / "kept.txt", "mine");
    fs::permissions(dir / "kept.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(dir.path(), fs::perms::all);
    // The build may lie where other users cannot enter (root's home, any 0700 directory): the
    // ordinary user runs a copy of the program from the test's own directory.
    program = (dir / "velmora-calc").string();
    fs::copy_file(VELMORA_CALC, program);
    fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    const auto status = velmora::testing::asOrdinaryUser([&]() -> std::optional<std::string> {
        if (::access(program.c_str(), X_OK) != 0)
            return "unreachable";
        return std::to_string(run("-o kept.txt t.tsv").status);
    });
    if (status == "unreachable")
        GTEST_SKIP() << "an ordinary user cannot reach " << dir.path() << ", so the program cannot run as one";
    EXPECT_EQ(status, "2");
    EXPECT_EQ(readBytes(dir / "kept.txt"), "mine");
}

TEST_F(HostileInput, fileSizeLimitIsAWriteErrorLeavingNoTemporaryFile)
{
    writeTable("t.tsv", makeTable({proton()}));
    const ProcessResult r = run("-o out.txt t.tsv", "ulimit -f 1 && ");
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
    EXPECT_FALSE(fs::exists(dir / "out.txt"));
}

}  // namespace
