// velmora-calc --fit driven through its process on a spectrum that the engine calculated from
// known couplings.
#include "engine/calculation.h"
#include "engine/numtext.h"
#include "export/calcdfile.h"
#include "tests/support/tempdir.h"
#include "tests/support/calcprocess.h"
#include "tests/support/tables.h"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

using testing::readBytes;
using testing::writeBytes;

using testing::ProcessResult;

// The naphthalene anion (4 x 1H 4.90 G, 4 x 1H 1.83 G, sigma 0.8 G) as Calculate draws it,
// saved as field and intensity around 3480 G.
std::string naphthaleneSpectrum()
{
    CouplingTable table = testing::makeTable({testing::proton("4.90", "4"), testing::proton("1.83", "4")});
    CalcSettings settings;
    settings.sigma = "0.8";
    Calculator calc;
    EXPECT_TRUE(calc.calculate(table, settings).drawn);
    std::string text;
    const Spectrum& s = calc.spectrum();
    for (std::size_t i = 0; i < s.x_real.size(); ++i)
        text += formatGeneral(3480.0L + s.x_real[i]) + "\t" + formatGeneral(s.y_sum[i]) + "\n";
    return text;
}

class CalcFit : public ::testing::Test {
protected:
    testing::TempDir dir;

    void SetUp() override
    {
        writeBytes(dir / "spectrum.txt", naphthaleneSpectrum());
        // 10 % below the true couplings.
        writeBytes(
            dir / "start.txt",
            couplingTableLines(testing::makeTable({testing::proton("4.41", "4"), testing::proton("1.65", "4")}), "\n"));
    }

    ProcessResult run(const std::string& args) { return testing::runCalcIn(dir.path(), args); }
};

TEST_F(CalcFit, findsTheTrueCouplingsAndWritesTheirFile)
{
    // Point 1001 of the 2001 is the centre of the calculated grid.
    const ProcessResult r = run("--fit --observed spectrum.txt --center 1001 -o fitted.txt start.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const std::string file = readBytes(dir / "fitted.txt");
    EXPECT_EQ(file.rfind("Observed Data from  spectrum.txt\r\n", 0), 0u);
    EXPECT_NE(file.find("1\t1H (I=1/2)\t1\t4\t4.9\t100\r\n"), std::string::npos) << file.substr(0, 600);
    EXPECT_NE(file.find("2\t1H (I=1/2)\t1\t4\t1.83\t100\r\n"), std::string::npos) << file.substr(0, 600);
    EXPECT_NE(file.find("Sigma = 0.8\r\n"), std::string::npos) << file.substr(0, 600);

    // One line per parameter, then the residuals.
    EXPECT_NE(r.err.find("Row 1: 1H (I=1/2)\tstart 4.41\tfitted 4.9"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\trounded 4.9\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Row 2: 1H (I=1/2)\tstart 1.65\tfitted 1.8"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\trounded 1.83\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Sigma (G)\tstart 1\tfitted 0."), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\trounded 0.8\n"), std::string::npos) << r.err;
    // The scale is free by default, the offset fixed.
    EXPECT_NE(r.err.find("Y(obs) scale (%)\tstart 100\tfitted "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Y(obs) offset\tstart 0\tfitted 0 (fixed)\trounded 0\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("RMS residual: before "), std::string::npos) << r.err;
}

TEST_F(CalcFit, writesToStandardOutputWithoutMinusO)
{
    const ProcessResult r = run("--fit --observed spectrum.txt --center 1001 start.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\t4.9\t100\r\n"), std::string::npos);
}

TEST_F(CalcFit, refusedWithoutAnObservedSpectrum)
{
    const ProcessResult r = run("--fit -o fitted.txt start.txt");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "velmora-calc: --fit needs --observed SPECTRUM\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "fitted.txt"));
}

TEST_F(CalcFit, aTableWithoutCouplingsWritesNothing)
{
    writeBytes(dir / "empty.txt", couplingTableLines(testing::makeTable({testing::proton("4.41", "0")}), "\n"));
    const ProcessResult r = run("--fit --observed spectrum.txt empty.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "No coupling defined yet!\n");
}

TEST_F(CalcFit, freeAndFixChooseWhatVaries)
{
    const ProcessResult r =
        run("--fit --observed spectrum.txt --center 1001 --fix a2,center,scale --free offset --seed 7 start.txt");
    // Row 2 held 10 % off: written, and judged poor.
    ASSERT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("Row 2: 1H (I=1/2)\tstart 1.65\tfitted 1.65 (fixed)\trounded 1.65\n"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("Field position (G)\tstart 3480\tfitted 3480 (fixed)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Y(obs) scale (%)\tstart 100\tfitted 100 (fixed)"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Y(obs) offset\tstart 0\tfitted 0 (fixed)"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("\t1.65\t100\r\n"), std::string::npos);

    const ProcessResult all = run("--fit --observed spectrum.txt --center 1001 --fix couplings start.txt");
    ASSERT_NE(all.status, 2) << all.err;
    EXPECT_NE(all.err.find("Row 1: 1H (I=1/2)\tstart 4.41\tfitted 4.41 (fixed)"), std::string::npos) << all.err;
}

// Refused before anything is read or written: names that stand for no parameter.
TEST_F(CalcFit, refusesNamesOfNoParameter)
{
    struct Case {
        const char* args;
        const char* message;
    };
    const Case cases[] = {
        {"--free sigma,tilt", "velmora-calc: --free: unknown fit parameter \"tilt\" (couplings, a1, a2, ..., sigma, "
                              "gamma, width-b, width-c, center, scale, offset)\n"},
        {"--fix weights", "velmora-calc: --fix: weights cannot be fitted: the model holds one species only\n"},
        {"--free g", "velmora-calc: --free: g cannot be fitted: the model holds one species only\n"},
        {"--free a0", "velmora-calc: --free: unknown fit parameter \"a0\" (couplings, a1, a2, ..., sigma, gamma, "
                      "width-b, width-c, center, scale, offset)\n"},
        {"--free a1,,sigma", "velmora-calc: --free needs names separated by commas, such as a1,sigma\n"},
        {"--free sigma --fix sigma", "velmora-calc: sigma is given both to --free and to --fix\n"},
        {"--seed -1", "velmora-calc: --seed needs an integer from 0 to 4294967295\n"},
        // Names of this fit's kind, but not of this table and line shape.
        {"--free a3", "velmora-calc: --free: this table and line shape have no parameter a3\n"},
        {"--free gamma", "velmora-calc: --free: this table and line shape have no parameter gamma\n"},
    };
    for (const Case& c : cases) {
        const ProcessResult r =
            run(std::string("--fit --observed spectrum.txt --center 1001 -o fitted.txt ") + c.args + " start.txt");
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.err, c.message) << c.args;
        EXPECT_FALSE(std::filesystem::exists(dir / "fitted.txt")) << c.args;
    }
    const ProcessResult r = run("--free sigma start.txt");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "velmora-calc: --free, --fix and --seed need --fit\n");
}

// Exit status 3: the file is written, the reasons are printed.
TEST_F(CalcFit, aPoorFitIsWrittenWithItsReasonsAndStatusThree)
{
    // Sigma held far too wide: the shape cannot follow the observed lines.
    const ProcessResult r = run("--fit --observed spectrum.txt --center 1001 --sigma 2.5 --fix sigma -o fitted.txt "
                                "start.txt");
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("velmora-calc: poor fit: The RMS residual "), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::exists(dir / "fitted.txt"));
}

}  // namespace
}  // namespace velmora
