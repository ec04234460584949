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
#include <filesystem>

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

class HostileInput : public ::testing::Test {
protected:
    velmora::testing::TempDir dir;

    // `feed` is shell text before the program: a pipe into it ("yes | ") or a limit of the
    // shell ("ulimit -f 1 && "); without a pipe the standard input is empty.
    ProcessResult run(const std::string& args, const std::string& feed = "")
    {
        const bool piped = feed.find('|') != std::string::npos;
        const std::string cmd = "cd '" + dir.path().string() + "' && " + feed + "(" + kLimits + " && exec '" +
                                VELMORA_CALC "' " + args + ")" + (piped ? "" : " </dev/null") + " >stdout 2>stderr";
        const int raw = std::system(cmd.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readBytes(dir / "stdout"), readBytes(dir / "stderr")};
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
    const ProcessResult r = run(std::string(c.args) + " -o out.txt", c.feed);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err.substr(0, 300);
    EXPECT_LT(r.err.size(), 300u);
    EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err.substr(0, 300);
    EXPECT_FALSE(fs::exists(dir / "out.txt"));
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedTable,
                         ::testing::Values(RefusedCase{"directory", "adir", "", "it is a directory"},
                                           RefusedCase{"deviceOfZeros", "/dev/zero", "", "NUL bytes"},
                                           RefusedCase{"endlessStandardInput", "-", "yes 'a' | ", "larger than 64 MiB"},
                                           RefusedCase{"nulByte", "nul.tsv", "", "NUL bytes"},
                                           RefusedCase{"millionLines", "newlines.tsv", "", "more than 1000000 lines"},
                                           RefusedCase{"lineOfTenMillionTabs", "tabs.tsv", "", "holds 10000001 cells"}),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) {
                             return std::string(info.param.name);
                         });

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

TEST_F(HostileInput, lostLinesShowTwentyMessagesAndACountThenExitThreeWithTheFileWritten)
{
    // Thirty nuclei of 2I = 40 with a coupling far below the grid step: hundreds of lines miss
    // their peak.
    writeTable("t.tsv", makeTable({{"1H (I=1/2)", "40", "30", "0.0001234567"}, proton("10")}));
    const ProcessResult r = run("t.tsv");
    EXPECT_EQ(r.status, 3) << r.err.substr(0, 500);
    const std::string peak = std::string(kPeakNotFoundMessage) + "\n";
    std::string expectedStart;
    for (int i = 0; i < 20; ++i)
        expectedStart += peak;
    ASSERT_EQ(r.err.rfind(expectedStart, 0), 0u) << r.err.substr(0, 500);
    const std::string rest = r.err.substr(expectedStart.size());
    EXPECT_EQ(std::count(rest.begin(), rest.end(), '\n'), 1) << rest;
    EXPECT_NE(rest.find(" more lines lost"), std::string::npos) << rest;
    EXPECT_FALSE(r.out.empty());
}

TEST_F(HostileInput, fewLostLinesAreAllShownAndExitThree)
{
    writeTable("t.tsv", makeTable({{"14N (I=1)", "2", "1", "10.0001"}}));
    const ProcessResult r = run("t.tsv");
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(r.err, std::string(kPeakNotFoundMessage) + "\n");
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
    const auto status = velmora::testing::asOrdinaryUser(
        [&]() -> std::optional<std::string> { return std::to_string(run("-o kept.txt t.tsv").status); });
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
