// velmora-calc --fit driven through its process on a spectrum that the engine calculated from
// known couplings.
#include "engine/calculation.h"
#include "engine/numtext.h"
#include "engine/resonance.h"
#include "export/calcdfile.h"
#include "tests/support/tempdir.h"
#include "tests/support/calcprocess.h"
#include "tests/support/tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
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

// The value of `key` ("Sigma = ") in the file, up to the end of its line.
std::string valueAfter(const std::string& file, const std::string& key)
{
    const std::size_t at = file.find(key);
    if (at == std::string::npos)
        return {};
    const std::size_t from = at + key.size();
    return file.substr(from, file.find_first_of(",\r\n", from) - from);
}

// The coupling of the table line that begins with `row` (its first cells).
std::optional<double> couplingAfter(const std::string& file, const std::string& row)
{
    const std::string rest = valueAfter(file, row);
    return parseReal(rest.substr(0, rest.find('\t')));
}

TEST_F(CalcFit, findsTheTrueCouplingsAndWritesTheirFile)
{
    // Point 1001 of the 2001 is the centre of the calculated grid.
    const ProcessResult r = run("--fit --observed spectrum.txt --center 1001 -o fitted.txt start.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const std::string file = readBytes(dir / "fitted.txt");
    EXPECT_EQ(file.rfind("Observed Data from  spectrum.txt\r\n", 0), 0u);
    // Couplings and sigma are written as fitted, with every digit: first-order positions take
    // them at any precision.
    for (const auto& [row, coupling] : {std::pair{"1\t1H (I=1/2)\t1\t4\t", 4.9}, std::pair{"2\t1H (I=1/2)\t1\t4\t", 1.83}}) {
        EXPECT_GT(valueAfter(file, row).size(), 10u) << file.substr(0, 600);
        EXPECT_NEAR(couplingAfter(file, row).value_or(0), coupling, 0.01) << file.substr(0, 600);
    }
    const std::string sigma = valueAfter(file, "Sigma = ");
    EXPECT_GT(sigma.size(), 6u) << sigma;
    EXPECT_NEAR(parseReal(sigma).value_or(0), 0.8, 0.01) << sigma;

    // One line per value (label, start, fitted with its error, name), then the residuals.
    EXPECT_NE(r.err.find("Row 1: 1H (I=1/2)\tstart 4.41\tfitted 4.9"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Row 2: 1H (I=1/2)\tstart 1.65\tfitted 1.83"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\ta2\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Sigma (G)\tstart 1\tfitted 0."), std::string::npos) << r.err;
    // The scale is free by default, the offset fixed.
    EXPECT_NE(r.err.find("Y(obs) scale (%)\tstart 100\tfitted "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Y(obs) offset\tstart 0\tfitted 0 (fixed)\toffset\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("RMS residual: before "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(", calculated "), std::string::npos) << r.err;
    // The free values' correlations: a table headed by their names, each with itself 1.
    EXPECT_NE(r.err.find("Correlations of the fitted values:\n\ta1\ta2\tsigma\tcenter\tscale\na1\t1.00\t"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("\nscale\t"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("-0.00"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Verdict: good fit\n"), std::string::npos) << r.err;
}

TEST_F(CalcFit, writesToStandardOutputWithoutMinusO)
{
    const ProcessResult r = run("--fit --observed spectrum.txt --center 1001 start.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NEAR(couplingAfter(r.out, "1\t1H (I=1/2)\t1\t4\t").value_or(0), 4.9, 0.01)
        << r.out.substr(0, 600);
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
    EXPECT_NE(r.err.find("Row 2: 1H (I=1/2)\tstart 1.65\tfitted 1.65 (fixed)\ta2\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Field position (G)\tstart 3480\tfitted 3480 (fixed)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Y(obs) scale (%)\tstart 100\tfitted 100 (fixed)"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Y(obs) offset\tstart 0\tfitted 0 (fixed)"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("\t1.65\t100\r\n"), std::string::npos);

    const ProcessResult all = run("--fit --observed spectrum.txt --center 1001 --fix couplings start.txt");
    ASSERT_NE(all.status, 2) << all.err;
    EXPECT_NE(all.err.find("Row 1: 1H (I=1/2)\tstart 4.41\tfitted 4.41 (fixed)"), std::string::npos) << all.err;
}

// Names that stand for no value: refused, naming the option, before anything is written.
struct NameCase {
    const char* args;
    std::string message;  // empty: accepted
};

class CalcFitNames : public CalcFit, public ::testing::WithParamInterface<NameCase> {};

TEST_P(CalcFitNames, areAcceptedOrRefusedWithTheirMessage)
{
    const NameCase& c = GetParam();
    const ProcessResult r =
        run(std::string("--fit --observed spectrum.txt --center 1001 -o fitted.txt ") + c.args + " start.txt");
    if (c.message.empty()) {
        EXPECT_TRUE(r.status == 0 || r.status == 3) << r.err;
        EXPECT_TRUE(std::filesystem::exists(dir / "fitted.txt"));
        return;
    }
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.message);
    EXPECT_FALSE(std::filesystem::exists(dir / "fitted.txt"));
}

const std::string kUnknownNameList =
    " (a1, a2, ..., couplings, sigma, gamma, width-b, width-c, weights, g, shifts, mod-amp, phase, center, scale, offset; K:NAME "
    "for species K, and K:weight, K:g, K:shift)\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, CalcFitNames,
    ::testing::Values(
        // Spelling, checked as the command line is read.
        NameCase{"--free sigma,tilt", "velmora-calc: --free: unknown fit parameter 'tilt'" + kUnknownNameList},
        NameCase{"--fix a0", "velmora-calc: --fix: unknown fit parameter 'a0'" + kUnknownNameList},
        NameCase{"--free a1,,sigma", "velmora-calc: --free needs names separated by commas, such as a1,sigma\n"},
        NameCase{"--free sigma --fix sigma", "velmora-calc: sigma is given both to --free and to --fix\n"},
        NameCase{"--seed -1", "velmora-calc: --seed needs an integer from 0 to 4294967295\n"},
        NameCase{"--free 2:gamma", "velmora-calc: --free: '2:gamma': gamma is not a value of one species\n"},
        // Names of no value of this model: one species, Gaussian lines, no frequency.
        NameCase{"--free a3", "velmora-calc: --free: this model has no parameter 'a3'\n"},
        NameCase{"--free gamma", "velmora-calc: --free: this model has no parameter 'gamma'\n"},
        NameCase{"--fix weights", "velmora-calc: --fix: this model has no parameter 'weights'\n"},
        NameCase{"--free 2:a1", "velmora-calc: --free: this model has no parameter '2:a1'\n"},
        NameCase{"--free g", "velmora-calc: --free: this model has no parameter 'g'\n"},
        NameCase{"--fix 2:sigma", "velmora-calc: --fix: this model has no parameter '2:sigma'\n"},
        // Names of this model, in every spelling.
        NameCase{"--fix 1:a1,1:sigma", ""}, NameCase{"--fix couplings --free offset", ""},
        NameCase{"--fix 1:couplings,center", ""}));

TEST_F(CalcFit, namesNeedTheFit)
{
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

// The spectrum velmora-calc writes for `args`, as an observed spectrum: each field plus
// `centre` gauss and its intensity, one point a line.
std::string observedFrom(const testing::TempDir& dir, const std::string& args, long double centre)
{
    const ProcessResult r = testing::runCalcIn(dir.path(), args);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string marker = "Simulated Spectral Data: \r\n\r\n";
    std::string text;
    for (std::size_t at = r.out.find(marker) + marker.size(); at < r.out.size();) {
        const std::size_t end = r.out.find("\r\n", at);
        const std::string line = r.out.substr(at, end - at);
        const std::size_t tab = line.find('\t');
        const auto field = parseReal(line.substr(line.find_first_not_of(' '), tab - line.find_first_not_of(' ')));
        const std::string rest = line.substr(tab + 1);
        const auto intensity = parseReal(rest.substr(rest.find_first_not_of(' ')));
        EXPECT_TRUE(field && intensity) << line;
        text += formatGeneral(centre + *field) + "\t" + formatGeneral(*intensity) + "\n";
        at = end + 2;
    }
    return text;
}

// The number that follows `key` on `line` of the report.
double reported(const std::string& err, const std::string& key)
{
    const std::size_t at = err.find(key);
    EXPECT_NE(at, std::string::npos) << key << "\n" << err;
    return at == std::string::npos ? 0 : parseReal(err.substr(at + key.size(), 8)).value_or(0);
}

TEST_F(CalcFit, aMixtureOfTwoSpeciesGivesTheShares)
{
    writeBytes(dir / "n.txt", couplingTableLines(testing::makeTable({testing::nitrogen("15.3")}), "\n"));
    writeBytes(dir / "h.txt", couplingTableLines(testing::makeTable({testing::proton("5.1", "2")}), "\n"));
    writeBytes(dir / "mixture.txt", observedFrom(dir, "--weights 70,30 --sigma 0.6 n.txt h.txt", 3480));
    writeBytes(dir / "n0.txt", couplingTableLines(testing::makeTable({testing::nitrogen("14.8")}), "\n"));
    writeBytes(dir / "h0.txt", couplingTableLines(testing::makeTable({testing::proton("5.3", "2")}), "\n"));

    const ProcessResult r = run("--fit --observed mixture.txt --center 1001 --sigma 0.6 -o fitted.txt n0.txt h0.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NEAR(reported(r.err, "Shares: species 1 "), 0.7, 0.01) << r.err;
    EXPECT_NEAR(reported(r.err, ", species 2 "), 0.3, 0.01) << r.err;
    EXPECT_NE(r.err.find("Species 2 share\tstart 0.5\tfitted 0.3"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" \u00b1 "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\t2:a1\n"), std::string::npos) << r.err;
    // The weights keep their sum, as fitted.
    const std::string file = readBytes(dir / "fitted.txt");
    EXPECT_NEAR(parseReal(valueAfter(file, "Species 1: weight = ")).value_or(0), 140, 2) << file.substr(0, 800);
    EXPECT_NEAR(couplingAfter(file, "1\t14N (I=1)\t2\t1\t").value_or(0), 15.3, 0.01)
        << file.substr(0, 800);
    EXPECT_NEAR(couplingAfter(file, "1\t1H (I=1/2)\t1\t2\t").value_or(0), 5.1, 0.01)
        << file.substr(0, 800);
}

// With a frequency the observed spectrum keeps its own fields and g is found; exact positions
// need no lattice, so every value is written as fitted.
TEST_F(CalcFit, exactPositionsWithAFrequencyFindGAndWriteTheValuesUnrounded)
{
    const long double b0 = centreField(2.0045L, 9.5L);
    writeBytes(dir / "n.txt", couplingTableLines(testing::makeTable({testing::nitrogen("15.3")}), "\n"));
    writeBytes(dir / "nitroxide.txt",
               observedFrom(dir, "--mw-freq 9.5 --g 2.0045 --order exact --sigma 0.6 n.txt", b0));
    writeBytes(dir / "n0.txt", couplingTableLines(testing::makeTable({testing::nitrogen("14.6")}), "\n"));

    const ProcessResult r =
        run("--fit --observed nitroxide.txt --mw-freq 9.5 --g 2.003 --order exact --sigma 0.6 -o fitted.txt n0.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NEAR(reported(r.err, "g (species 1)\tstart 2.003\tfitted "), 2.0045, 2e-5) << r.err;
    EXPECT_NEAR(reported(r.err, "Row 1: 14N (I=1)\tstart 14.6\tfitted "), 15.3, 0.01) << r.err;
    // The centre is held: the g-value places the lines.
    EXPECT_NE(r.err.find("Field correction (G)\tstart 0\tfitted 0 (fixed)\tcenter\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("is written as"), std::string::npos) << r.err;

    const std::string file = readBytes(dir / "fitted.txt");
    const std::string g = valueAfter(file, "g = ");
    EXPECT_GT(g.size(), 8u) << g;
    EXPECT_NEAR(parseReal(g).value_or(0), 2.0045, 2e-5);
    const std::string row = "1\t14N (I=1)\t2\t1\t";
    const std::string coupling = file.substr(file.find(row) + row.size(), 12);
    EXPECT_GT(coupling.find('\t'), 4u) << coupling;
    EXPECT_NEAR(parseReal(coupling.substr(0, coupling.find('\t'))).value_or(0), 15.3, 0.01) << coupling;
}

}  // namespace
}  // namespace velmora
