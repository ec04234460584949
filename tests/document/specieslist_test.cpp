/*
 * Checks the editing operations behind the species panel: adding, copying, removing and splitting
 * species in a CalcRequest, and turning typed texts into its values. They change the request in
 * place and return an optional message, empty on success, so ASSERT_FALSE on a call means that it
 * worked. Adding, copying and removing also move the caller's index of the current species. Within
 * a test the order of calls matters, because each works on what the last one left.
 */
#include "document/specieslist.h"

#include "tests/support/tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velmora;
using velmora::testing::makeTable;
using velmora::testing::proton;

namespace {

std::vector<std::string> names(const CalcRequest& r)
{
    std::vector<std::string> out;
    for (const SpeciesRequest& species : r.species)
        out.push_back(species.name);
    return out;
}

// The first species keeps the defaults apart from name and table, while the second also sets
// weight, shift, g, sigma and width variation, so a copy that drops one of them is noticed.
CalcRequest twoSpecies()
{
    CalcRequest r;
    r.species.front().name = "Species 1";
    r.species.front().table = makeTable({proton("10")});
    SpeciesRequest second;
    second.name = "Nitroxide";
    second.table = makeTable({{"14N (I=1)", "2", "1", "15.3", "99.6"}});
    second.weight = 50;
    second.shift = 1.5;
    second.g = 2.006;
    second.sigma = 0.4;
    second.widthVariation = {1, 0.1, 0.02};
    r.species.push_back(second);
    return r;
}

}  // namespace

TEST(SpeciesList, addDuplicateAndRemoveKeepNamesAndTheCurrentOne)
{
    CalcRequest r = twoSpecies();
    std::size_t current = 0;
    ASSERT_FALSE(addSpecies(r, current));
    EXPECT_EQ(names(r), (std::vector<std::string>{"Species 1", "Nitroxide", "Species 3"}));
    EXPECT_EQ(current, 2u);
    // Nothing is carried over from the species that was current: the table is as long as a fresh
    // one, the weight is the default and there is no width variation.
    EXPECT_EQ(r.species[2].table.rowCount(), CouplingTable{}.rowCount());
    EXPECT_EQ(r.species[2].weight, kDefaultWeight);
    EXPECT_EQ(r.species[2].widthVariation, WidthVariation{});

    current = 1;
    // The copy goes directly behind its source, at index 2, which pushes Species 3 to index 3.
    ASSERT_FALSE(duplicateSpecies(r, current));
    EXPECT_EQ(names(r), (std::vector<std::string>{"Species 1", "Nitroxide", "Nitroxide copy", "Species 3"}));
    EXPECT_EQ(current, 2u);
    // The copy is the species with its own table, width and width variation.
    SpeciesRequest copy = r.species[2];
    copy.name = "Nitroxide";
    EXPECT_EQ(copy, r.species[1]);

    // Index 2 holds the copy. Removing it moves Species 3 into its place, so the index stays at 2
    // although it now means another species.
    ASSERT_FALSE(removeSpecies(r, current));
    EXPECT_EQ(names(r), (std::vector<std::string>{"Species 1", "Nitroxide", "Species 3"}));
    EXPECT_EQ(current, 2u);
    ASSERT_FALSE(removeSpecies(r, current));  // the last one: the new last becomes current
    EXPECT_EQ(current, 1u);
    ASSERT_FALSE(removeSpecies(r, current));
    EXPECT_EQ(removeSpecies(r, current), std::optional<std::string>("The only species cannot be removed."));
    EXPECT_EQ(names(r), std::vector<std::string>{"Species 1"});
    // A freed name is given again.
    ASSERT_FALSE(addSpecies(r, current));
    EXPECT_EQ(r.species.back().name, "Species 2");
}

