#include "document/specieslist.h"

#include "tests/support/tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velmora;
using velmora::testing::makeTable;
using velmora::testing::proton;

namespace {

std::vector<std::string> names(const SpeciesState& s)
{
    std::vector<std::string> out;
    for (const Species& species : s.species)
        out.push_back(species.name);
    return out;
}

SpeciesState twoSpecies()
{
    SpeciesState s;
    s.species.front().name = "Species 1";
    s.species.front().table = makeTable({proton("10")});
    Species second{"Nitroxide", makeTable({{"14N (I=1)", "2", "1", "15.3", "99.6"}}), "50", "1.5", "2.006", "0.4"};
    s.species.push_back(second);
    return s;
}

}  // namespace

TEST(SpeciesList, startsWithOneSpeciesAtTheDefaults)
{
    const SpeciesState s;
    ASSERT_EQ(s.species.size(), 1u);
    EXPECT_EQ(s.species[0].weight, "100");
    EXPECT_EQ(s.species[0].shift, "0");
    EXPECT_EQ(s.species[0].g, "2.0023");
    EXPECT_EQ(s.species[0].sigma, "");
    EXPECT_EQ(s.species[0].name, "");
    EXPECT_TRUE(classicSpecies(s));
    EXPECT_EQ(gridSpeciesText(s), "");
}

TEST(SpeciesList, addDuplicateAndRemoveKeepNamesAndTheCurrentOne)
{
    SpeciesState s = twoSpecies();
    s.current = 0;
    ASSERT_FALSE(addSpecies(s));
    EXPECT_EQ(names(s), (std::vector<std::string>{"Species 1", "Nitroxide", "Species 3"}));
    EXPECT_EQ(s.current, 2u);
    EXPECT_EQ(s.species[2].table.rowCount(), CouplingTable{}.rowCount());
    EXPECT_EQ(s.species[2].weight, "100");

    s.current = 1;
    ASSERT_FALSE(duplicateSpecies(s));
    EXPECT_EQ(names(s), (std::vector<std::string>{"Species 1", "Nitroxide", "Nitroxide copy", "Species 3"}));
    EXPECT_EQ(s.current, 2u);
    EXPECT_EQ(s.species[2].table.row(1), s.species[1].table.row(1));
    EXPECT_EQ(s.species[2].weight, "50");
    EXPECT_EQ(s.species[2].sigma, "0.4");

    ASSERT_FALSE(removeSpecies(s));
    EXPECT_EQ(names(s), (std::vector<std::string>{"Species 1", "Nitroxide", "Species 3"}));
    EXPECT_EQ(s.current, 2u);
    ASSERT_FALSE(removeSpecies(s));  // the last one: the new last becomes current
    EXPECT_EQ(s.current, 1u);
    ASSERT_FALSE(removeSpecies(s));
    EXPECT_EQ(removeSpecies(s), std::optional<std::string>("The only species cannot be removed."));
    EXPECT_EQ(names(s), std::vector<std::string>{"Species 1"});
    // A freed name is given again.
    ASSERT_FALSE(addSpecies(s));
    EXPECT_EQ(s.species.back().name, "Species 2");
}

TEST(SpeciesList, noMoreThanTheLimit)
{
    SpeciesState s;
    while (s.species.size() < kMaxSpecies)
        ASSERT_FALSE(addSpecies(s));
    const std::string limit = "At most " + std::to_string(kMaxSpecies) + " species can be held.";
    EXPECT_EQ(addSpecies(s), limit);
    EXPECT_EQ(duplicateSpecies(s), limit);
    EXPECT_EQ(s.species.size(), kMaxSpecies);
}

TEST(SpeciesList, classicOnlyWhileNothingNewIsUsed)
{
    struct Case {
        const char* what;
        void (*change)(SpeciesState&);
        bool classic;
    };
    const std::vector<Case> cases = {
        {"defaults", [](SpeciesState&) {}, true},
        {"another weight alone", [](SpeciesState& s) { s.species[0].weight = "20"; }, true},
        {"shift written 0.0", [](SpeciesState& s) { s.species[0].shift = "0.0"; }, true},
        {"a shift", [](SpeciesState& s) { s.species[0].shift = "0.5"; }, false},
        {"a shift that is no number", [](SpeciesState& s) { s.species[0].shift = "x"; }, false},
        {"an own sigma", [](SpeciesState& s) { s.species[0].sigma = "0.3"; }, false},
        {"a frequency", [](SpeciesState& s) { s.frequency = "9.5"; }, false},
        {"a blank frequency", [](SpeciesState& s) { s.frequency = "  "; }, true},
        {"exact positions", [](SpeciesState& s) { s.positions = LinePositions::Exact; }, false},
        {"two species", [](SpeciesState& s) { s.species.push_back(s.species[0]); }, false},
    };
    for (const Case& c : cases) {
        SpeciesState s;
        c.change(s);
        EXPECT_EQ(classicSpecies(s), c.classic) << c.what;
    }
}

