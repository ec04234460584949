// The desktop's document without a window: its edits and their undo steps, the unsaved-changes
// check against the saved document, the project file as its format, changed(), and Calculate.
#include "document/document.h"

#include "document/documentproject.h"
#include "document/fitapply.h"
#include "document/specieslist.h"
#include "tests/support/tables.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace velmora;
using velmora::testing::makeTable;
using velmora::testing::nitrogen;
using velmora::testing::proton;
using velmora::testing::unfilled;

namespace {

// Counts the document's changed() signals.
struct ChangeCounter {
    int count = 0;
    explicit ChangeCounter(Document& d)
    {
        // The connection has no context object and captures this, so the counter must outlive the
        // document's last signal and must not be copied or moved.
        QObject::connect(&d, &Document::changed, [this] { ++count; });
    }
};

// Makes one undo step of two changes: the line shape shared by the species and the width variation
// of the current species alone.
void editWidthVariation(Document& d, WidthVariation w)
{
    d.edit(QStringLiteral("Line shape"), [&](CalcRequest& r) {
        r.shape = LineShape::Lorentzian;
        r.species.at(d.currentSpecies()).widthVariation = w;
    });
}

void addSpeciesStep(Document& d)
{
    // editSpecies() hands out the selected index beside the request, so adding the new species and
    // selecting it are one step and are undone together.
    d.editSpecies(QStringLiteral("Add species"), [](CalcRequest& r, std::size_t& c) { addSpecies(r, c); });
}

std::vector<std::string> couplings(const CouplingTable& t)
{
    std::vector<std::string> out;
    // Coupling rows start at 1, so a table made from a single row has a rowCount() of 2. cell()
    // takes the column before the row.
    for (int r = 1; r < t.rowCount(); ++r)
        out.push_back(t.cell(ColCoupling, r));
    return out;
}

}  // namespace

TEST(Document, editsAreUndoneAndRedoneOneStepAtATimeWithTheirLabels)
{
    Document d;
    d.editGridTable(makeTable({proton("10")}));
    editWidthVariation(d, {1, 0.2, 0});
    addSpeciesStep(d);
    ASSERT_EQ(d.historySize(), 3);
    EXPECT_EQ(d.undoText(), QStringLiteral("Add species"));
    EXPECT_EQ(d.currentSpecies(), 1u);

    // Undo takes the selection back with the species: the second one goes and index 0 is current
    // again.
    d.undo();
    EXPECT_EQ(d.request().species.size(), 1u);
    EXPECT_EQ(d.currentSpecies(), 0u);
    EXPECT_EQ(d.undoText(), QStringLiteral("Line shape"));
    EXPECT_EQ(d.redoText(), QStringLiteral("Add species"));
    d.undo();
    EXPECT_EQ(d.request().shape, LineShape::Gaussian);
    // The one undo put back both parts of editWidthVariation(), the common shape and the species'
    // own values.
    EXPECT_EQ(d.request().species[0].widthVariation, WidthVariation{});
    EXPECT_EQ(d.undoText(), QString());  // a table step has no label
    d.undo();
    EXPECT_TRUE(sameCells(d.gridTable(), CouplingTable{}));
    EXPECT_FALSE(d.canUndo());

    d.redo();
    d.redo();
    d.redo();
    EXPECT_FALSE(d.canRedo());
    EXPECT_EQ(d.request().species.size(), 2u);
    EXPECT_EQ(d.request().species[0].widthVariation, (WidthVariation{1, 0.2, 0}));
    EXPECT_EQ(couplings(d.request().species[0].table), std::vector<std::string>{"10"});
    // A new edit after an undo drops the steps that were undone.
    d.undo();
    d.editGridTable(makeTable({proton("12")}));
    EXPECT_FALSE(d.canRedo());
    // The undo left two active steps and the new edit makes three; had the undone one stayed, the
    // size would be 4.
    EXPECT_EQ(d.historySize(), 3);
}

// A step must not act as a snapshot of the whole document: a snapshot taken before the table edit
// would also put sigma, the points and the overlay back to their start-up values here.
TEST(Document, undoPutsBackOnlyWhatItsStepChanged)
{
    Document d;
    d.editGridTable(makeTable({proton("10")}));
    // Settings without steps of their own, changed after the step, stay as they are.
    d.setSigmaText("0.7");
    d.setPoints(500);
    d.setOverlay({3, 1, 120, -2});
    d.undo();
    EXPECT_TRUE(sameCells(d.gridTable(), CouplingTable{}));
    EXPECT_EQ(d.request().sigmaText, "0.7");
    EXPECT_EQ(d.request().sigma, 0.7);
    EXPECT_EQ(d.request().points, 500);
    EXPECT_EQ(d.request().overlay, (Overlay{3, 1, 120, -2}));
}

