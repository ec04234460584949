/*
 * Checks that a project written as text reads back equal, that some settings leave no key in the
 * text while they hold their defaults, and that damaged text is refused with a message naming the
 * field. A test typically takes sampleProject or a default Project through writeProject and hands
 * the text, as it is or edited, to readProject. On a refusal the project in the result is empty
 * and the error says why, so the tests assert on the project before they dereference it. The edits
 * are plain string searches, so they depend on the writer's exact spacing and layout. No state is
 * shared between tests.
 */
#include "project/project.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velmora;

namespace {

// The refusal cases edit the text of this project, so each key they replace has to be written for
// it. The model object is one that is left out at its defaults; the Voigt settings below keep it,
// and with it gamma, row, B and widthVariation, in the text.
Project sampleProject()
{
    Project p;
    // The heading is row 0 of the list, so the 14N line is row 2 and the whole table counts four
    // rows.
    p.rows = {
        TableRow{"Row", "Nucleus", "Nuclear Spin x 2", "No. of Coupled Nuclei", "Coupling Const (G)", "Abundance (%)"},
        TableRow{"1", "1H (I=1/2)", "1", "2", "10.25", "100"}, TableRow{"2", "14N (I=1)", "2", "1", "15.3", "99.6"},
        TableRow{"3", "", "", "", "", ""}};
    p.colSelected = 4;
    p.rowSelected = 2;
    p.controls.sigma = "0.35";
    p.controls.broadComponent = true;
    p.controls.sigma2 = "120";
    p.controls.yFactor = "2500";
    p.controls.points = 4096;
    p.controls.xScale = 23;
    p.controls.yMargin = 0;
    p.controls.gaussMin = "-41";
    p.controls.gaussMax = "41";
    p.observed.display = 1;
    // The centre counts points from 1 and must not pass their number: 3 fits the four points
    // below.
    p.observed.overlay = Overlay{3, -3, 250, -12};
    // The bytes C3 A9 are UTF-8 for an accented e, so the path also covers text outside ASCII.
    p.observed.source = "/data/\xC3\xA9t\xC3\xA9/scan 1.txt";
    p.observed.fileDum = p.observed.source;
    // One third has no finite decimal form and 3.3e-7 is small enough to invite an exponent. The
    // fields dip in the middle, which is allowed because only the last field is held against the
    // first.
    p.observed.points = {{-20.0, -100.0}, {0.1, 1.0 / 3.0}, {3.3e-7, 99.999999999999}, {20.0, 100.0}};
    p.model.lineShape = LineShapeSettings{LineShape::Voigt, 0.27, {2, -0.125, 0.03}};
    return p;
}

// A project text with one key replaced by `json` (a JSON fragment), the rest as written.
std::string withKey(const std::string& key, const std::string& json)
{
    // Each call writes the sample afresh, so one case's edit cannot leak into the next.
    std::string text = writeProject(sampleProject());
    // The quotes keep "sigma" from matching "sigma2" and "row" from matching "rows". The first
    // match counts: for "points" that is the number in controls, which is written ahead of the
    // list in observed.
    const std::string quoted = "\"" + key + "\": ";
    const std::size_t at = text.find(quoted);
    EXPECT_NE(at, std::string::npos) << key;
    std::size_t end = at + quoted.size();
    // Counts the brackets opened within the old value, so that a whole list or object is skipped.
    // Quotes are not tracked: a value to be replaced must hold no bracket in its texts, and no
    // comma if it is itself a text.
    int depth = 0;
    for (; end < text.size(); ++end) {
        const char c = text[end];
        if (c == '[' || c == '{')
            ++depth;
        // At depth 0 a closing bracket belongs to the object around the key, so the old value has
        // already ended.
        if (c == ']' || c == '}') {
            if (depth == 0)
                break;
            --depth;
        }
        // For "sigma": "0.35", the scan stops at the comma after the text, which stays in place
        // behind the new value.
        if (c == ',' && depth == 0)
            break;
        // The last member of an object has no comma; its value ends at the line break before the
        // closing brace.
        if (c == '\n' && depth == 0)
            break;
    }
    return text.substr(0, at + quoted.size()) + json + text.substr(end);
}

std::string withoutKey(const std::string& key)
{
    // Replacing a key's name hides it from the reader just as deleting it would.
    std::string text = writeProject(sampleProject());
    // The quotes are part of the search, so "row" could not hit "rows"; the added 2 in the next
    // line covers them.
    const std::size_t at = text.find("\"" + key + "\"");
    return text.replace(at, key.size() + 2, "\"unused_" + key + "\"");
}

// One damaged text and the refusal expected for it. The message is looked up as a substring, so it
// need not repeat the full wording.
struct Refusal {
    const char* what;
    std::string text;
    const char* message;  // a part of the message that names the field
};

}  // namespace

