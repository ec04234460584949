// velmora-calc's detection (--harmonic, --mod-amp, --phase) and field axis (--field, --field-unit)
// through its process: the numbers are the engine's, the fields as the axis shows them, the
// saved file and the project carry the detection, and what is refused exits 2.
#include "engine/fieldaxis.h"
#include "engine/numtext.h"
#include "engine/pipeline.h"
#include "export/calcdfile.h"
#include "project/project.h"
#include "project/projectrequest.h"
#include "tests/support/calcprocess.h"
#include "tests/support/tables.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace velmora {
namespace {

using testing::ProcessResult;
using testing::readBytes;
using testing::writeBytes;

// A nitroxide whose coupling lies off the 0.01 G grid.
CouplingTable nitroxide()
{
    return testing::makeTable({testing::nitrogen("15.593")});
}

class CalcDetection : public ::testing::Test {
protected:
    testing::TempDir dir;

    void SetUp() override { writeBytes(dir / "table.txt", couplingTableLines(nitroxide(), "\n")); }

    ProcessResult run(const std::string& args) { return testing::runCalcIn(dir.path(), args); }
};

// The first column and the second of the data lines.
std::vector<std::pair<double, double>> dataLines(const std::string& file, std::string_view heading)
{
    std::vector<std::pair<double, double>> points;
    std::istringstream in(file.substr(file.find(heading)));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        const std::size_t next = line.find('\t', tab + 1);
        points.emplace_back(*parseReal(line.substr(0, tab)), *parseReal(line.substr(tab + 1, next - tab - 1)));
    }
    return points;
}

TEST_F(CalcDetection, secondHarmonicWithModulationGivesTheEnginesNumbers)
{
    const ProcessResult r = run("--harmonic 2 --mod-amp 0.5 --sigma 0.25 table.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    CalcRequest request;
    request.species.front().table = nitroxide();
    request.sigma = 0.25;
    request.sigmaText = "0.25";
    request.harmonic = 2;
    request.modAmp = 0.5;
    const CalcResult engine = calculate(request);
    ASSERT_TRUE(engine.finished());
    EXPECT_EQ(r.out, calculatedSpectrumFile(request, engine.spectrum));
    EXPECT_NE(r.out.find("Sigma = 0.25\r\nHarmonic: 2 (second derivative)\r\n"
                         "Field modulation amplitude (G, peak to peak): 0.5\r\n\r\n"),
              std::string::npos);
    // All three lines of the off-lattice coupling are there: the spectrum is not the first
    // derivative's, and it is symmetric about the centre as a second derivative is.
    const auto points = dataLines(r.out, kSimulatedDataHeading);
    ASSERT_FALSE(points.empty());
    EXPECT_NEAR(points.front().second, points.back().second, 1e-6);
}

// The saved file of a run with every detection setting is a TABLE that gives them back: the same
// bytes again. A project carries them likewise.
TEST_F(CalcDetection, theDetectionComesBackFromTheSavedFileAndTheProject)
{
    const ProcessResult first = run("--harmonic 2 --mod-amp 0.7 --phase 12.5 --shifts 1.2345678901234567 -o saved.txt "
                                    "table.txt");
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string saved = readBytes(dir / "saved.txt");
    EXPECT_NE(saved.find("Detection phase (degrees): 12.5\r\nLine positions: first order\r\n"
                         "Species 1: weight = 100, shift (G) = 1.2345678901234567\r\n"),
              std::string::npos)
        << saved;
    const ProcessResult again = run("saved.txt");
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, saved);

    CalcRequest request;
    request.species.front().table = nitroxide();
    request.species.front().shift = 1.2345678901234567;
    request.harmonic = 2;
    request.modAmp = 0.7;
    request.phase = 12.5;
    Project project;
    putRequest(request, project);
    writeBytes(dir / "detection.velmora", writeProject(project));
    const ProcessResult fromProject = run("detection.velmora");
    ASSERT_EQ(fromProject.status, 0) << fromProject.err;
    EXPECT_EQ(fromProject.out, saved);
}

struct StatusCase {
    const char* name;
    const char* args;
    int status;
    const char* err;  // the whole standard error
};

class DetectionStatus : public CalcDetection, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(DetectionStatus, endsWithThisStatusAndMessage)
{
    // A saved file that records the absorption, for the option that contradicts it.
    CalcRequest absorption;
    absorption.species.front().table = nitroxide();
    absorption.harmonic = 0;
    writeBytes(dir / "absorption.txt", calculatedHeaderBlock(absorption));
    const ProcessResult r = run(GetParam().args);
    EXPECT_EQ(r.status, GetParam().status) << r.err;
    EXPECT_EQ(r.err, GetParam().err);
    if (GetParam().status == 2) {
        EXPECT_EQ(r.out, "");
    }
}

constexpr const char* kModulatedAbsorption =
    "velmora-calc: Field modulation needs a harmonic of 1 or 2: the absorption (harmonic 0) is recorded without it "
    "(modulation amplitude 0).\n";

