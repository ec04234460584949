// The limits of a project: what the program can save reads back, however large, and what it
// could not have saved (more points than an import takes, points the import never leaves, an
// overlay centre beyond the points, a file beyond the size limit) is refused with a message that
// names it and quotes no more of the file than a line.
#include "project/project.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace velmora;

namespace {

const TableRow kHeading{"Row",          "Nucleus", "Nuclear Spin x 2", "No. of Coupled Nuclei", "Coupling Const (G)",
                        "Abundance (%)"};

// An imported spectrum of `count` points: ascending fields with every digit a double holds,
// intensities spanning -100..+100 exactly.
std::vector<ObservedPoint> spectrum(int count)
{
    std::mt19937 random(static_cast<unsigned>(count));
    std::uniform_real_distribution<double> unit(-1, 1);
    std::vector<ObservedPoint> points;
    points.reserve(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k)
        points.push_back({3312.123456789012 + 0.000123456789 * k, 99.99999999999 * unit(random)});
    points.front().intensity = -100;
    points.back().intensity = 100;
    return points;
}

Project withSpectrum(int count, int centre)
{
    Project p;
    p.observed.points = spectrum(count);
    p.observed.overlay.obsCenter = centre;
    p.observed.display = 1;
    return p;
}

Project largestTables()
{
    Project p;
    std::vector<TableRow> rows{kHeading};
    for (int r = 1; r <= kProjectMaxRows; ++r)
        rows.push_back(TableRow{std::to_string(r), "1H (I=1/2)", "1", "1", "1.25", "100"});
    p.rows = rows;
    p.rowSelected = kProjectMaxRows + 1;
    p.colSelected = kProjectMaxRows + 1;
    for (std::size_t i = 1; i < kMaxSpecies; ++i) {
        ProjectSpecies s;
        s.rows = {kHeading, rows[1]};
        s.widthVariation = WidthVariation{999, -1000, 1000};
        p.species.list.push_back(s);
    }
    p.species.current = static_cast<int>(kMaxSpecies) - 1;
    return p;
}

Project controlsAtTheirBounds()
{
    Project p = withSpectrum(2, 2);
    p.controls.points = 10000;
    p.controls.xScale = 100;
    p.controls.yMargin = 200;
    p.observed.overlay = Overlay{2, -20, 10000, -100};
    p.model.lineShape = LineShapeSettings{LineShape::Voigt, 0.01, {999, -1000, 1000}};
    return p;
}

struct Extreme {
    const char* name;
    Project project;
};

class ProjectExtremes : public ::testing::TestWithParam<Extreme> {};

// A minimal project with the observed object's members given as JSON.
std::string projectWithObserved(const std::string& members)
{
    return R"({"format": "velmora-project", "version": 1, "table": {"rows": [["","","","","",""]]},
               "observed": {)" +
           members + "}}";
}

// `count` points of the given text, separated by commas.
std::string repeatedPoints(std::size_t count, const std::string& point)
{
    std::string list = "[";
    list.reserve(count * (point.size() + 1) + 2);
    for (std::size_t k = 0; k < count; ++k)
        list += (k ? "," : "") + point;
    return list + "]";
}

}  // namespace

