// velmora-calc with several species, a microwave frequency and exact line positions, driven
// through its process.
#include "engine/calculation.h"
#include "engine/numtext.h"
#include "export/calcdfile.h"
#include "project/project.h"
#include "tests/support/calcprocess.h"
#include "tests/support/tables.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;
using namespace velmora;

namespace {

using velmora::testing::makeTable;
using velmora::testing::nitrogen;
using velmora::testing::ProcessResult;
using velmora::testing::proton;
using velmora::testing::readBytes;
using velmora::testing::Row;
using velmora::testing::writeBytes;

// Holds three tables as files for the command line: nitrogen with three lines, two equal protons
// with a 1:2:1 triplet, and manganese, whose spin of 5/2 gives six lines. Tests combine them as
// species and compare the runs with each other, with the Calculator or with written-out values.
class CalcSpecies : public ::testing::Test {
protected:
    velmora::testing::TempDir dir;

    void SetUp() override
    {
        writeBytes(dir / "nitrogen.tsv", couplingTableLines(makeTable({nitrogen("15.3")}), "\n"));
        writeBytes(dir / "protons.tsv", couplingTableLines(makeTable({proton("4.9", "2")}), "\n"));
        writeBytes(dir / "mn.tsv", couplingTableLines(makeTable({{"55Mn (I=5/2)", "5", "1", "90"}}), "\n"));
    }

    ProcessResult run(const std::string& args) { return velmora::testing::runCalcIn(dir.path(), args, ""); }
};

TEST_F(CalcSpecies, oneTableWithDefaultSpeciesOptionsWritesTheSameBytes)
{
    // Options that restate the defaults must not alter the output. A lone species holds the whole
    // intensity whatever its weight, so 7 gives the same as 100, and at first order a frequency or
    // a g-value does not move its lines.
    for (const char* table : {"nitrogen.tsv", "mn.tsv"}) {
        const ProcessResult plain = run(std::string("--sigma 0.5 ") + table);
        ASSERT_EQ(plain.status, 0) << plain.err;
        for (const char* options : {"--weights 100 --shifts 0", "--weights 7 --shifts 0.0", "--order first",
                                    "--mw-freq 9.5", "--mw-freq 9.5 --g 2.05"}) {
            const ProcessResult same = run(std::string("--sigma 0.5 ") + options + " " + table);
            EXPECT_EQ(same.status, 0) << options;
            EXPECT_EQ(same.err, "") << options;
            // With a frequency the heading differs from that of the plain run, so the comparison
            // starts at the data title. If the title were absent, substr would throw on npos and
            // the test would fail.
            if (std::string(options).find("mw-freq") == std::string::npos)
                EXPECT_EQ(same.out, plain.out) << options;
            else  // the frequency is recorded; the points are those of the table alone
                EXPECT_EQ(same.out.substr(same.out.find("Simulated Spectral Data")),
                          plain.out.substr(plain.out.find("Simulated Spectral Data")))
                    << options;
        }
    }
}

TEST_F(CalcSpecies, twoTablesAreTheWeightedShiftedSumAndTheirFileRestoresThem)
{
    // The weights and shifts are lists in the order of the tables: nitrogen has 70 and 0, the
    // protons 30 and -3.5 G.
    const ProcessResult two = run("--weights 70,30 --shifts 0,-3.5 --points 500 -o two.txt nitrogen.tsv protons.tsv");
    ASSERT_EQ(two.status, 0) << two.err;

    // The same calculation through the Calculator.
    std::vector<Species> species(2);
    // The shift of the first species is left at its default, which has to agree with the 0 given
    // on the command line.
    species[0].table = makeTable({nitrogen("15.3")});
    species[0].weight = "70";
    species[1].table = makeTable({proton("4.9", "2")});
    species[1].weight = "30";
    species[1].shift = "-3.5";
    CalcSettings settings;
    settings.no_points = 500;
    Calculator calc;
    ASSERT_TRUE(calc.calculate(species, settings).drawn);
    const std::string bytes = readBytes(dir / "two.txt");
    // The file records the species as well as the points, and this record is what lets the next
    // run work from two.txt alone.
    EXPECT_EQ(bytes, calculatedSpectrumFile(species[0].table, "1.0", calc.spectrum(), {},
                                            SpeciesRecord{species, "", LinePositions::FirstOrder}));

    // The saved file as TABLE gives its species back: the same bytes again.
    const ProcessResult again = run("--points 500 two.txt");
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, bytes);
    // Options still win over what the file records.
    const ProcessResult reweighted = run("--points 500 --weights 50,50 two.txt");
    EXPECT_EQ(reweighted.status, 0) << reweighted.err;
    EXPECT_NE(reweighted.out.find("Species 1: weight = 50, shift (G) = 0\r\n"), std::string::npos);
}

TEST_F(CalcSpecies, aProjectAsTableGivesItsSpeciesFrequencyAndPositions)
{
    // The first species keeps its default weight, which the command line below has to spell out as
    // 100, because --weights needs one value per table.
    std::vector<Species> species(2);
    species[0].table = makeTable({nitrogen("15.3")});
    species[0].g = "2.0061";
    species[1].table = makeTable({proton("4.9", "2")});
    species[1].weight = "40";
    species[1].g = "2.0023";
    Project project;
    project.setSpecies(species);
    project.species.frequency = "9.5";
    project.species.positions = LinePositions::Exact;
    writeBytes(dir / "two.velmora", writeProject(project));

    // Two runs of the program are compared here, one told everything by the project and one by
    // options, so neither side depends on a calculation made in the test.
    const ProcessResult fromProject = run("two.velmora");
    ASSERT_EQ(fromProject.status, 0) << fromProject.err;
    const ProcessResult fromTables =
        run("--weights 100,40 --mw-freq 9.5 --g 2.0061,2.0023 --order exact nitrogen.tsv protons.tsv");
    ASSERT_EQ(fromTables.status, 0) << fromTables.err;
    EXPECT_EQ(fromProject.out, fromTables.out);
    // Equal outputs would not show that exact positions were used, as both runs could have fallen
    // back to first order in the same way; the recorded line settles it.
    EXPECT_NE(fromProject.out.find("Line positions: exact\r\n"), std::string::npos);
}