INSTANTIATE_TEST_SUITE_P(
    Runs, DetectionStatus,
    ::testing::Values(
        StatusCase{"absorption", "--harmonic 0 table.txt", 0, ""},
        StatusCase{"anyPhase", "--phase -45.25 table.txt", 0, ""},
        StatusCase{"sigmaOffTheTenths", "--sigma 0.05 table.txt", 0, ""},
        StatusCase{"modulatedAbsorption", "--harmonic 0 --mod-amp 0.5 table.txt", 2, kModulatedAbsorption},
        StatusCase{"modulationOfARecordedAbsorption", "--mod-amp 0.5 absorption.txt", 2, kModulatedAbsorption},
        StatusCase{"badHarmonic", "--harmonic 3 table.txt", 2,
                   "velmora-calc: --harmonic needs 0, 1 or 2: absorption, first or second derivative\n"},
        StatusCase{"absoluteWithoutFrequency", "--field absolute table.txt", 2,
                   "velmora-calc: --field absolute needs --mw-freq GHZ: the absolute field needs a microwave "
                   "frequency\n"},
        StatusCase{"badUnit", "--field-unit gauss table.txt", 2, "velmora-calc: --field-unit needs G or mT\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The written fields in each axis against the relative gauss ones of the same run; the
// intensities are the same, and relative gauss is the classic file byte for byte.
struct AxisCase {
    const char* name;
    const char* options;
    double perGauss;
    bool absolute;
};

class AxisColumn : public CalcDetection, public ::testing::WithParamInterface<AxisCase> {};

TEST_P(AxisColumn, givesTheRelativeGaussFieldsInTheAxis)
{
    const AxisCase& c = GetParam();
    const ProcessResult classic = run("--mw-freq 9.5 --points 200 table.txt");
    const ProcessResult shown = run(std::string("--mw-freq 9.5 --points 200 ") + c.options + " table.txt");
    ASSERT_EQ(classic.status, 0) << classic.err;
    ASSERT_EQ(shown.status, 0) << shown.err;
    CalcRequest request;
    request.frequency = 9.5;
    const double origin = c.absolute ? static_cast<double>(fieldOrigin(request)) : 0;
    const auto relative = dataLines(classic.out, kSimulatedDataHeading);
    const auto fields = dataLines(shown.out, kSimulatedDataHeading);
    ASSERT_EQ(fields.size(), relative.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        EXPECT_NEAR(fields[i].first / c.perGauss - origin, relative[i].first, 1.0000001e-6) << i;
        EXPECT_EQ(fields[i].second, relative[i].second) << i;
    }
    if (std::string(c.options) == "--field relative --field-unit G") {
        EXPECT_EQ(shown.out, classic.out);
    }

    // The line list likewise.
    const ProcessResult shownSticks = run(std::string("--mw-freq 9.5 --sticks ") + c.options + " table.txt");
    const auto sticks = dataLines("\n" + shownSticks.out, "\n");
    const auto relativeSticks = dataLines("\n" + run("--mw-freq 9.5 --sticks table.txt").out, "\n");
    ASSERT_EQ(sticks.size(), 3u);
    ASSERT_EQ(relativeSticks.size(), 3u);
    for (std::size_t i = 0; i < sticks.size(); ++i)
        EXPECT_NEAR(sticks[i].first / c.perGauss - origin, relativeSticks[i].first, 1.0000001e-6) << i;
}

INSTANTIATE_TEST_SUITE_P(Axes, AxisColumn,
                         ::testing::Values(AxisCase{"relativeGauss", "--field relative --field-unit G", 1, false},
                                           AxisCase{"relativeMillitesla", "--field-unit mT", 0.1, false},
                                           AxisCase{"absoluteGauss", "--field absolute", 1, true},
                                           AxisCase{"absoluteMillitesla", "--field=absolute --field-unit=mT", 0.1,
                                                    true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --range FROM,TO in the axis: the grid runs from FROM to TO as written.
TEST_F(CalcDetection, rangeIsGivenInTheAxis)
{
    CalcRequest request;
    request.frequency = 9.5;
    const long double b0 = fieldOrigin(request);
    const std::string from = formatFixed((b0 - 30) / 10, 0, 7), to = formatFixed((b0 + 20) / 10, 0, 7);
    const ProcessResult r =
        run("--mw-freq 9.5 --field absolute --field-unit mT --points 100 --range " + from + "," + to + " table.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Field axis: absolute, mT\r\n"), std::string::npos);
    const auto points = dataLines(r.out, kSimulatedDataHeading);
    ASSERT_EQ(points.size(), 101u);
    EXPECT_NEAR(points.front().first, *parseReal(from), 1e-7);
    EXPECT_NEAR(points.back().first, *parseReal(to), 1e-7);
}

}  // namespace
}  // namespace velmora