TEST(SpeciesList, exactPositionsNeedAFrequency)
{
    EXPECT_EQ(positionsError(LinePositions::Exact, ""), std::optional<std::string>(kExactNeedsFrequencyMessage));
    EXPECT_EQ(positionsError(LinePositions::Exact, " \t"), std::optional<std::string>(kExactNeedsFrequencyMessage));
    EXPECT_EQ(positionsError(LinePositions::Exact, "9.5"), std::nullopt);
    EXPECT_EQ(positionsError(LinePositions::FirstOrder, ""), std::nullopt);
}

TEST(SpeciesList, anUnnamedSpeciesIsCopiedUnderAFreeName)
{
    SpeciesState s;
    ASSERT_FALSE(duplicateSpecies(s));
    EXPECT_EQ(names(s), (std::vector<std::string>{"", "Species 2"}));
}

TEST(SpeciesList, labelNamesTheGridsSpeciesOnlyWithSeveral)
{
    SpeciesState s = twoSpecies();
    s.current = 1;
    EXPECT_EQ(gridSpeciesText(s), "Grid: species 2 of 2 (Nitroxide)");
    s.species[1].name.clear();
    EXPECT_EQ(gridSpeciesText(s), "Grid: species 2 of 2");
}

TEST(SpeciesList, sameSpeciesComparesDataNotTheChoice)
{
    const SpeciesState a = twoSpecies();
    SpeciesState b = a;
    b.current = 1;
    b.species[0].table.row_selected = 1;
    EXPECT_TRUE(sameSpecies(a, b));
    for (auto change : std::vector<void (*)(SpeciesState&)>{
             [](SpeciesState& s) { s.species[1].g = "2.0"; },
             [](SpeciesState& s) { s.species[0].table.setCell(ColCoupling, 1, "11"); },
             [](SpeciesState& s) { s.frequency = "9"; },
             [](SpeciesState& s) { s.positions = LinePositions::Exact; },
             [](SpeciesState& s) { s.species.pop_back(); },
         }) {
        SpeciesState c = a;
        change(c);
        EXPECT_FALSE(sameSpecies(a, c));
    }
}

TEST(SpeciesList, projectHoldsEveryStateButWritesNothingForTheStartUpOne)
{
    SpeciesState start;
    start.species.front().table = makeTable({proton("10")});
    Project plain;
    putSpecies(start, plain);
    EXPECT_EQ(plain.species, ProjectSpeciesSettings{});
    EXPECT_EQ(plain.table().cell(ColCoupling, 1), "10");

    SpeciesState two = twoSpecies();
    two.current = 1;
    two.frequency = "9.5";
    two.positions = LinePositions::Exact;
    Project p;
    putSpecies(two, p);
    ASSERT_EQ(p.species.list.size(), 2u);
    const SpeciesState back = speciesFromProject(p);
    EXPECT_TRUE(sameSpecies(back, two));
    EXPECT_EQ(back.current, 1u);

    const SpeciesState one = speciesFromProject(plain);
    ASSERT_EQ(one.species.size(), 1u);
    EXPECT_TRUE(classicSpecies(one));
}

TEST(SpeciesList, typedTextsMustBeNumbersWhereTheProjectWantsNumbers)
{
    EXPECT_EQ(speciesTextError("2.5", false), std::nullopt);
    EXPECT_EQ(speciesTextError("-1e-3", false), std::nullopt);
    EXPECT_EQ(speciesTextError("", true), std::nullopt);
    EXPECT_EQ(speciesTextError("  ", true), std::nullopt);
    EXPECT_EQ(speciesTextError("", false), std::optional<std::string>("'' is not a number."));
    EXPECT_EQ(speciesTextError("wide", true),
              std::optional<std::string>("'wide' is not a number (leave it blank for none)."));
    EXPECT_NE(speciesTextError("inf", false), std::nullopt);
}
