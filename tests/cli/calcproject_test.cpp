// velmora-calc with a project file in the table's place: the project's values, and options
// given on the command line over them.
#include "engine/calculation.h"
#include "export/calcdfile.h"
#include "project/project.h"
#include "tests/support/calcprocess.h"
#include "tests/support/tables.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

using namespace velmora;
using velmora::testing::makeTable;
using velmora::testing::ProcessResult;
using velmora::testing::proton;
using velmora::testing::readBytes;
using velmora::testing::writeBytes;

namespace {

// Tests of a project file run velmora-calc in a temporary directory and compare what it writes,
// byte for byte, with the file built here through Calculator and calculatedSpectrumFile. project()
// and projectSettings() state the same settings twice, once as the project stores them and once as
// the engine takes them, so a change to one needs the same change to the other.
class CalcProject : public ::testing::Test {
protected:
    velmora::testing::TempDir dir;

    // Returned by value, so a test can alter its own copy and still call project() again for the
    // unaltered settings.
    Project project()
    {
        Project p;
        p.setTable(makeTable({proton("4.9", "4"), proton("1.83", "2")}));
        p.controls.sigma = "0.3";
        p.controls.points = 4000;
        // The project holds the scale in tenths: 20 here is the "2" of xScaleDisp in
        // projectSettings().
        p.controls.xScale = 20;
        p.controls.broadComponent = true;
        p.controls.sigma2 = "50";
        p.controls.yFactor = "300";
        return p;
    }
    // The table parameter is const, so the calculation runs on the copy t, and the file is then
    // written from that copy. The check is an EXPECT because a function that returns a value
    // cannot use ASSERT; a calculation that fails is still reported.
    std::string expected(const CouplingTable& table, const CalcSettings& s)
    {
        Calculator calc;
        CouplingTable t = table;
        EXPECT_TRUE(calc.calculate(t, s).drawn);
        return calculatedSpectrumFile(t, s.sigma, calc.spectrum());
    }
    CalcSettings projectSettings()
    {
        CalcSettings s;
        s.sigma = "0.3";
        s.no_points = 4000;
        s.xScaleDisp = "2";
        s.broad = true;
        s.sigma2 = "50";
        s.yFactor = "300";
        return s;
    }
};

}  // namespace

TEST_F(CalcProject, projectGivesTableAndSettings)
{
    // The names on the command line are relative: the program runs in dir, so it reads p.velmora
    // there and leaves out.txt beside it.
    writeBytes(dir / "p.velmora", writeProject(project()));
    const ProcessResult r = velmora::testing::runCalcIn(dir.path(), "-o out.txt p.velmora");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readBytes(dir / "out.txt"), expected(project().table(), projectSettings()));
}

TEST_F(CalcProject, optionsOverrideTheProject)
{
    writeBytes(dir / "p.velmora", writeProject(project()));
    // Without -o the spectrum goes to standard output, so the comparison below reads r.out.
    const ProcessResult r = velmora::testing::runCalcIn(dir.path(), "--sigma 0.5 --points 1000 --scale 1.5 p.velmora");
    ASSERT_EQ(r.status, 0) << r.err;
    // Three values are replaced; the second sigma of 50 and the y factor of 300 stay those of the
    // project, which shows that options are laid over its settings and do not reset the rest.
    CalcSettings s = projectSettings();
    s.sigma = "0.5";
    s.no_points = 1000;
    s.xScaleDisp = "1.5";
    EXPECT_EQ(r.out, expected(project().table(), s));
}

TEST_F(CalcProject, projectOnStandardInput)
{
    // The project's text is passed as standard input and "-" stands in the table's place; no file
    // is written to dir.
    const ProcessResult r = velmora::testing::runCalcIn(dir.path(), "-", writeProject(project()));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected(project().table(), projectSettings()));
}

TEST_F(CalcProject, damagedProjectIsRefusedNamingTheField)
{
    std::string text = writeProject(project());
    // The searched text is 12 characters long, and its replacement too, so nothing but the digit
    // changes. Should writeProject space the field differently, find gives npos and replace
    // throws, so the test cannot pass on an undamaged project.
    text.replace(text.find("\"version\": 1"), 12, "\"version\": 7");
    writeBytes(dir / "p.velmora", text);
    const ProcessResult r = velmora::testing::runCalcIn(dir.path(), "p.velmora");
    // A refusal has exit status 2, its reason on standard error and nothing on standard output;
    // the message gives both the version found, 7, and the newest one readable, 1.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "velmora-calc: p.velmora: version 7 is newer than this program reads (1)\n");
    EXPECT_EQ(r.out, "");
}