TEST_P(ProjectExtremes, everythingTheProgramSavesReadsBack)
{
    const Project& p = GetParam().project;
    const std::string text = writeProject(p);
    EXPECT_LE(text.size(), kMaxTableBytes);
    const ProjectRead read = readProject(text);
    ASSERT_TRUE(read.project) << read.error;
    EXPECT_TRUE(*read.project == p);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProjectExtremes,
                         ::testing::Values(Extreme{"mostPointsCentreAtTheLast",
                                                   withSpectrum(kMaxObservedPoints, kMaxObservedPoints)},
                                           Extreme{"morePointsThanTheOldCentreLimit", withSpectrum(20001, 20001)},
                                           Extreme{"onePoint", withSpectrum(1, 1)},
                                           Extreme{"noPointsCentreAtTheLargestIndex",
                                                   [] {
                                                       Project p;
                                                       p.observed.overlay.obsCenter = kMaxObservedPoints;
                                                       return p;
                                                   }()},
                                           Extreme{"largestTables", largestTables()},
                                           Extreme{"controlsAtTheirBounds", controlsAtTheirBounds()}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProjectLimits, aSmallSpectrumKeepsOneValuePerLine)
{
    // The layout of every project so far; only a file that would pass the size limit changes.
    const std::string text = writeProject(withSpectrum(3, 2));
    EXPECT_NE(text.find("\"points\": [\n            [\n                3312.123456789012,\n"), std::string::npos);
}

TEST(ProjectLimits, observedPointsTheImportCannotLeaveAreRefused)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"("points": [[1, 100.000001]])", "observed.points[0] has an intensity outside -100 to 100"},
        {R"("points": [[1, 0], [2, -101]])", "observed.points[1] has an intensity outside -100 to 100"},
        {R"("points": [[2, 0], [1, 0]])", "observed.points run downwards: the last field is below the first"},
        {R"("points": [[1, 0], [2, 0]], "center": 3)", "observed.center is outside 1 to 2"},
        {R"("points": [[1, 0], [2, 0]], "center": 0)", "observed.center is outside 1 to 2"},
        {R"("center": 1000001)", "observed.center is outside 1 to 1000000"},
        {R"("points": )" + repeatedPoints(kMaxObservedPoints + 1u, "[0,0]"),
         "observed.points holds more than 1000000 points"},
    };
    for (const auto& [members, message] : cases) {
        const ProjectRead read = readProject(projectWithObserved(members));
        EXPECT_FALSE(read.project) << members.substr(0, 80);
        EXPECT_EQ(read.error, message) << members.substr(0, 80);
    }
}

TEST(ProjectLimits, whatTheImportLeavesIsTaken)
{
    // Rounding of the normalisation, a sweep of no width, points out of order between the ends
    // (the import orders a file by its first and last field only).
    for (const std::string members :
         {R"("points": [[1, -100.00000000000001], [2, 100.00000000000001]])", R"("points": [[5, 0], [5, 1]])",
          R"("points": [[1, 0], [9, 1], [3, 2]], "center": 3)"}) {
        const ProjectRead read = readProject(projectWithObserved(members));
        EXPECT_TRUE(read.project) << members << ": " << read.error;
    }
}

TEST(ProjectLimits, aFileBeyondTheSizeLimitIsRefusedUnread)
{
    std::string text = writeProject(Project{});
    text.resize(kMaxTableBytes, ' ');
    EXPECT_TRUE(readProject(text).project) << "a file of exactly the limit is read";
    text += ' ';
    const ProjectRead read = readProject(text);
    EXPECT_FALSE(read.project);
    EXPECT_EQ(read.error, "The file is larger than 64 MiB, far more than a project takes.");
}

TEST(ProjectLimits, textsOfTheFileAreQuotedShortAndWithoutControlCharacters)
{
    // Escape sequences that would clear the terminal and set its title, then 30 MB of text.
    const std::string flood = R"(\u001b[2J\u001b]0;owned\u0007)" + std::string(30'000'000, 'x');
    std::string text = writeProject(Project{});
    const std::string format = "\"velmora-project\"";
    text.replace(text.find(format), format.size(), "\"" + flood + "\"");
    const ProjectRead read = readProject(text);
    ASSERT_FALSE(read.project);
    EXPECT_LT(read.error.size(), 120u);
    EXPECT_TRUE(std::none_of(read.error.begin(), read.error.end(), [](char c) { return c >= 0 && c < 32; }))
        << read.error;
    EXPECT_EQ(read.error.rfind("format is '?[2J?]0;owned?xxx", 0), 0u) << read.error;
}