TEST(ProjectFile, everyFieldComesBackAsWritten)
{
    const Project p = sampleProject();
    const ProjectRead read = readProject(writeProject(p));
    // Stops the test with the reader's message, since the next line dereferences the project.
    ASSERT_TRUE(read.project) << read.error;
    EXPECT_EQ(*read.project, p);
}

TEST(ProjectFile, pointsKeepEveryBit)
{
    Project p;
    // 5e-324 is the smallest positive double, and 0.1 + 0.2 is 0.30000000000000004, which takes 17
    // significant digits. A writer that rounds to fewer would fail the exact comparison.
    p.observed.points = {{-123456.78901234567, 5e-324}, {0.1 + 0.2, 1e-300}};
    const ProjectRead read = readProject(writeProject(p));
    ASSERT_TRUE(read.project) << read.error;
    EXPECT_EQ(read.project->observed.points, p.observed.points);
}

TEST(ProjectFile, namesItsFormatAndVersion)
{
    const std::string text = writeProject(Project{});
    EXPECT_NE(text.find("\"format\": \"velmora-project\""), std::string::npos);
    EXPECT_NE(text.find("\"version\": 1"), std::string::npos);
}

// The text holds only the format, the version and two rows of empty cells. Comparing with
// Project{} ties the reader's fallback values to the defaults of the struct, so the two cannot
// drift apart.
TEST(ProjectFile, absentOptionalKeysReadAsTodaysDefaults)
{
    const ProjectRead read = readProject(R"({"format": "velmora-project", "version": 1,
        "table": {"rows": [["", "", "", "", "", ""], ["", "", "", "", "", ""]]}})");
    ASSERT_TRUE(read.project) << read.error;
    EXPECT_EQ(*read.project, Project{});
}

TEST(ProjectFile, lineShapeSettingsComeBackEvenWhileGaussian)
{
    // The panel's gamma and width variation are kept while the shape is Gaussian.
    for (const LineShapeSettings& shape : {LineShapeSettings{LineShape::Lorentzian, 0.2, {}},
                                           LineShapeSettings{LineShape::Voigt, 1000, {999, -1000, 1000}},
                                           LineShapeSettings{LineShape::Gaussian, 3.5, {1, 0.5, 0}}}) {
        // Only the model differs from the defaults. The Gaussian case still has to write it,
        // because a changed gamma or width variation is enough to make the model differ.
        Project p;
        p.model.lineShape = shape;
        const ProjectRead read = readProject(writeProject(p));
        ASSERT_TRUE(read.project) << read.error;
        EXPECT_EQ(read.project->model, p.model);
    }
}

TEST(ProjectFile, defaultLineShapeWritesNoModelKey)
{
    EXPECT_EQ(writeProject(Project{}).find("\"model\""), std::string::npos);
    Project p;
    // Changing the shape alone brings in the whole model object, which is why gamma appears with
    // its default of 0.1.
    p.model.lineShape.shape = LineShape::Lorentzian;
    const std::string text = writeProject(p);
    EXPECT_NE(text.find("\"lineShape\": \"lorentzian\""), std::string::npos);
    EXPECT_NE(text.find("\"gamma\": 0.1"), std::string::npos);
}

TEST(ProjectFile, tableConvertsBothWays)
{
    const Project p = sampleProject();
    const CouplingTable t = p.table();
    ASSERT_EQ(t.rowCount(), 4);
    // The column comes first, then the row, with the heading as row 0.
    EXPECT_EQ(t.cell(ColCoupling, 2), "15.3");
    EXPECT_EQ(t.row_selected, 2);
    Project back;
    // Starts from a default project, so the rows and the selected column can only have come from
    // the table.
    back.setTable(t);
    EXPECT_EQ(back.rows, p.rows);
    EXPECT_EQ(back.colSelected, 4);
}

