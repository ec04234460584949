// A project read into the typed request of a calculation, and a request written back: every
// setting lands in its field, and a project that goes through a request unchanged keeps its
// bytes.
#include "project/projectrequest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace velmora;

namespace {

// Takes row 0 of each table, so the nucleus rows start at 1.
const TableRow kHeading{"Row",          "Nucleus", "Nuclear Spin x 2", "No. of Coupled Nuclei", "Coupling Const (G)",
                        "Abundance (%)"};

// The first species has its rows in p.rows and its width variation in the model, while the second
// carries its own. The two width variations differ, so a mix-up between them would show.
Project everythingSet()
{
    Project p;
    p.rows = {kHeading, TableRow{"1", "63Cu (I=3/2)", "3", "1", "90", "100"}};
    p.rowSelected = 1;
    p.controls = ProjectControls{"0.35", true, "120", "2500", 4096, 23, 0, "-41", "41"};
    p.observed.points = {{3300, -100}, {3310, 20}, {3320, 100}};
    p.observed.overlay = Overlay{2, -3, 250, -12};
    p.observed.display = 1;
    ProjectSpecies second;
    second.name = "65Cu";
    second.weight = "30.83";
    second.shift = "1.5";
    second.g = "2.11";
    second.sigma = "1.25";
    second.rows = {kHeading, TableRow{"1", "65Cu (I=3/2)", "3", "1", "96.4", "100"}};
    second.widthVariation = WidthVariation{1, -0.125, 0.03};
    p.species.list.front().weight = "69.17";
    p.species.list.front().g = "2.11";
    p.species.list.push_back(second);
    p.species.current = 1;
    p.species.frequency = "9.43";
    p.species.positions = LinePositions::Exact;
    p.model.lineShape = LineShapeSettings{LineShape::Voigt, 0.27, {1, 0.5, -0.25}};
    // The upper limit is spelled 2.5e2, so the tests see both its value of 250 and whether the
    // spelling survives.
    p.fieldRange = FieldRangeSetting{FieldRangeMode::Custom, "-12.5", "2.5e2", std::nullopt};
    return p;
}

// The first setting in which two requests differ, or "" (tables by their cells and selection).
std::string difference(const CalcRequest& a, const CalcRequest& b)
{
    // Has to come first: the loop indexes both lists by the length of a.
    if (a.species.size() != b.species.size())
        return "species count";
    for (std::size_t i = 0; i < a.species.size(); ++i) {
        const SpeciesRequest &s = a.species[i], &t = b.species[i];
        const std::string which = "species " + std::to_string(i) + ": ";
        // sameCells does not settle the selection, so the selected column and row are compared on
        // their own.
        if (!sameCells(s.table, t.table) || s.table.col_selected != t.table.col_selected ||
            s.table.row_selected != t.table.row_selected)
            return which + "table";
        if (s.name != t.name || s.weight != t.weight || s.shift != t.shift || s.g != t.g || s.sigma != t.sigma)
            return which + "name, weight, shift, g or sigma";
        if (!(s.widthVariation == t.widthVariation))
            return which + "width variation";
    }
    // The request holds sigma as a number and as text, and two requests can agree in one and
    // differ in the other.
    if (a.sigma != b.sigma || a.sigmaText != b.sigmaText)
        return "sigma";
    if (a.shape != b.shape || a.gamma != b.gamma)
        return "shape";
    if (!(a.range == b.range))
        return "range";
    if (a.xScale != b.xScale || a.points != b.points)
        return "scale or points";
    if (!(a.broad == b.broad))
        return "broad component";
    if (a.frequency != b.frequency || a.positions != b.positions)
        return "frequency or positions";
    return a.overlay == b.overlay ? "" : "overlay";
}

}  // namespace

TEST(ProjectRequest, theStartUpProjectIsTheDefaultRequest)
{
    const CalcRequest r = requestFromProject(Project{});
    CalcRequest expected;
    // The table is the only part that has to be filled in; the other defaults of a request must
    // already match those of a project.
    expected.species.front().table = Project{}.table();
    EXPECT_EQ(difference(r, expected), "");
}

