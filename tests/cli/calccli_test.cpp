// velmora-calc driven through its process: exit status, standard error and exact bytes.
#include "engine/calculation.h"
#include "export/calcdfile.h"
#include "tests/support/calcprocess.h"
#include "tests/support/tables.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using namespace velmora;

namespace {

using velmora::testing::makeTable;
using velmora::testing::ProcessResult;
using velmora::testing::proton;
using velmora::testing::readBytes;
using velmora::testing::writeBytes;

class CalcProcess : public ::testing::Test {
protected:
    velmora::testing::TempDir dir;

    ProcessResult run(const std::string& args, const std::string& input = "")
    {
        return velmora::testing::runCalcIn(dir.path(), args, input);
    }

    std::string tableFile(const CouplingTable& t)
    {
        writeBytes(dir / "table.txt", couplingTableLines(t, "\n"));
        return (dir / "table.txt").string();
    }
};

}  // namespace

TEST_F(CalcProcess, helpShowsUsageWithAnExample)
{
    const ProcessResult r = run("--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Usage: velmora-calc"), std::string::npos);
    EXPECT_NE(r.out.find("Example"), std::string::npos);
}

TEST_F(CalcProcess, isotopesListsTheMagneticIsotopesTabSeparated)
{
    const ProcessResult r = run("--isotopes");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("Z\tA\tsymbol\telement\tspin\tg_n\tabundance_percent\n"
                          "1\t1\tH\thydrogen\t0.5\t+5.58569468\t99.9885\n"
                          "1\t2\tH\thydrogen\t1.0\t+0.8574382\t0.0115\n",
                          0),
              0u);
    EXPECT_NE(r.out.find("\n6\t13\tC\tcarbon\t0.5\t+1.4048236\t1.07\n"), std::string::npos);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1 + 119);
    EXPECT_EQ(r.out.back(), '\n');

    // -o writes the same bytes to a file.
    const ProcessResult toFile = run("--isotopes -o isotopes.tsv");
    EXPECT_EQ(toFile.status, 0);
    EXPECT_EQ(toFile.out, "");
    EXPECT_EQ(readBytes(dir / "isotopes.tsv"), r.out);

    // Listed in the help too.
    EXPECT_NE(run("--help").out.find("--isotopes"), std::string::npos);
}

TEST_F(CalcProcess, writesWhatTheSaveCommandWritesAndReproducesItsOwnOutput)
{
    CouplingTable t = makeTable({proton("4.9", "4"), proton("1.83", "4")});
    const std::string table = tableFile(t);

    Calculator calc;
    CalcSettings s;
    s.sigma = "0.3";
    s.no_points = 4000;
    s.xScaleDisp = "2";
    s.broad = true;
    s.sigma2 = "50";
    s.yFactor = "20";
    ASSERT_TRUE(calc.calculate(t, s).drawn);
    const std::string expected = calculatedSpectrumFile(t, "0.3", calc.spectrum());

    const std::string opts = "--sigma 0.3 --points 4000 --scale 2.0 --broad 50,20 ";
    const ProcessResult first = run(opts + "-o '" + (dir / "first.txt").string() + "' '" + table + "'");
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(readBytes(dir / "first.txt"), expected);

    // Its own output as input (sigma taken from the file), through standard input.
    const ProcessResult again = run("--points 4000 --scale 2 --broad 50,20 -", expected);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, expected);
}

TEST_F(CalcProcess, noCouplingExitsOneAndWritesNothing)
{
    const ProcessResult r = run("-o '" + (dir / "out.txt").string() + "' -", "\t\t\t\t\t\n\t\t\t\t\t\r\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "No coupling defined yet!\n");
    EXPECT_FALSE(fs::exists(dir / "out.txt"));
}

TEST_F(CalcProcess, couplingOffTheGridGivesBothLinesWithoutAMessage)
{
    const std::string table = tableFile(makeTable({proton("10.0001")}));
    const ProcessResult r = run("-o '" + (dir / "out.txt").string() + "' --sticks '" + table + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fs::exists(dir / "out.txt"));
}

TEST_F(CalcProcess, cellThatIsNotANumberNamesTextAndRow)
{
    const std::string table = tableFile(makeTable({proton(), proton("abc")}));
    const ProcessResult r = run("'" + table + "'");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("'abc'"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("row 2"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

class RefusedOption : public CalcProcess, public ::testing::WithParamInterface<const char*> {};
TEST_P(RefusedOption, exitsTwoWithOneLineBeforeAnyWork)
{
    const std::string table = tableFile(makeTable({proton()}));
    const ProcessResult r = run(std::string(GetParam()) + " '" + table + "'");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}
INSTANTIATE_TEST_SUITE_P(Options, RefusedOption,
                         ::testing::Values("--sigma 2e6", "--sigma 0", "--sigma -1", "--sigma x", "--points 99",
                                           "--points 10001", "--points 2.5", "--scale 0.9", "--scale 10.1",
                                           "--scale 1.55", "--broad 0,5", "--broad 5", "--broad 1.5,2", "--frobnicate",
                                           "-o"));

TEST_F(CalcProcess, unreadableTableAndUnwritableOutputExitTwoLeavingNoFile)
{
    ProcessResult r = run("'" + (dir / "missing.txt").string() + "'");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("missing.txt"), std::string::npos);

    const std::string table = tableFile(makeTable({proton()}));
    r = run("-o '" + (dir / "no-such-dir" / "out.txt").string() + "' '" + table + "'");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "no-such-dir"));
}

TEST_F(CalcProcess, failedWriteLeavesTheOldFileWhole)
{
    const std::string table = tableFile(makeTable({proton()}));
    writeBytes(dir / "keep.txt", "old contents");
    fs::create_directories(dir / "keep.txt.d");
    // A directory in the way of the target: the rename fails, the old file elsewhere is safe.
    const ProcessResult r = run("-o '" + (dir / "keep.txt.d").string() + "' '" + table + "'");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(readBytes(dir / "keep.txt"), "old contents");
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".keep"), std::string::npos);
}