TEST_F(CalcProject, projectLineShapeIsUsedUnlessAnOptionSaysOtherwise)
{
    Project p = project();
    p.model.lineShape = LineShapeSettings{LineShape::Voigt, 0.2, {1, 0.05, 0}};
    writeBytes(dir / "p.velmora", writeProject(p));
    // The shape goes to both the calculation and the file writer, which expected() does not
    // provide for: the points depend on it and the file records it. The lambda holds p by
    // reference but reads its table alone, so changing p's line shape later does not alter what it
    // expects.
    auto expectedWith = [&](const LineShapeSettings& shape) {
        CalcSettings s = projectSettings();
        s.lineShape = shape;
        Calculator calc;
        CouplingTable t = p.table();
        EXPECT_TRUE(calc.calculate(t, s).drawn);
        return calculatedSpectrumFile(t, s.sigma, calc.spectrum(), shape);
    };

    ProcessResult r = velmora::testing::runCalcIn(dir.path(), "p.velmora");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expectedWith(p.model.lineShape));
    // The options replace the shape and gamma, 0.2 by 0.3. No option gives the width variation, so
    // {1, 0.05, 0} remains in the expected file.
    r = velmora::testing::runCalcIn(dir.path(), "--gamma 0.3 --shape lorentzian p.velmora");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expectedWith({LineShape::Lorentzian, 0.3, {1, 0.05, 0}}));
    // The panel's values of a Gaussian project play no part.
    p.model.lineShape.shape = LineShape::Gaussian;
    writeBytes(dir / "p.velmora", writeProject(p));
    r = velmora::testing::runCalcIn(dir.path(), "p.velmora");
    ASSERT_EQ(r.status, 0) << r.err;
    // p still carries gamma 0.2 and the width variation, yet the output has to equal that of
    // project(), which sets no line shape at all.
    EXPECT_EQ(r.out, expected(project().table(), projectSettings()));
}

// The project's centre point may lie beyond a shorter spectrum given with --observed: the
// message names the project's value, not an option the user never gave, and --center wins.
TEST_F(CalcProject, projectCentreBeyondTheObservedPointsIsNamedAsTheProjects)
{
    Project p = project();
    // The centre counts points from 1, so 7 lies beyond the four points of four.txt.
    p.observed.overlay.obsCenter = 7;
    writeBytes(dir / "p.velmora", writeProject(p));
    writeBytes(dir / "four.txt", "3400 1\n3401 5\n3402 -3\n3403 2\n");

    ProcessResult r = velmora::testing::runCalcIn(dir.path(), "--observed four.txt p.velmora");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "velmora-calc: observed.center 7 of p.velmora needs an integer from 1 to 4, the points of "
                     "four.txt; give --center to place another point\n");
    EXPECT_EQ(r.out, "");

    // 5 is out of range as well, but now the value comes from the option, so the message names
    // --center and drops the advice to give it.
    r = velmora::testing::runCalcIn(dir.path(), "--observed four.txt --center 5 p.velmora");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "velmora-calc: --center needs an integer from 1 to 4, the points of four.txt\n");

    // 2 lies within 1 to 4. The project's 7 is still in the file and no longer matters, as the
    // option has replaced it before the check.
    r = velmora::testing::runCalcIn(dir.path(), "--observed four.txt --center 2 p.velmora");
    EXPECT_EQ(r.status, 0) << r.err;
}

// Two projects as TABLEs: the points, sigma and everything else of the first; the second adds
// its species.
TEST_F(CalcProject, severalProjectsTakeTheSettingsOfTheFirst)
{
    // The second project differs from the first in points, sigma and frequency, so the output
    // would change if one of these were taken from it.
    Project second = project();
    second.setTable(makeTable({proton("7.5")}));
    second.controls.points = 500;
    second.controls.sigma = "1.5";
    second.species.frequency = "35";
    writeBytes(dir / "p.velmora", writeProject(project()));
    writeBytes(dir / "q.velmora", writeProject(second));
    const ProcessResult r = velmora::testing::runCalcIn(dir.path(), "p.velmora q.velmora");
    ASSERT_EQ(r.status, 0) << r.err;

    // Both species keep their default weight and shift. Their order is that of the command line,
    // and the first one's table is also the one the file is written from.
    std::vector<Species> species(2);
    species[0].table = project().table();
    species[1].table = second.table();
    Calculator calc;
    ASSERT_TRUE(calc.calculate(species, projectSettings()).drawn);
    EXPECT_EQ(r.out, calculatedSpectrumFile(species[0].table, "0.3", calc.spectrum(), {},
                                            SpeciesRecord{species, "", LinePositions::FirstOrder}));
}
