// Pins velmora-calc's classic behaviour: each run of golden/cases.txt must give exactly the
// standard output, standard error and exit status recorded in golden/expected. The records were
// made before the program was rearranged and extended; a difference here is a change of
// behaviour that the classic program's users would see.
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::readBytes;

struct GoldenCase {
    std::string name, args;
};

std::vector<GoldenCase> goldenCases()
{
    std::vector<GoldenCase> cases;
    std::ifstream in(fs::path(VELMORA_GOLDEN) / "cases.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const auto bar = line.find('|');
        cases.push_back({line.substr(0, bar), line.substr(bar + 1)});
    }
    return cases;
}

void PrintTo(const GoldenCase& c, std::ostream* os)
{
    *os << c.name;
}

// Runs velmora-calc with `options` in front of the case's arguments and compares with the record.
void expectRecorded(const GoldenCase& c, const std::string& options)
{
    testing::TempDir dir;
    const fs::path golden(VELMORA_GOLDEN);
    for (const auto& entry : fs::directory_iterator(golden / "input"))
        fs::copy_file(entry.path(), dir / entry.path().filename().string());
    for (const char* name : {"99090211.dsc", "99090211.dta", "frem_gly.par", "frem_gly.spc"})
        fs::copy_file(fs::path(VELMORA_BRUKER_DATA) / name, dir / name);

    const std::string cmd =
        "cd '" + dir.path().string() + "' && '" VELMORA_CALC "' " + options + c.args + " >run.out 2>run.err";
    const int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    const fs::path expected = golden / "expected";
    EXPECT_EQ(std::to_string(WEXITSTATUS(raw)) + "\n", readBytes(expected / (c.name + ".status")));
    EXPECT_EQ(readBytes(dir / "run.err"), readBytes(expected / (c.name + ".err")));
    // Compared as a flag first: a mismatch of a 300 kB file would drown the report.
    const std::string out = readBytes(dir / "run.out");
    const std::string want = readBytes(expected / (c.name + ".out"));
    EXPECT_TRUE(out == want) << c.name << ".out differs (" << out.size() << " bytes, recorded " << want.size() << ")";
}

class GoldenRun : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenRun, givesTheRecordedOutputErrorsAndStatus)
{
    expectRecorded(GetParam(), "");
}

// Gaussian lines chosen outright, with or without a Lorentzian width that they do not use, are
// the classic lines: every recorded byte stays.
TEST_P(GoldenRun, gaussianShapeGivesTheRecordedOutput)
{
    expectRecorded(GetParam(), "--shape gaussian ");
    expectRecorded(GetParam(), "--shape gaussian --gamma 0.3 --width-variation 1,0.1,0.05 ");
}

INSTANTIATE_TEST_SUITE_P(Classic, GoldenRun, ::testing::ValuesIn(goldenCases()),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) { return info.param.name; });

}  // namespace
}  // namespace velmora
