// The species, microwave frequency and line positions in a project: optional keys that come back
// as written, absent for one plain species.
#include "project/project.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velmora;

namespace {

// Builds a project in which no species setting keeps its default. The first species' table lives
// in p.rows, while its list entry carries only weight and g; later species keep their own rows in
// the list. p.rows stays the first species' table even though current is 1.
Project twoSpecies()
{
    Project p;
    p.rows = {
        TableRow{"Row", "Nucleus", "Nuclear Spin x 2", "No. of Coupled Nuclei", "Coupling Const (G)", "Abundance (%)"},
        TableRow{"1", "63Cu (I=3/2)", "3", "1", "90", "100"}};
    ProjectSpecies second;
    second.name = "65Cu";
    second.weight = "30.83";
    second.g = "2.11";
    second.sigma = "1.5";
    // Each species' rows begin with the heading row, so the second table borrows it from p.rows.
    second.rows = {p.rows[0], TableRow{"1", "65Cu (I=3/2)", "3", "1", "96.4", "100"}};
    p.species.list.front().weight = "69.17";
    p.species.list.front().g = "2.11";
    // A default project already lists one species, which is why front() works above. This makes
    // two, so current may be 1.
    p.species.list.push_back(second);
    p.species.current = 1;
    p.species.frequency = "9.43";
    p.species.positions = LinePositions::Exact;
    return p;
}

TEST(ProjectSpecies, comeBackAsWritten)
{
    const Project p = twoSpecies();
    const ProjectRead read = readProject(writeProject(p));
    ASSERT_TRUE(read.project) << read.error;
    EXPECT_EQ(*read.project, p);
    // Writing the read project again must give the same text, which also covers differences that
    // operator== might not compare.
    EXPECT_EQ(writeProject(*read.project), writeProject(p));
}

TEST(ProjectSpecies, onePlainSpeciesWritesNoSpeciesKey)
{
    const std::string text = writeProject(Project{});
    EXPECT_EQ(text.find("\"species\""), std::string::npos);
    EXPECT_EQ(text.find("frequency"), std::string::npos);
    // An old project (no key) reads as one species, no frequency, first order.
    const ProjectRead read = readProject(text);
    ASSERT_TRUE(read.project);
    EXPECT_EQ(read.project->species, ProjectSpeciesSettings{});
    EXPECT_EQ(read.project->allSpecies().size(), 1u);
}

TEST(ProjectSpecies, convertToSpeciesAndBack)
{
    const Project p = twoSpecies();
    const std::vector<Species> all = p.allSpecies();
    ASSERT_EQ(all.size(), 2u);
    // cell takes the column first; row 1 is the first row below the heading.
    EXPECT_EQ(all[0].table.cell(ColNucleus, 1), "63Cu (I=3/2)");
    EXPECT_EQ(all[1].table.cell(ColCoupling, 1), "96.4");
    EXPECT_EQ(all[1].weight, "30.83");
    EXPECT_EQ(all[1].sigma, "1.5");
    EXPECT_EQ(all[1].name, "65Cu");

    // The species vector carries tables, weights, g and widths, but not current, frequency or
    // positions. Those are set by hand, and setSpecies must leave them alone for the last
    // comparison to hold.
    Project back;
    back.species.current = 1;
    back.species.frequency = "9.43";
    back.species.positions = LinePositions::Exact;
    back.setSpecies(all);
    EXPECT_EQ(back.rows, p.rows);
    EXPECT_EQ(back.species, p.species);
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct DamagedCase {
    const char* name;
    std::string species;  // the value of the "species" key
    std::string error;
};

class DamagedSpecies : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedSpecies, isRefusedNamingTheField)
{
    std::string text = writeProject(Project{});
    // The last brace closes the outermost object, so the key lands at top level: {...} becomes
    // {..., "species": {"current": 1}}. The leading comma needs at least one key before it.
    text.insert(text.rfind('}'), ",\"species\": " + GetParam().species);
    const ProjectRead read = readProject(text);
    EXPECT_FALSE(read.project);
    EXPECT_EQ(read.error, GetParam().error);
}

// An empty first entry is accepted, so list errors point at index 1. Six empty texts pass the row
// check, letting the widthVariation cases reach their own error. Without a list there is one
// species, hence the range 0 to 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedSpecies,
    ::testing::Values(
        DamagedCase{"frequencyNotANumber", R"({"frequency": "fast"})", "species.frequency is not a number"},
        DamagedCase{"unknownPositions", R"({"positions": "second order"})",
                    "species.positions is neither \"first order\" nor \"exact\""},
        DamagedCase{"emptyList", R"({"list": []})", "species.list holds not 1 to 64 species"},
        DamagedCase{"weightNotANumber", R"({"list": [{"weight": "heavy"}]})", "species.list[0].weight is not a number"},
        DamagedCase{"secondWithoutRows", R"({"list": [{}, {}]})",
                    "species.list[1].rows is not a list of rows, heading row first"},
        DamagedCase{"shortRow", R"({"list": [{}, {"rows": [["Row"]]}]})",
                    "species.list[1].rows[0] is not a list of 6 texts"},
        DamagedCase{"currentBeyondTheList", R"({"current": 1})", "species.current is outside 0 to 0"},
        DamagedCase{"ownWidthVariationNotAnObject",
                    R"({"list": [{}, {"rows": [["","","","","",""]], "widthVariation": 1}]})",
                    "species.list[1].widthVariation is not an object"},
        DamagedCase{"ownWidthRowOutOfRange",
                    R"({"list": [{}, {"rows": [["","","","","",""]], "widthVariation": {"row": 1000}}]})",
                    "species.list[1].widthVariation.row is outside 0 to 999"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