// The sticks list as (field, intensity) pairs.
std::vector<std::pair<double, double>> sticksOf(const std::string& text)
{
    // Expects lines of two numbers with a tab between them, since the parsed values are
    // dereferenced without a check. The order of the lines is kept, and the line end after the
    // last stick adds no empty entry, as getline stops there.
    std::vector<std::pair<double, double>> sticks;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t tab = line.find('\t');
        sticks.emplace_back(*parseReal(line.substr(0, tab)), *parseReal(line.substr(tab + 1)));
    }
    return sticks;
}

TEST_F(CalcSpecies, exactManganeseSticksSitAtTheirBreitRabiFields)
{
    const ProcessResult r = run("--mw-freq 9.5 --order exact --sticks mn.tsv");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto sticks = sticksOf(r.out);
    // Offsets from the centre in gauss. At first order a coupling of 90 G would give even steps,
    // -225, -135, -45 and so on; exact positions widen with the field, from 85.23 G between the
    // first two lines to 94.80 G between the last two.
    const std::vector<double> expected = {-228.03, -142.80, -55.18, 34.84, 127.25, 222.05};
    ASSERT_EQ(sticks.size(), expected.size()) << r.out;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // The expected fields have two decimals, so the tolerance is half a unit of the last one.
        EXPECT_NEAR(sticks[i].first, expected[i], 0.005) << i;
        EXPECT_EQ(r.out.find("16.666667"), r.out.find('\t') + 1) << "six equal lines, adding up to 100";
    }
    // The line format: field with 6 decimals, a tab, the intensity, LF.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), "-228.025950\t16.666667\n");
}

TEST_F(CalcSpecies, firstOrderSticksOfTwoWeightedSpecies)
{
    // Weights 3 and 1 make shares of 75 and 25 out of 100. Nitrogen's three equal lines have 25
    // each; the protons' triplet divides 25 as 6.25, 12.5 and 6.25. The shift of 0.5 moves that
    // triplet from -4.9, 0 and 4.9 to -4.4, 0.5 and 5.4, and the sticks of both species are merged
    // in order of field.
    const ProcessResult r = run("--sticks --weights 3,1 --shifts 0,0.5 nitrogen.tsv protons.tsv");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "-15.300000\t25.000000\n"
                     "-4.400000\t6.250000\n"
                     "0.000000\t25.000000\n"
                     "0.500000\t12.500000\n"
                     "5.400000\t6.250000\n"
                     "15.300000\t25.000000\n");
}

// The message leaves out the program's name and the line end, which the test adds.
struct Refusal {
    const char* name;
    std::string args;
    std::string message;
};

// Uses the tables of CalcSpecies, so a refused run has readable input and is refused for its
// options alone.
class CalcSpeciesRefusal : public CalcSpecies, public ::testing::WithParamInterface<Refusal> {};

TEST_P(CalcSpeciesRefusal, isOneLineAndStatusTwo)
{
    const ProcessResult r = run(GetParam().args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // Comparing the whole of standard error also shows that nothing follows the one line, such as
    // a second complaint or a usage text.
    EXPECT_EQ(r.err, "velmora-calc: " + GetParam().message + "\n");
}

// The list options are refused when their count does not fit the tables, with "value" or "values"
// to suit the count. The case with g-values needs three tables, since two values would fit two
// tables and a single value would serve all species. The last case shows that a shift is refused
// once a frequency is given, even for one species. The names become part of the test names, so
// they hold letters alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, CalcSpeciesRefusal,
    ::testing::Values(Refusal{"weightsTooFew", "--weights 1 nitrogen.tsv protons.tsv",
                              "--weights gives 1 value for 2 species (one per TABLE)"},
                      Refusal{"shiftsTooMany", "--shifts 0,1,2 nitrogen.tsv protons.tsv",
                              "--shifts gives 3 values for 2 species (one per TABLE)"},
                      Refusal{"gNeitherOneNorEach", "--mw-freq 9.5 --g 2,2.1 nitrogen.tsv protons.tsv mn.tsv",
                              "--g gives 2 values for 3 species (one per TABLE)"},
                      Refusal{"exactWithoutFrequency", "--order exact mn.tsv",
                              "--order exact needs --mw-freq GHZ: exact line positions need a microwave frequency"},
                      Refusal{"gWithoutFrequency", "--g 2.0 mn.tsv", "--g needs --mw-freq GHZ"},
                      Refusal{"negativeWeight", "--weights 1,-1 nitrogen.tsv protons.tsv",
                              "--weights needs W1,W2,...: one weight (0 or above) per species"},
                      Refusal{"badOrder", "--order second mn.tsv", "--order needs first or exact"},
                      Refusal{"zeroFrequency", "--mw-freq 0 mn.tsv",
                              "--mw-freq needs a frequency in GHz above 0, such as 9.5"},
                      Refusal{"shiftsWithFrequency", "--mw-freq 9.5 --shifts 1 mn.tsv",
                              "--shifts cannot be used with --mw-freq: the g-values place the species"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