TEST(ProjectFile, damagedFilesAreRefusedNamingTheField)
{
    std::string tooMany = R"({"format": "velmora-project", "version": 1, "table": {"rows": [)";
    // Adds kProjectMaxRows + 2 rows: the heading, which the limit does not count, and one row more
    // than the limit allows below it.
    for (int r = 0; r <= kProjectMaxRows + 1; ++r)
        tooMany += std::string(r ? "," : "") + R"(["","","","","",""])";
    tooMany += "]}}";

    // Values out of range lie just past a limit where the message states one: 99 points against
    // 100, a fieldFine of 21 against 20, a width row of 1000 against 999. List positions in
    // messages count from 0, so table.rows[1][4] is the fifth cell of the first row below the
    // heading.
    const std::vector<Refusal> cases = {
        {"not JSON", "1\tH\r\n2\t3\r\n", "not JSON"},
        {"cut short", writeProject(sampleProject()).substr(0, 200), "not JSON"},
        {"an array", "[1, 2]", "not a JSON object"},
        {"format missing", withoutKey("format"), "format is missing"},
        {"format wrong", withKey("format", "\"other-project\""), "format is 'other-project', not"},
        {"format a number", withKey("format", "3"), "format is not a text"},
        {"version newer", withKey("version", "2"), "version 2 is newer"},
        {"version a text", withKey("version", "\"1\""), "version is not a whole number"},
        {"version missing", withoutKey("version"), "version is missing"},
        {"table missing", withoutKey("table"), "table is missing"},
        {"rows missing", withoutKey("rows"), "table.rows is missing"},
        {"rows an object", withKey("rows", "{}"), "table.rows is not a list"},
        {"rows empty", withKey("rows", "[]"), "table.rows has no heading row"},
        {"row too short", withKey("rows", R"([["a","b"]])"), "table.rows[0] is not a list of 6 texts"},
        {"cell a number", withKey("rows", R"([["","","","","",""],["1","H","1","1",10,"100"]])"),
         "table.rows[1][4] is not a text"},
        {"too many rows", tooMany, "more than 10000 rows"},
        {"selection out of range", withKey("rowSelected", "-1"), "table.rowSelected is outside"},
        {"sigma not a number", withKey("sigma", "\"wide\""), "controls.sigma is not a number"},
        {"sigma a number", withKey("sigma", "1.5"), "controls.sigma is not a text"},
        {"check box a number", withKey("broadComponent", "1"), "controls.broadComponent is not true or false"},
        {"points fractional", withKey("points", "2000.5"), "controls.points is not a whole number"},
        {"points out of range", withKey("points", "99"), "controls.points is outside 100 to 10000"},
        {"overlay out of range", withKey("fieldFine", "21"), "observed.fieldFine is outside -20 to 20"},
        {"observed a list", withKey("observed", "[]"), "observed is not an object"},
        {"shape unknown", withKey("lineShape", "\"square\""), "model.lineShape is not gaussian, lorentzian or voigt"},
        {"shape a number", withKey("lineShape", "2"), "model.lineShape is not a text"},
        {"gamma a text", withKey("gamma", "\"0.2\""), "model.gamma is not a number"},
        {"gamma zero", withKey("gamma", "0"), "model.gamma is outside 0.01 to 1000"},
        {"width row out of range", withKey("row", "1000"), "model.widthVariation.row is outside 0 to 999"},
        {"width B too large", withKey("B", "1e9"), "model.widthVariation.B is outside"},
        {"width variation a list", withKey("widthVariation", "[]"), "model.widthVariation is not an object"},
        {"model a text", withKey("model", "\"voigt\""), "model is not an object"},
    };
    for (const Refusal& c : cases) {
        const ProjectRead read = readProject(c.text);
        // Non-fatal checks let the remaining cases run after a failure, and the label tells which
        // one it was.
        EXPECT_FALSE(read.project) << c.what;
        EXPECT_NE(read.error.find(c.message), std::string::npos) << c.what << ": " << read.error;
    }
}

TEST(ProjectFile, observedPointsMustBeFinitePairs)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"([[1, 2], [1, "2"]])", "observed.points[1] is not a pair of numbers"},
        {R"([[1, 2, 3]])", "observed.points[0] is not a pair of numbers"},
        {R"([[1, 2], [3, 1e999]])", "not JSON"},  // JSON holds no infinity: refused as it is read
        {R"([[1, 2], null])", "observed.points[1] is not a pair of numbers"},
        {R"({"a": 1})", "observed.points is not a list"},
    };
    for (const auto& [points, message] : cases) {
        std::string text = writeProject(Project{});
        // The bracket in the pattern passes over the points number in controls and finds the list
        // in observed.
        const std::size_t at = text.find("\"points\": [");
        ASSERT_NE(at, std::string::npos);
        // The first closing bracket ends the list only because a default project has no points;
        // with points it would end the first pair.
        const std::size_t end = text.find(']', at);
        text.replace(at, end + 1 - at, "\"points\": " + points);
        const ProjectRead read = readProject(text);
        EXPECT_FALSE(read.project) << points;
        EXPECT_NE(read.error.find(message), std::string::npos) << points << ": " << read.error;
    }
}