TEST(SpeciesList, noMoreThanTheLimit)
{
    CalcRequest r;
    std::size_t current = 0;
    // A request starts with one species, so this adds kMaxSpecies - 1 of them.
    while (r.species.size() < kMaxSpecies)
        ASSERT_FALSE(addSpecies(r, current));
    const std::string limit = "At most " + std::to_string(kMaxSpecies) + " species can be held.";
    EXPECT_EQ(addSpecies(r, current), limit);
    EXPECT_EQ(duplicateSpecies(r, current), limit);
    EXPECT_EQ(r.species.size(), kMaxSpecies);
}

TEST(SpeciesList, anUnnamedSpeciesIsCopiedUnderAFreeName)
{
    CalcRequest r;
    std::size_t current = 0;
    // There is no name to put "copy" behind, so the copy gets the next free numbered name while
    // the source stays unnamed.
    ASSERT_FALSE(duplicateSpecies(r, current));
    EXPECT_EQ(names(r), (std::vector<std::string>{"", "Species 2"}));
}

TEST(SpeciesList, labelNamesTheGridsSpeciesOnlyWithSeveral)
{
    CalcRequest r = twoSpecies();
    EXPECT_EQ(gridSpeciesText(r, 1), "Grid: species 2 of 2 (Nitroxide)");
    // Without a name the brackets go too, and with just one species the label is empty.
    r.species[1].name.clear();
    EXPECT_EQ(gridSpeciesText(r, 1), "Grid: species 2 of 2");
    EXPECT_EQ(gridSpeciesText(CalcRequest{}, 0), "");
}

// What the panel shows of each species, and what a typed text makes of it.
TEST(SpeciesList, panelTextsShowTheValuesAndThePlaceFollowsTheFrequency)
{
    CalcRequest r = twoSpecies();
    // The four texts are name, weight, place and own sigma; the last is blank when the species has
    // none.
    EXPECT_EQ(speciesTexts(r, 0), (std::array<std::string, 4>{"Species 1", "100", "0", ""}));
    EXPECT_EQ(speciesTexts(r, 1), (std::array<std::string, 4>{"Nitroxide", "50", "1.5", "0.4"}));
    EXPECT_EQ(frequencyText(r), "");
    // Setting a frequency changes what the third text shows: the shift 1.5 gives way to g, 2.006.
    ASSERT_FALSE(setFrequencyText(r, "9.5"));
    EXPECT_EQ(frequencyText(r), "9.5");
    EXPECT_EQ(speciesTexts(r, 1)[2], "2.006");
}

struct TypedCase {
    const char* name;
    SpeciesField field;
    const char* text;
    std::optional<std::string> refusal;
    // Called only when no refusal is expected, so the refused cases may pass a null pointer.
    void (*check)(const SpeciesRequest&);
};

class SpeciesTextTyped : public ::testing::TestWithParam<TypedCase> {};