TEST(Document, aTableStepBelongsToItsSpeciesAndKeepsTheSelection)
{
    Document d;
    addSpeciesStep(d);
    d.editGridTable(makeTable({nitrogen("15")}));  // species 2's table
    d.chooseSpecies(0);
    CouplingTable selected = d.gridTable();
    selected.col_selected = 4;
    selected.row_selected = 1;
    d.editGridTable(selected);  // selecting a cell is no step
    // The cell selection lives inside the table but does not count as content, so the two steps
    // are the added species and its table.
    EXPECT_EQ(d.historySize(), 2);
    d.undo();
    EXPECT_EQ(d.currentSpecies(), 1u);  // undo shows the species whose table it changes
    EXPECT_TRUE(sameCells(d.gridTable(), CouplingTable{}));
    // The selection was stored although it made no step, and the undo for species 2 leaves it
    // alone.
    EXPECT_EQ(d.request().species[0].table.col_selected, 4);
}

TEST(Document, theWidthVariationIsEachSpeciesOwn)
{
    Document d;
    addSpeciesStep(d);
    editWidthVariation(d, {1, 0.3, 0.1});
    EXPECT_EQ(d.request().species[0].widthVariation, WidthVariation{});
    EXPECT_EQ(d.request().species[1].widthVariation, (WidthVariation{1, 0.3, 0.1}));
    EXPECT_EQ(d.request().lineShapeOf(1).widthVariation, (WidthVariation{1, 0.3, 0.1}));
}

TEST(Document, openIsOneStepForTheSpeciesAndTheLineShapeAlone)
{
    Document d;
    d.editGridTable(makeTable({proton("10")}));
    // A changed copy of the present state stands for a project read in: the species and the shape
    // differ, and so do sigma and the view's margin.
    DocumentState opened = d.state();
    opened.request.species[0].table = makeTable({nitrogen("15"), proton("3", "2")});
    opened.request.shape = LineShape::Voigt;
    opened.request.sigmaText = "0.5";
    opened.request.sigma = 0.5;
    opened.view.yMargin = 40;
    d.open(opened);
    // The table edit and the opening make two steps: open() keeps the earlier history.
    EXPECT_EQ(d.historySize(), 2);
    EXPECT_EQ(d.undoText(), QStringLiteral("Open"));
    d.undo();
    EXPECT_EQ(couplings(d.gridTable()), std::vector<std::string>{"10"});
    EXPECT_EQ(d.request().shape, LineShape::Gaussian);
    // What Open set besides stays.
    EXPECT_EQ(d.request().sigmaText, "0.5");
    EXPECT_EQ(d.view().yMargin, 40);
    d.redo();
    EXPECT_EQ(couplings(d.gridTable()), (std::vector<std::string>{"15", "3"}));

    // The same species and shape again: no step.
    d.open(d.state());
    // The species and shape are the same as after the redo, so no third step appears.
    EXPECT_EQ(d.historySize(), 2);
}

TEST(Document, aFitIsAppliedAsOneStep)
{
    Document d;
    d.editGridTable(makeTable({proton("4.41")}));
    FitApplyPlan plan;
    plan.request = d.request();
    plan.request.species.front().table.setCell(ColCoupling, 1, "4.90123");
    plan.request.sigma = 0.8;
    plan.request.sigmaText = "0.8";
    plan.request.overlay.obsCenter = 2;
    // Unlike setSigmaText() and setOverlay(), which leave no step, edit() records what its
    // function changed in the request, so one undo takes the coupling, sigma and overlay back
    // together.
    d.edit(QStringLiteral("Apply fit"), [&](CalcRequest& r) { r = plan.request; });
    EXPECT_EQ(couplings(d.gridTable()), std::vector<std::string>{"4.90123"});
    EXPECT_EQ(d.request().sigma, 0.8);
    EXPECT_EQ(d.request().overlay.obsCenter, 2);
    EXPECT_EQ(d.undoText(), QStringLiteral("Apply fit"));
    d.undo();
    EXPECT_EQ(couplings(d.gridTable()), std::vector<std::string>{"4.41"});
    EXPECT_EQ(d.request().sigmaText, "1.0");
    EXPECT_EQ(d.request().overlay.obsCenter, 1);
}

// Each case changes one thing of a saved document: the check says whether that is unsaved.
struct DirtyCase {
    const char* name;
    // Applied right after markSaved(), so it is the only source of a difference from the saved
    // document.
    std::function<void(Document&)> change;
    bool unsaved;
};

class DocumentDirty : public ::testing::TestWithParam<DirtyCase> {};

