// velmora-calc with Lorentzian and Voigt lines, driven through its process: the record lines
// of the saved files, runs on its own output, options over a file's record, refusals and the
// widths of a 14N triplet whose lines broaden with m.
#include "engine/calculation.h"
#include "engine/numtext.h"
#include "export/calcdfile.h"
#include "export/obcalfile.h"
#include "observed/observedimport.h"
#include "tests/support/calcprocess.h"
#include "tests/support/tables.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace velmora {
namespace {

using testing::readBytes;
using testing::writeBytes;
using testing::ProcessResult;

// Four points with a tab between field and value, the field falling from 3402 to 3399 G. SetUp
// saves them as spectrum.txt, which the round trip test gives to --observed.
constexpr const char* kObservedText = "3402\t1\r\n3401\t-3\r\n3400\t5\r\n3399\t2\r\n";

// SetUp puts the input files into the test's directory and run starts velmora-calc there, so a
// test names files in the arguments and reads what the program wrote through dir.
class CalcLineShape : public ::testing::Test {
protected:
    testing::TempDir dir;

    void SetUp() override
    {
        // The nitrogen is row 1 and the proton entry row 2. The row numbers given to
        // --width-variation below count on this order, and the round trip test builds the same
        // table again to calculate its expected bytes.
        writeBytes(
            dir / "nitroxide.txt",
            couplingTableLines(testing::makeTable({testing::nitrogen("15.3"), testing::proton("2.1", "2")}), "\n"));
        writeBytes(dir / "spectrum.txt", kObservedText);
    }
    ProcessResult run(const std::string& args) { return testing::runCalcIn(dir.path(), args); }
};

// The record as the save command writes it: the lines after sigma and before the data heading.
std::string recordAfterSigma(const std::string& file)
{
    const std::string sigmaLine(kSigmaLinePrefix);
    const std::size_t sigma = file.find(sigmaLine);
    // The 2 steps over the line end. With no sigma line this search starts at npos and from is
    // meaningless, which does no harm because the return line tests sigma before it uses from.
    const std::size_t from = file.find("\r\n", sigma) + 2;
    const std::size_t to = file.find(std::string(kSimulatedDataHeading));
    // A file without either mark gives an empty string. No expected record is empty, since even
    // the Gaussian one holds a line end, so such a file fails the comparison.
    return sigma == std::string::npos || to == std::string::npos ? "" : file.substr(from, to - from);
}

struct RoundTrip {
    const char* name;
    std::string options;
    std::string record;  // the lines between the sigma line and the data heading
    // What the same options should mean to the Calculator. The Gaussian case leaves it at the
    // defaults although its options name a gamma.
    LineShapeSettings shape;
    // Sigma as text, since the record repeats the digits as given. Cases without --sigma use
    // "1.0", the program's own default.
    std::string sigma;
};

class RecordedShape : public CalcLineShape, public ::testing::WithParamInterface<RoundTrip> {};

// Three checks in a row: the program's file against the one built in this process, the file read
// back as a table, and the same for the observed-and-calculated file. The first run's bytes are
// the reference for the second check.
TEST_P(RecordedShape, isWrittenAsTheSaveCommandWritesItAndReadBackByteForByte)
{
    const RoundTrip& c = GetParam();
    const ProcessResult first = run(c.options + " --points 500 -o first.txt nitroxide.txt");
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, "");
    const std::string written = readBytes(dir / "first.txt");
    EXPECT_EQ(recordAfterSigma(written), c.record);

    // The same bytes as Calculate and File > Save_Calculated_Spectrum give for these settings.
    CouplingTable t = testing::makeTable({testing::nitrogen("15.3"), testing::proton("2.1", "2")});
    Calculator calc;
    CalcSettings s;
    s.sigma = c.sigma;
    s.no_points = 500;
    s.lineShape = c.shape;
    // The calculation has to come first: the next line takes both the spectrum and the line shape
    // used from this Calculator.
    ASSERT_TRUE(calc.calculate(t, s).drawn);
    // Whole files are compared inside EXPECT_TRUE, so a mismatch reports false without printing
    // two files of some five hundred lines.
    EXPECT_TRUE(written == calculatedSpectrumFile(t, c.sigma, calc.spectrum(), calc.lineShapeUsed()));

    // Its own output as TABLE, with no line-shape option: the record gives everything back.
    const ProcessResult again = run("--points 500 first.txt");
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(again.out == written);