TEST_P(SpeciesTextTyped, changesTheValueOrRefusesAndLeavesAll)
{
    const TypedCase& c = GetParam();
    const CalcRequest before = twoSpecies();
    CalcRequest r = before;
    EXPECT_EQ(setSpeciesText(r, 1, c.field, c.text), c.refusal);
    if (c.refusal) {
        EXPECT_EQ(r, before);
    } else {
        c.check(r.species[1]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpeciesTextTyped,
    ::testing::Values(TypedCase{"name", SpeciesField::Name, "TEMPO", std::nullopt,
                                [](const SpeciesRequest& s) { EXPECT_EQ(s.name, "TEMPO"); }},
                      TypedCase{"weight", SpeciesField::Weight, "25", std::nullopt,
                                [](const SpeciesRequest& s) { EXPECT_EQ(s.weight, 25); }},
                      TypedCase{"shift without a frequency", SpeciesField::Place, "-3.5", std::nullopt,
                                [](const SpeciesRequest& s) {
                                    EXPECT_EQ(s.shift, -3.5);
                                    // Without a frequency the place is a shift, so the g set
                                    // earlier must survive.
                                    EXPECT_EQ(s.g, 2.006);
                                }},
                      TypedCase{"blank sigma is none", SpeciesField::Sigma, " ", std::nullopt,
                                [](const SpeciesRequest& s) { EXPECT_FALSE(s.sigma); }},
                      TypedCase{"own sigma", SpeciesField::Sigma, "0.8", std::nullopt,
                                [](const SpeciesRequest& s) { EXPECT_EQ(s.sigma, std::optional<double>(0.8)); }},
                      TypedCase{"weight not a number", SpeciesField::Weight, "heavy",
                                std::string("'heavy' is not a number."), nullptr},
                      TypedCase{"blank weight", SpeciesField::Weight, "", std::string("'' is not a number."), nullptr},
                      TypedCase{"sigma not a number", SpeciesField::Sigma, "wide",
                                std::string("'wide' is not a number (leave it blank for none)."), nullptr}),
    [](const ::testing::TestParamInfo<TypedCase>& info) {
        // GoogleTest does not accept spaces in a test name, so "own sigma" becomes "own_sigma".
        // Two case names that differ only in such characters would clash.
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(SpeciesList, exactPositionsNeedAFrequencyAndGoWithIt)
{
    CalcRequest r;
    EXPECT_EQ(setPositions(r, LinePositions::Exact), std::optional<std::string>(kExactNeedsFrequencyMessage));
    EXPECT_EQ(r.positions, LinePositions::FirstOrder);
    ASSERT_FALSE(setFrequencyText(r, "9.5"));
    ASSERT_FALSE(setPositions(r, LinePositions::Exact));
    EXPECT_EQ(r.positions, LinePositions::Exact);
    // A blank frequency turns the field axis relative again, and exact positions off.
    ASSERT_FALSE(setFrequencyText(r, " \t"));
    EXPECT_FALSE(r.frequency);
    EXPECT_EQ(r.positions, LinePositions::FirstOrder);
    EXPECT_NE(setFrequencyText(r, "fast"), std::nullopt);
}

TEST(SpeciesList, naturalMixtureSplitsOnlyTheCurrentSpeciesAndKeepsItsSettings)
{
    CalcRequest r = twoSpecies();
    r.species.front().table = makeTable({{"63Cu (I=3/2)", "3", "1", "80", "69.2"}});
    r.species.front().widthVariation = {1, 0.5, 0};
    const SpeciesRequest second = r.species[1];
    // The species index counts from 0, the table row from 1.
    ASSERT_FALSE(naturalIsotopeMixture(r, 0, 1));
    ASSERT_EQ(r.species.size(), 3u);  // 63Cu and 65Cu, then the nitroxide as it was
    EXPECT_EQ(r.species[2], second);
    // The isotopes share the weight of the species they came from. That one had the default, so
    // the two parts must add up to it.
    double weights = 0;
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(r.species[i].widthVariation, (WidthVariation{1, 0.5, 0}));
        weights += r.species[i].weight;
    }
    EXPECT_NEAR(weights, kDefaultWeight, 1e-3);
    EXPECT_NE(naturalIsotopeMixture(r, 2, 5), std::nullopt);  // no such row
}

TEST(SpeciesList, typedTextsMustBeNumbersWhereTheProjectWantsNumbers)
{
    // The flag tells whether a blank text is allowed. Spaces count as blank, and with the flag set
    // the refusal mentions leaving the box blank.
    EXPECT_EQ(speciesTextError("2.5", false), std::nullopt);
    EXPECT_EQ(speciesTextError("-1e-3", false), std::nullopt);
    EXPECT_EQ(speciesTextError("", true), std::nullopt);
    EXPECT_EQ(speciesTextError("  ", true), std::nullopt);
    EXPECT_EQ(speciesTextError("", false), std::optional<std::string>("'' is not a number."));
    EXPECT_EQ(speciesTextError("wide", true),
              std::optional<std::string>("'wide' is not a number (leave it blank for none)."));
    // Common number parsers accept this text, but the value is not finite, so it must be refused
    // as well.
    EXPECT_NE(speciesTextError("inf", false), std::nullopt);
}