TEST(ProjectRequest, everySettingLandsInItsField)
{
    const Project p = everythingSet();
    const CalcRequest r = requestFromProject(p);
    ASSERT_EQ(r.species.size(), 2u);
    const SpeciesRequest& first = r.species[0];
    const SpeciesRequest& second = r.species[1];
    EXPECT_EQ(first.table.cell(ColNucleus, 1), "63Cu (I=3/2)");
    EXPECT_EQ(first.table.row_selected, 1);
    EXPECT_EQ(first.weight, 69.17);
    EXPECT_EQ(first.g, 2.11);
    // The sample gives the first species no sigma, which has to arrive as no value and not as
    // zero.
    EXPECT_EQ(first.sigma, std::nullopt);
    // Comes from the model's line shape, not from the species list.
    EXPECT_EQ(first.widthVariation, (WidthVariation{1, 0.5, -0.25}));
    EXPECT_EQ(second.name, "65Cu");
    EXPECT_EQ(second.table.cell(ColCoupling, 1), "96.4");
    EXPECT_EQ(second.weight, 30.83);
    EXPECT_EQ(second.shift, 1.5);
    EXPECT_EQ(second.sigma, 1.25);
    EXPECT_EQ(second.widthVariation, (WidthVariation{1, -0.125, 0.03}));
    EXPECT_EQ(r.sigma, 0.35);
    EXPECT_EQ(r.sigmaText, "0.35");
    EXPECT_EQ(r.shape, LineShape::Voigt);
    EXPECT_EQ(r.gamma, 0.27);
    EXPECT_EQ(r.range.mode, FieldRangeMode::Custom);
    EXPECT_EQ(r.range.custom, (FieldSpan{-12.5, 250}));
    ASSERT_TRUE(r.range.observed);
    // Around point 2, at 3310, the sweep from 3300 to 3320 runs from -10 to 10. The fine shift of
    // -3 is subtracted, giving -7 to 13. The span is filled in although the range is custom.
    EXPECT_EQ(*r.range.observed, (FieldSpan{-7, 13})) << "the sweep around point 2 moved by Field_Fine";
    // The project stores whole tenths, so 23 becomes 2.3.
    EXPECT_EQ(r.xScale, 2.3);
    EXPECT_EQ(r.points, 4096);
    EXPECT_EQ(r.broad, (BroadRequest{true, 120, 2500}));
    EXPECT_EQ(r.frequency, 9.43);
    EXPECT_EQ(r.positions, LinePositions::Exact);
    EXPECT_EQ(r.overlay, (Overlay{2, -3, 250, -12}));
}

TEST(ProjectRequest, aProjectThroughItsRequestKeepsItsBytes)
{
    Project spaced = everythingSet();
    // These spellings read as 1, 30.83 and 9.43. putRequest must leave a text alone while it still
    // reads as the request's value, or the bytes would change.
    spaced.controls.sigma = " 1.0 ";
    spaced.species.list[1].weight = "30.830";
    spaced.species.frequency = "9.43e0";
    Project noFrequency;
    // Blanks mean no frequency, and they too have to stay as typed.
    noFrequency.species.frequency = "  ";
    for (const Project& p : {Project{}, everythingSet(), spaced, noFrequency}) {
        // putRequest writes into an existing project, so whatever it does not touch keeps the
        // value from this copy.
        Project back = p;
        putRequest(requestFromProject(p), back);
        EXPECT_EQ(back, p);
        EXPECT_EQ(writeProject(back), writeProject(p));
    }
}

TEST(ProjectRequest, aChangedRequestReadsBackFromTheProject)
{
    CalcRequest r = requestFromProject(everythingSet());
    // Needs 17 significant digits, so the text made from it must not be rounded.
    r.species[1].weight = 0.1 + 0.2;
    r.species[1].sigma.reset();
    r.species.push_back(SpeciesRequest{});
    r.species[2].widthVariation = WidthVariation{1, 2, 3};
    // Leaves sigmaText at 0.35, which no longer reads as the value; the number has to win, giving
    // 0.5 in the project.
    r.sigma = 0.5;
    // 12.5 tenths become 12, so the project reads back as 1.2.
    r.xScale = 1.25;  // between two tenths: ties to even
    r.frequency.reset();
    r.positions = LinePositions::FirstOrder;
    r.range.mode = FieldRangeMode::Observed;
    r.broad.factor = 1e-7;
    Project p = everythingSet();
    putRequest(r, p);
    EXPECT_EQ(p.controls.sigma, "0.5");
    EXPECT_EQ(p.controls.xScale, 12);
    EXPECT_EQ(p.species.list[1].sigma, "");
    EXPECT_EQ(p.species.frequency, "");
    // Brings the expected request in line with what the project can hold before the two are
    // compared.
    r.xScale = 1.2;
    r.sigmaText = "0.5";  // the text of the value, where the request's own text did not read as it
    // Goes through the written text as well, so the new values must also pass the reader's checks.
    const ProjectRead read = readProject(writeProject(p));
    ASSERT_TRUE(read.project) << read.error;
    EXPECT_EQ(difference(requestFromProject(*read.project), r), "");
}

TEST(ProjectRequest, fewerSpeciesKeepTheCurrentOneInTheList)
{
    // The sample has its second species selected, an index that no longer exists once the list is
    // cut to one.
    Project p = everythingSet();
    CalcRequest r = requestFromProject(p);
    r.species.resize(1);
    putRequest(r, p);
    EXPECT_EQ(p.species.list.size(), 1u);
    EXPECT_EQ(p.species.current, 0);
}