    // And the observed-and-calculated file, read back in its turn.
    const ProcessResult obcal = run(c.options + " --points 500 --observed spectrum.txt -o obcal.txt nitroxide.txt");
    ASSERT_EQ(obcal.status, 0) << obcal.err;
    const std::string obcalBytes = readBytes(dir / "obcal.txt");
    EXPECT_EQ(recordAfterSigma(obcalBytes), c.record);
    // The point count and the observed file are given again, while shape, gamma, sigma and width
    // variation have to come out of obcal.txt itself.
    const ProcessResult obcalAgain = run("--points 500 --observed spectrum.txt obcal.txt");
    ASSERT_EQ(obcalAgain.status, 0) << obcalAgain.err;
    EXPECT_TRUE(obcalAgain.out == obcalBytes);
}

constexpr auto L = LineShape::Lorentzian;
constexpr auto V = LineShape::Voigt;
INSTANTIATE_TEST_SUITE_P(
    Shapes, RecordedShape,
    ::testing::Values(RoundTrip{"gaussian", "--shape gaussian --gamma 0.2", "\r\n", {}, "1.0"},
                      RoundTrip{"lorentzian",
                                "--shape lorentzian --gamma 0.2",
                                "Line shape: Lorentzian\r\nLorentzian half width at half maximum: Gamma = 0.2\r\n\r\n",
                                {L, 0.2, {}},
                                "1.0"},
                      RoundTrip{"voigt",
                                "--shape=voigt --gamma=0.15 --sigma 0.3",
                                "Line shape: Voigt\r\nLorentzian half width at half maximum: Gamma = 0.15\r\n\r\n",
                                {V, 0.15, {}},
                                "0.3"},
                      RoundTrip{"widthVariation",
                                "--shape voigt --gamma 0.3 --sigma 0.2 --width-variation 1,0.1,0.05",
                                "Line shape: Voigt\r\nLorentzian half width at half maximum: Gamma = 0.3\r\n"
                                "Width variation of row 1: B = 0.1, C = 0.05\r\n\r\n",
                                {V, 0.3, {1, 0.1, 0.05}},
                                "0.2"},
                      RoundTrip{"negativeB",
                                "--shape lorentzian --gamma 0.5 --width-variation 2,-0.125,0",
                                "Line shape: Lorentzian\r\nLorentzian half width at half maximum: Gamma = 0.5\r\n"
                                "Width variation of row 2: B = -0.125, C = 0\r\n\r\n",
                                {L, 0.5, {2, -0.125, 0}},
                                "1.0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CalcLineShape, optionsOverrideTheRecordOfASavedFile)
{
    ASSERT_EQ(run("--shape voigt --gamma 0.2 --width-variation 1,0.1,0 -o voigt.txt nitroxide.txt").status, 0);
    // Changing the shape to Gaussian must also drop the recorded gamma and width variation, since
    // the output has to equal that of the plain table run without options.
    const ProcessResult gaussian = run("--shape gaussian voigt.txt");
    const ProcessResult plain = run("nitroxide.txt");
    ASSERT_EQ(gaussian.status, 0) << gaussian.err;
    EXPECT_TRUE(gaussian.out == plain.out);

    // One option replaces one recorded value: the shape and the width variation still come from
    // voigt.txt, so the result must match a run with everything spelled out.
    const ProcessResult wider = run("--gamma 0.4 voigt.txt");
    const ProcessResult direct = run("--shape voigt --gamma 0.4 --width-variation 1,0.1,0 nitroxide.txt");
    ASSERT_EQ(wider.status, 0) << wider.err;
    EXPECT_TRUE(wider.out == direct.out);
    // The line end in the searched text keeps a longer number such as 0.45 from matching.
    EXPECT_NE(recordAfterSigma(wider.out).find("Gamma = 0.4\r\n"), std::string::npos);
}

struct Refusal {
    const char* name;
    std::string options;
    std::string firstWords;  // how the one line of standard error starts
};

class RefusedLineShape : public CalcLineShape, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedLineShape, exitsTwoWithOneLineAndWritesNothing)
{
    // The output option follows the case's options, so in shapeWithoutValue the word after --shape
    // is -o, which must not pass as a shape.
    const ProcessResult r = run(GetParam().options + " -o out.txt nitroxide.txt");
    EXPECT_EQ(r.status, 2);
    // rfind with position 0 can match at the very start and nowhere else, which makes this a test
    // of the opening words.
    EXPECT_EQ(r.err.rfind(GetParam().firstWords, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(dir / "out.txt"));
}

// Most cases fail on the option's own value. The last two depend on the table and their messages
// start with "Width variation": the table has two rows, so row 5 does not exist, and for row 1 the
// line with m = -1 gets 0.1 + 0.2 * (-1) + 0 = -0.1 G.
INSTANTIATE_TEST_SUITE_P(
    Values, RefusedLineShape,
    ::testing::Values(Refusal{"unknownShape", "--shape cauchy", "velmora-calc: --shape needs"},
                      Refusal{"capitalisedShape", "--shape Voigt", "velmora-calc: --shape needs"},
                      Refusal{"shapeWithoutValue", "--gamma 0.2 --shape", "velmora-calc: --shape needs"},
                      Refusal{"zeroGamma", "--shape voigt --gamma 0", "velmora-calc: --gamma needs"},
                      Refusal{"negativeGamma", "--shape voigt --gamma -0.1", "velmora-calc: --gamma needs"},
                      Refusal{"gammaNotANumber", "--shape voigt --gamma wide", "velmora-calc: --gamma needs"},
                      Refusal{"noGamma", "--shape lorentzian", "velmora-calc: --shape lorentzian needs --gamma"},
                      Refusal{"twoValues", "--shape voigt --gamma 0.2 --width-variation 1,0.1",
                              "velmora-calc: --width-variation needs"},
                      Refusal{"rowZero", "--shape voigt --gamma 0.2 --width-variation 0,0.1,0",
                              "velmora-calc: --width-variation needs"},
                      Refusal{"bNotANumber", "--shape voigt --gamma 0.2 --width-variation 1,b,0",
                              "velmora-calc: --width-variation needs"},
                      Refusal{"noSuchRow", "--shape voigt --gamma 0.2 --width-variation 5,0.1,0",
                              "Width variation: there is no row 5"},
                      Refusal{"widthBelowZero", "--shape lorentzian --gamma 0.1 --width-variation 1,0.2,0",
                              "Width variation: the lines of row 1 with m = -1 would have a width of -0.1 G"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CalcLineShape, unreadableRecordLineIsRefused)
{
    ASSERT_EQ(run("--shape voigt --gamma 0.2 -o voigt.txt nitroxide.txt").status, 0);
    std::string bytes = readBytes(dir / "voigt.txt");
    // 17 is the length of "Line shape: Voigt", so the rest of the file stays as it was. If the
    // text were not found, replace would throw and the test would fail.
    bytes.replace(bytes.find("Line shape: Voigt"), 17, "Line shape: Cauchy");
    writeBytes(dir / "cauchy.txt", bytes);
    const ProcessResult r = run("cauchy.txt");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "velmora-calc: cauchy.txt: line 8: the line shape must be Gaussian, Lorentzian or Voigt\n");
}

// The three lines of one 14N nucleus, 20 G apart, have the half widths gamma - B + C, gamma and
// gamma + B + C from low to high field; a Lorentzian derivative's extremes lie 2 gamma / sqrt 3 apart.
TEST_F(CalcLineShape, nitrogenTripletLinesBroadenWithTheirProjection)
{
    // A single nucleus, so no further splitting overlaps the three lines and each width can be
    // measured on its own.
    writeBytes(dir / "triplet.txt", couplingTableLines(testing::makeTable({testing::nitrogen("20")}), "\n"));
    const ProcessResult r =
        run("--shape lorentzian --gamma 0.3 --width-variation 1,0.1,0.05 --points 10000 triplet.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<double> x, y;
    std::size_t at = r.out.find("Simulated Spectral Data: \r\n\r\n") + 29;
    // Reads one field and value per line. The loop relies on a line end after the last line too:
    // at then reaches the size of the output and the loop stops.
    while (at < r.out.size()) {
        const std::size_t tab = r.out.find('\t', at), end = r.out.find("\r\n", at);
        x.push_back(*parseReal(r.out.substr(at, tab - at)));
        y.push_back(*parseReal(r.out.substr(tab + 1, end - tab - 1)));
        at = end + 2;
    }
    ASSERT_EQ(x.size(), 10001u);
    const double spacing = x[1] - x[0];
    // m_I = +1 is the low-field line (B = B0 - a m_I): B = 0.1 widens it, narrows the high-field one.
    const double gammas[] = {0.3 + 0.1 + 0.05, 0.3, 0.3 - 0.1 + 0.05};
    for (int k = 0; k < 3; ++k) {
        const double centre = 20.0 * (k - 1);
        // Index 0 stands for nothing chosen yet. This works as long as the first point of the axis
        // lies outside the 5 G window around each line.
        std::size_t top = 0, bottom = 0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            // The lines are at -20, 0 and 20 G, so a window of 5 G on either side holds one line
            // and leaves its neighbours out.
            if (std::fabs(x[i] - centre) > 5)
                continue;
            if (top == 0 || y[i] > y[top])
                top = i;
            if (bottom == 0 || y[i] < y[bottom])
                bottom = i;
        }
        // The maximum lies at lower field than the minimum, so the difference is positive. The
        // expected distances are about 0.520, 0.346 and 0.289 G; two grid steps are allowed
        // because both extremes are read off at grid points.
        EXPECT_NEAR(x[bottom] - x[top], 2 * gammas[k] / std::sqrt(3.0), 2 * spacing) << "line " << k;
    }
}

}  // namespace
}  // namespace velmora