struct StatusCase {
    const char* name;
    const char* args;
    int status;
    const char* message;  // part of standard error, or "" for none
};

class ExitStatus : public CalcProcess, public ::testing::WithParamInterface<StatusCase> {};

// 0 done, 1 nothing to calculate, 2 refused, 3 written with a warning; a file only with 0 and 3.
TEST_P(ExitStatus, tellsHowTheRunEndedAndWritesOnlyWhatWasCalculated)
{
    writeBytes(dir / "t.tsv", couplingTableLines(makeTable({proton()}), "\n"));
    writeBytes(dir / "empty.tsv", couplingTableLines(makeTable({{"", "", "", ""}}), "\n"));
    writeBytes(dir / "bad.tsv", couplingTableLines(makeTable({proton("x")}), "\n"));
    writeBytes(dir / "lost.tsv", couplingTableLines(makeTable({{"14N (I=1)", "2", "1", "10.0001"}}), "\n"));
    writeBytes(dir / "mn.tsv", couplingTableLines(makeTable({{"55Mn (I=5/2)", "5", "1", "90"}}), "\n"));
    const StatusCase& c = GetParam();
    const ProcessResult r = run(std::string(c.args) + " -o out.txt");
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(fs::exists(dir / "out.txt"), c.status == 0 || c.status == 3);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ExitStatus,
    ::testing::Values(StatusCase{"done", "t.tsv", 0, ""},
                      StatusCase{"noCoupling", "empty.tsv", 1, "No coupling defined yet!"},
                      StatusCase{"nothingButRounding", "--shifts 0,40000 t.tsv t.tsv", 2,
                                 "zero but for rounding errors"},
                      StatusCase{"refusedOption", "--sigma 0 t.tsv", 2, "--sigma needs"},
                      StatusCase{"refusedCell", "bad.tsv", 2, "'x'"},
                      StatusCase{"rangeBeyondAnyLattice", "--range -60000,60000 t.tsv", 2, "too wide"},
                      StatusCase{"frequencyBeyondAnySpectrometer", "--mw-freq 1e18 --order exact mn.tsv", 2,
                                 "The microwave frequency must lie at or below 10000 GHz (1E18 GHz given)"},
                      StatusCase{"couplingOffTheGrid", "lost.tsv", 0, ""}),
    [](const ::testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

// The shared libraries ldd lists for a program.
std::string sharedLibraries(const char* program)
{
    std::string out;
    FILE* ldd = ::popen(("ldd '" + std::string(program) + "'").c_str(), "r");
    if (!ldd)
        return out;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, ldd))
        out += buffer;
    ::pclose(ldd);
    return out;
}

// A plain calculation loads no Qt and none of the solver's libraries: --fit loads its module,
// and without it says so.
TEST_F(CalcProcess, loadsTheSolverOnlyForAFit)
{
    const std::string libraries = sharedLibraries(VELMORA_CALC);
    ASSERT_NE(libraries.find("libc.so"), std::string::npos) << libraries;
    for (const char* library : {"libQt", "libglog", "libcholmod", "liblapack", "libblas", "libgfortran"})
        EXPECT_EQ(libraries.find(library), std::string::npos) << library;

    fs::copy_file(VELMORA_CALC, dir / "velmora-calc");
    writeBytes(dir / "t.tsv", couplingTableLines(makeTable({proton()}), "\n"));
    writeBytes(dir / "obs.txt", "3400 0\n3401 1\n3402 0\n");
    const std::string cmd =
        "cd '" + dir.path().string() + "' && ./velmora-calc --fit --observed obs.txt t.tsv " + ">stdout 2>stderr";
    const int raw = std::system(cmd.c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 2);
    EXPECT_EQ(readBytes(dir / "stderr"), "velmora-calc: the fit cannot be loaded (velmora-calc-fit.so: not found)\n");
}