TEST_P(DocumentDirty, comparesTheDocumentWithTheSavedOne)
{
    Document d;
    // Two species are needed so that choosing the other one is a real change of selection; the
    // grid goes back to the first before saving.
    addSpeciesStep(d);
    d.chooseSpecies(0);
    d.editGridTable(makeTable({proton("10")}));
    d.markSaved();
    // Guards the cases that expect true: without it they would also pass on a document that never
    // counted as saved.
    ASSERT_FALSE(d.hasUnsavedChanges());
    GetParam().change(d);
    EXPECT_EQ(d.hasUnsavedChanges(), GetParam().unsaved);
}

// Selecting a cell or a species only moves the selection and is not unsaved; couplings, typed
// settings, observed points and display settings are.
INSTANTIATE_TEST_SUITE_P(
    Cases, DocumentDirty,
    ::testing::Values(DirtyCase{"nothing", [](Document&) {}, false},
                      DirtyCase{"a cell selected",
                                [](Document& d) {
                                    CouplingTable t = d.gridTable();
                                    t.col_selected = 4;
                                    t.row_selected = 1;
                                    d.editGridTable(t);
                                },
                                false},
                      DirtyCase{"the grid's species chosen", [](Document& d) { d.chooseSpecies(1); }, false},
                      DirtyCase{"a coupling", [](Document& d) { d.editGridTable(makeTable({proton("11")})); }, true},
                      DirtyCase{"sigma", [](Document& d) { d.setSigmaText("1.1"); }, true},
                      DirtyCase{"the broad factor", [](Document& d) { d.setBroadFactorText("200"); }, true},
                      DirtyCase{"the points", [](Document& d) { d.setPoints(1000); }, true},
                      DirtyCase{"the margin", [](Document& d) { d.setYMargin(30); }, true},
                      DirtyCase{"the overlay shown", [](Document& d) { d.setObsDisp(1); }, true},
                      DirtyCase{"the observed points",
                                [](Document& d) {
                                    ObservedSpectrum o;
                                    o.assign({{1, 2}, {3, 4}});
                                    d.setObserved(o, "", {});
                                },
                                true},
                      DirtyCase{"the analysis view's unit", [](Document& d) { d.setAnalysisMillitesla(true); },
                                true},
                      DirtyCase{"the custom range",
                                [](Document& d) {
                                    d.setFieldRange({FieldRangeMode::Custom, "-10", "10", {}});
                                },
                                true},
                      DirtyCase{"an edit undone",
                                [](Document& d) {
                                    d.setSigmaText("1.0");  // no change at all
                                    d.editGridTable(makeTable({proton("11")}));
                                    // The check compares contents: the undo restores the saved
                                    // coupling of 10, so nothing is unsaved although a step was
                                    // made.
                                    d.undo();
                                },
                                false}),
    [](const ::testing::TestParamInfo<DirtyCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(Document, signalsEachChangeOnceAndNothingForNoChange)
{
    Document d;
    ChangeCounter changes(d);
    // Each of these five calls asks for what is already so: the start-up sigma and points, a
    // species index beyond the only one, the same table, and an undo with an empty history.
    d.setSigmaText("1.0");
    d.setPoints(d.request().points);
    d.chooseSpecies(3);
    d.editGridTable(d.gridTable());
    d.undo();
    EXPECT_EQ(changes.count, 0);
    d.setSigmaText("0.9");
    d.editGridTable(makeTable({proton()}));
    d.undo();
    d.markSaved();
    // One signal each for sigma, the table, the undo and markSaved(), which changes what counts as
    // saved and not the content.
    EXPECT_EQ(changes.count, 4);
}

TEST(Document, theStartUpDocumentIsTheStartUpProject)
{
    const Document d;
    EXPECT_EQ(writeProject(projectOf(d.state())), writeProject(Project{}));
}

// A project read into a document and written back is the same file, texts as typed included.
TEST(Document, aProjectThroughTheDocumentKeepsItsBytes)
{
    // Texts such as 10.50, 0.50 and 100.0 would lose their trailing zeros if they passed through a
    // number on the way, and the byte comparison would show it.
    Project classic;
    classic.setTable(makeTable({proton("10.50"), nitrogen("15")}));
    classic.rowSelected = 2;
    classic.colSelected = 4;
    classic.controls.sigma = "0.50";
    classic.controls.sigma2 = "100.0";
    classic.controls.yFactor = "2.5e3";
    classic.controls.broadComponent = true;
    classic.controls.gaussMin = "-41";
    classic.controls.gaussMax = "41";
    classic.controls.yMargin = 0;
    classic.controls.xScale = 23;
    classic.observed.display = 1;
    classic.observed.overlay = {2, -3, 250, -12};
    classic.observed.points = {{-20, -100}, {0.5, 0.25}, {20, 100}};
    classic.observed.source = classic.observed.fileDum = "/d/s.txt";
    Project ranged = classic;
    ranged.fieldRange = {FieldRangeMode::Custom, "-30.0", "30", {}};
    Project millitesla = classic;
    millitesla.analysisView.millitesla = true;
    Project species = classic;
    species.species.list.push_back(ProjectSpecies{"B", "50", "1.5", "2.006", "0.4", {}, {1, 0.1, 0}});
    const CouplingTable second = makeTable({nitrogen("15")});
    // A species in the list keeps its table as plain rows, so row 0 is copied too. Index 1 is the
    // new species, because a Project starts with one.
    for (int r = 0; r < second.rowCount(); ++r)
        species.species.list[1].rows.push_back(second.row(r));
    species.species.current = 1;
    species.model.lineShape = {LineShape::Voigt, 0.3, {1, 0.05, 0}};
    // Each variant adds one thing to the plain project: a custom range, the millitesla unit, or a
    // second species together with a Voigt shape.
    for (const Project& p : {classic, ranged, millitesla, species}) {
        const std::string bytes = writeProject(p);
        const ProjectRead read = readProject(bytes);
        ASSERT_TRUE(read.project) << read.error;
        // The way is bytes, Project, DocumentState, Project, bytes; a stored value dropped in
        // either conversion changes the result.
        EXPECT_EQ(writeProject(projectOf(documentStateOf(*read.project))), bytes);
    }
}

TEST(Document, resetGivesTheStartUpDocumentWithNoHistoryProjectOrResult)
{
    Document d;
    d.editGridTable(makeTable({proton("10")}));
    d.setSigmaText("0.5");
    d.setAnalysisMillitesla(true);
    // Gives the document a spectrum, so that the reset has a result to clear beside the history
    // and the path.
    d.calculate();
    d.setProjectPath(QStringLiteral("/d/p.velmora"));
    ASSERT_TRUE(d.hasSpectrum());
    // Connected after the setup, so it counts the reset alone: several parts change, but one
    // signal goes out.
    ChangeCounter changes(d);
    d.reset();
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(writeProject(projectOf(d.state())), writeProject(Project{}));
    EXPECT_FALSE(d.canUndo());
    EXPECT_FALSE(d.canRedo());
    EXPECT_TRUE(d.projectPath().isEmpty());
    EXPECT_FALSE(d.hasUnsavedChanges());
    EXPECT_FALSE(d.hasSpectrum());
    EXPECT_TRUE(d.observedFiles().empty());
}

TEST(Document, aProjectBringsItsGridSpeciesAndSelection)
{
    Project p;
    p.setTable(makeTable({proton("10")}));
    p.colSelected = 4;
    p.rowSelected = 1;
    p.species.list.push_back(ProjectSpecies{});
    p.species.current = 5;  // beyond the list: the last species
    const DocumentState state = documentStateOf(p);
    // The second species is the last, so index 5 is held at 1. The project's single cell selection
    // goes to that species' table, and writing the state back gives 1 and not 5.
    EXPECT_EQ(state.view.currentSpecies, 1u);
    EXPECT_EQ(state.request.species[1].table.col_selected, 4);
    EXPECT_EQ(state.request.species[1].table.row_selected, 1);
    EXPECT_EQ(projectOf(state).species.current, 1);
}

TEST(Document, calculatePurgesTheTablesWritesTheRangeAndKeepsTheResult)
{
    Document d;
    // Unfilled rows before and after the filled one show that the purge works at both ends of the
    // table.
    d.editGridTable(makeTable({unfilled(), proton("10"), unfilled()}));
    const CalculationReport report = d.calculate();
    EXPECT_TRUE(report.drawn);
    EXPECT_TRUE(report.messages.empty());
    EXPECT_EQ(d.gridTable().rowCount(), 2);
    EXPECT_EQ(d.view().gaussMin, "-9");
    EXPECT_EQ(d.view().gaussMax, "9");
    ASSERT_TRUE(d.hasSpectrum());
    // The same request through the pipeline gives the same spectrum.
    EXPECT_EQ(d.result().spectrum.y_sum, calculate(d.request()).spectrum.y_sum);
    // The request kept with the result is the purged one, equal to what the document now holds.
    EXPECT_EQ(d.calculatedRequest(), d.request());

    // A refused setting keeps the spectrum and says why.
    const std::vector<double> before = d.result().spectrum.y_sum;
    // A sigma of 0 makes calculate() return one message with drawn false, while result() stays
    // untouched.
    d.setSigmaText("0");
    const CalculationReport refused = d.calculate();
    EXPECT_FALSE(refused.drawn);
    EXPECT_EQ(refused.messages.size(), 1u);
    EXPECT_EQ(d.result().spectrum.y_sum, before);

    // No usable row: nothing to save any more, the last spectrum stays drawn.
    d.setSigmaText("1.0");
    // With sigma valid again, the empty table is the only reason left for a message.
    d.editGridTable(CouplingTable{});
    EXPECT_EQ(d.calculate().messages, std::vector<std::string>{kNoCouplingMessage});
    EXPECT_FALSE(d.hasSpectrum());
}