// A damaged text that opens with a brace still has to count as a project, so that readProject gets
// to say what is wrong with it. Leading blanks and a UTF-8 byte order mark must not hide the
// brace.
TEST(ProjectFile, projectsAreToldFromDataFiles)
{
    EXPECT_TRUE(looksLikeProject(writeProject(Project{})));
    EXPECT_TRUE(looksLikeProject("  \r\n{ damaged"));
    EXPECT_TRUE(looksLikeProject("\xEF\xBB\xBF{}"));
    EXPECT_FALSE(looksLikeProject("-20 -100\r\n20 100\r\n"));
    EXPECT_FALSE(looksLikeProject("Coupling constants and other parameters used: \r\n"));
    EXPECT_FALSE(looksLikeProject(""));
}

TEST(ProjectFile, fieldRangeIsKeptOnlyWhenChosen)
{
    EXPECT_EQ(writeProject(Project{}).find("fieldRange"), std::string::npos);
    // The two limits have to survive in Observed mode as well, although they are typed for a
    // custom range.
    for (const FieldRangeMode mode : {FieldRangeMode::Observed, FieldRangeMode::Custom}) {
        Project p = sampleProject();
        p.fieldRange.mode = mode;
        p.fieldRange.from = "-12.5";
        p.fieldRange.to = "250";
        const ProjectRead read = readProject(writeProject(p));
        ASSERT_TRUE(read.project) << read.error;
        EXPECT_EQ(read.project->fieldRange, p.fieldRange);
    }
}

TEST(ProjectFile, analysisUnitIsKeptOnlyWhenMillitesla)
{
    EXPECT_EQ(writeProject(Project{}).find("analysisView"), std::string::npos);
    Project p = sampleProject();
    p.analysisView.millitesla = true;
    const std::string text = writeProject(p);
    // Pins the indentation too. The trailing comma shows that other members follow this one.
    EXPECT_NE(text.find("\"analysisView\": {\n        \"fieldUnit\": \"mT\"\n    },"), std::string::npos) << text;
    const ProjectRead read = readProject(text);
    ASSERT_TRUE(read.project) << read.error;
    EXPECT_TRUE(read.project->analysisView.millitesla);
    EXPECT_EQ(*read.project, p);
}

TEST(ProjectFile, damagedAnalysisUnitIsRefusedNamingTheField)
{
    Project p;
    p.analysisView.millitesla = true;
    // Millitesla has to be set here, because the key is not written for gauss and the edits below
    // would find nothing.
    const std::string text = writeProject(p);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\"fieldUnit\": \"T\"", "analysisView.fieldUnit is not G or mT"},
        {"\"fieldUnit\": 1", "analysisView.fieldUnit is not a text"},
    };
    for (const auto& [replacement, message] : cases) {
        std::string damaged = text;
        const std::string original = "\"fieldUnit\": \"mT\"";
        damaged.replace(damaged.find(original), original.size(), replacement);
        const ProjectRead read = readProject(damaged);
        EXPECT_FALSE(read.project) << replacement;
        // Compares the whole message, where the tables of other damaged texts look for a part.
        EXPECT_EQ(read.error, message) << replacement;
    }
    // Gauss written out by hand reads as the default.
    std::string gauss = text;
    // The 4 is the length of "mT" with its two quotes.
    gauss.replace(gauss.find("\"mT\""), 4, "\"G\"");
    const ProjectRead read = readProject(gauss);
    ASSERT_TRUE(read.project) << read.error;
    EXPECT_FALSE(read.project->analysisView.millitesla);
}

TEST(ProjectFile, damagedFieldRangeIsRefusedNamingTheField)
{
    Project p;
    // An automatic range is not written at all, so a mode has to be chosen for the edits to have a
    // target.
    p.fieldRange.mode = FieldRangeMode::Custom;
    const std::string text = writeProject(p);
    // Each inner pair is the text to find and its replacement. The limits -25 and 25 are the
    // defaults of a new project.
    const std::vector<std::pair<std::pair<std::string, std::string>, std::string>> cases = {
        {{"\"mode\": \"custom\"", "\"mode\": \"wide\""}, "fieldRange.mode is not automatic, observed or custom"},
        {{"\"mode\": \"custom\"", "\"mode\": 2"}, "fieldRange.mode is not a text"},
        {{"\"from\": \"-25\"", "\"from\": \"low\""}, "fieldRange.from is not a number"},
        {{"\"to\": \"25\"", "\"to\": 25"}, "fieldRange.to is not a text"},
    };
    for (const auto& [edit, message] : cases) {
        std::string damaged = text;
        const std::size_t at = damaged.find(edit.first);
        // If a default or the spacing changes, this fails with the missing text instead of testing
        // an undamaged file.
        ASSERT_NE(at, std::string::npos) << edit.first;
        damaged.replace(at, edit.first.size(), edit.second);
        const ProjectRead read = readProject(damaged);
        EXPECT_FALSE(read.project) << edit.second;
        EXPECT_NE(read.error.find(message), std::string::npos) << edit.second << ": " << read.error;
    }
}
