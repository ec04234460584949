/*
 * Checks how several species are joined into one calculation. Their settings are read from text
 * into weights, shifts and widths; their stick lines are then shifted, scaled by each weight's
 * share of the total and gathered into groups by line width; and a common field range is found
 * that covers them all. Expected values are worked by hand, summed line by line or taken from the
 * lattice sticks of a single species.
 */
#include "engine/species.h"

#include "engine/calculation.h"
#include "engine/exactsticks.h"
#include "engine/resonance.h"
#include "tests/support/tables.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace velmora;
using velmora::testing::makeTable;
using velmora::testing::nitrogen;
using velmora::testing::proton;

namespace {

// Settings are passed as text because reading and refusing them is part of what is tested. The own
// line width is not set here; a test that needs one assigns it afterwards.
Species speciesOf(CouplingTable table, std::string weight = "100", std::string shift = "0", std::string g = "2.0023")
{
    Species s;
    s.table = std::move(table);
    s.weight = std::move(weight);
    s.shift = std::move(shift);
    s.g = std::move(g);
    return s;
}

TEST(Species, withoutFrequencyTheShiftsAreTheSpeciesOwn)
{
    // A frequency of blanks counts as none given, so the typed shifts are used as they stand and
    // no centre field is set.
    const SpeciesSetup setup = readSpecies(
        {speciesOf(makeTable({proton()}), "100", "0"), speciesOf(makeTable({proton()}), "50", "-3.5")}, "  ");
    ASSERT_FALSE(setup.error);
    EXPECT_FALSE(setup.frequencyGHz);
    ASSERT_EQ(setup.species.size(), 2u);
    EXPECT_EQ(setup.species[1].weight, 50);
    EXPECT_EQ(setup.species[1].shift, -3.5L);
    EXPECT_FALSE(setup.species[1].b0);
}

TEST(Species, withAFrequencyTheShiftIsTheDistanceOfTheCentreFields)
{
    // Both species carry a typed shift of 7 that must be ignored once a frequency is given: the
    // first becomes the reference at 0 and the second gets the difference of the centre fields.
    const SpeciesSetup setup = readSpecies({speciesOf(makeTable({proton()}), "100", "7", "2.0023"),
                                            speciesOf(makeTable({proton()}), "100", "7", "2.0101")},
                                           "9.5");
    ASSERT_FALSE(setup.error);
    ASSERT_TRUE(setup.frequencyGHz);
    EXPECT_EQ(setup.species[0].shift, 0);
    // The texts read as doubles, the centre fields in long double.
    const long double expected = centreField(2.0101, 9.5) - centreField(2.0023, 9.5);
    // Exact equality depends on the plain double literals above: with the suffix L, 2.0101 would
    // be a slightly different number and the comparison could fail.
    EXPECT_EQ(setup.species[1].shift, expected);
    EXPECT_NEAR(static_cast<double>(expected), -13.154, 1e-3);  // a larger g resonates lower
}

TEST(Species, settingsThatCannotBeUsedAreRefused)
{
    struct Case {
        std::string weight, g, sigma, frequency;
        const char* part;
    };
    // Each row has one unusable setting and is matched by a fragment of its message. The zero
    // g-value needs the frequency beside it, since g is not used without one.
    const Case cases[] = {
        {"-1", "2", "", "", "'-1' is not a valid weight"},
        {"abc", "2", "", "", "'abc' is not a valid weight"},
        {"0", "2", "", "", "add up to 0"},
        {"100", "0", "", "9.5", "'0' is not a valid g-value"},
        {"100", "2", "0", "", "'0' is not a valid line width"},
        {"100", "2", "", "ghz", "'ghz' is not a valid microwave frequency"},
        {"100", "2", "", "-9", "'-9' is not a valid microwave frequency"},
    };
    for (const Case& c : cases) {
        Species s = speciesOf(makeTable({proton()}), c.weight, "0", c.g);
        s.sigma = c.sigma;
        const SpeciesSetup setup = readSpecies({s}, c.frequency);
        ASSERT_TRUE(setup.error) << c.part;
        EXPECT_NE(setup.error->find(c.part), std::string::npos) << *setup.error;
    }
    // Both ends of the allowed count: no species at all, and one more than the maximum.
    EXPECT_TRUE(readSpecies({}, "").error);
    EXPECT_TRUE(readSpecies(std::vector<Species>(kMaxSpecies + 1, speciesOf(makeTable({proton()}))), "").error);
}

// The sum that the combination must equal, built line by line here.
std::vector<StickLine> summedByHand(const std::vector<SpeciesSticks>& species)
{
    // The total has to be known before the first line is scaled, because each share is a weight
    // divided by it.
    long double weights = 0;
    for (const SpeciesSticks& s : species)
        weights += s.weight;
    std::vector<StickLine> all;
    for (const SpeciesSticks& s : species)
        for (const StickLine& l : s.lines)
            all.push_back(
                {static_cast<double>(l.field + s.shift), static_cast<double>(l.intensity * (s.weight / weights))});
    // Shifted lines of different species interleave, so the list must be sorted before it can be
    // compared index by index.
    std::stable_sort(all.begin(), all.end(), [](const StickLine& x, const StickLine& y) { return x.field < y.field; });
    return all;
}

TEST(Species, sticksAreWeightedAndShiftedSpeciesBySpecies)
{
    const std::vector<SpeciesSticks> species = {
        {exactStickList(makeTable({nitrogen("15")}), 2.0023L, 9.5L).lines, 100, 0, {}},
        {exactStickList(makeTable({proton("7.3", "2")}), 2.0023L, 9.5L).lines, 30, 2.25, {}},
        {exactStickList(makeTable({proton("22")}), 2.0023L, 9.5L).lines, 5, -31.5, {}},
    };
    const std::vector<StickGroup> groups = combineSpecies(species);
    ASSERT_EQ(groups.size(), 1u);
    const std::vector<StickLine> expected = summedByHand(species);
    // The list made by hand does not merge lines, so equal sizes also show that no two lines of
    // these species fall on the same field. The check must stop the test, as the loop indexes both
    // lists.
    ASSERT_EQ(groups[0].lines.size(), expected.size());
    double sum = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(groups[0].lines[i].field, expected[i].field, 1e-12);
        EXPECT_NEAR(groups[0].lines[i].intensity, expected[i].intensity, 1e-15);
        sum += groups[0].lines[i].intensity;
    }
    // The shares 100/135, 30/135 and 5/135 add up to 1, so the total stays 1 when each species'
    // own intensities do.
    EXPECT_NEAR(sum, 1, 1e-14);
}

TEST(Species, linesOfEqualFieldBecomeOneLine)
{
    // Each share is 100/200. The first species gives 25 at -5 and 25 at 5; the second, shifted
    // from 0 to 5, adds 50 there, which makes 75.
    const std::vector<StickGroup> groups =
        combineSpecies({{{{-5, 50}, {5, 50}}, 100, 0, {}}, {{{0, 100}}, 100, 5, {}}});
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(groups[0].lines.size(), 2u);
    EXPECT_EQ(groups[0].lines[0].field, -5);
    EXPECT_EQ(groups[0].lines[0].intensity, 25);
    EXPECT_EQ(groups[0].lines[1].field, 5);
    EXPECT_EQ(groups[0].lines[1].intensity, 75);
}

TEST(Species, aSpeciesOfWeightZeroTakesNoPart)
{
    // The first line would lie at field 0 if it were kept with zero intensity. The other species
    // has the share 20/20, so its intensity stays 1.
    const std::vector<StickGroup> groups = combineSpecies({{{{0, 1}}, 0, 0, {}}, {{{1, 1}}, 20, 0, {}}});
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(groups[0].lines.size(), 1u);
    EXPECT_EQ(groups[0].lines[0].field, 1);
    EXPECT_EQ(groups[0].lines[0].intensity, 1);
    // With a total weight of 0 the result is empty, not a division by zero.
    EXPECT_TRUE(combineSpecies({{{{0, 1}}, 0, 0, {}}}).empty());
}

TEST(Species, oneSpeciesKeepsItsLatticeSticksUnchanged)
{
    CouplingTable table = makeTable({nitrogen("15.0"), nitrogen("3.10", "2"), proton("2.55", "4")});
    const RangePassResult range = rangePass(table, "1.5");
    const StickResult sticks = stickSpectrum(table, *range.gauss_min, *range.gauss_max);
    // Any weight divided by itself is exactly 1 and the shift is 0, so fields and intensities must
    // come back bit for bit, whatever the weight.
    for (const long double weight : {100.0L, 37.0L}) {
        const std::vector<StickGroup> groups = combineSpecies({{sticks.sticks.lines, weight, 0, {}}});
        ASSERT_EQ(groups.size(), 1u);
        ASSERT_EQ(groups[0].lines.size(), sticks.sticks.lines.size());
        for (std::size_t i = 0; i < groups[0].lines.size(); ++i) {
            EXPECT_EQ(groups[0].lines[i].field, sticks.sticks.lines[i].field);
            EXPECT_EQ(groups[0].lines[i].intensity, sticks.sticks.lines[i].intensity);
        }
    }
}

TEST(Species, speciesWithTheirOwnWidthFormGroupsOfTheirOwn)
{
    // The first and third species share the width 0.5 and are grouped although another stands
    // between them. The group without a width of its own comes first.
    const std::vector<StickGroup> groups = combineSpecies(
        {{{{0, 1}}, 100, 0, 0.5}, {{{0, 1}}, 100, 1, {}}, {{{0, 1}}, 100, 2, 0.5}, {{{0, 1}}, 100, 3, 2.0}});
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_FALSE(groups[0].sigma);
    ASSERT_EQ(groups[0].lines.size(), 1u);
    EXPECT_EQ(groups[0].lines[0].field, 1);
    EXPECT_EQ(groups[1].sigma, 0.5);
    ASSERT_EQ(groups[1].lines.size(), 2u);
    EXPECT_EQ(groups[1].lines[1].field, 2);
    EXPECT_EQ(groups[2].sigma, 2.0);
    // The share is taken over all four species, 100/400, and not within the group; otherwise this
    // lone line would have intensity 1.
    EXPECT_EQ(groups[2].lines[0].intensity, 0.25);

    // When no species uses the common width, no empty group is left for it.
    const std::vector<StickGroup> own = combineSpecies({{{{0, 1}}, 100, 0, 0.5}});
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].sigma, 0.5);
}

// A row gives the species' reaches and the half width expected, once as a number and once as the
// texts of both ends. The range stays symmetric even when a shift points to one side only.
struct RangeCase {
    std::vector<SpeciesReach> species;
    std::int64_t halfWidth;
    const char* min;
    const char* max;
};

class CombinedRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(CombinedRange, coversEverySpeciesWidenedByItsShift)
{
    const SpeciesFieldRange r = combinedFieldRange(GetParam().species);
    EXPECT_EQ(r.halfWidth, GetParam().halfWidth);
    EXPECT_EQ(r.gauss_min, GetParam().min);
    EXPECT_EQ(r.gauss_max, GetParam().max);
}

// The size of a shift is added to the half width and the sum rounded up: 5 + 13.154 = 18.154 gives
// 19. An exact reach of 228.0259 gives 230, one more than rounding up, but changes nothing where
// 340 already covers it.
INSTANTIATE_TEST_SUITE_P(
    Table, CombinedRange,
    ::testing::Values(RangeCase{{{9, 0, 0}}, 9, "-9", "9"},                       // one species: its own range
                      RangeCase{{{9, 0, 0}, {16, 0, 0}}, 16, "-16", "16"},        // the widest
                      RangeCase{{{9, 0, 0}, {5, 3.2L, 0}}, 9, "-9", "9"},         // 5 + 4 still inside
                      RangeCase{{{9, 0, 0}, {5, -13.154L, 0}}, 19, "-19", "19"},  // shifted beyond
                      RangeCase{{{9, 2, 0}}, 11, "-11", "11"},                    // one shifted species
                      RangeCase{{{226, 0, 228.0259L}}, 230, "-230", "230"},       // exact lines beyond first order
                      RangeCase{{{340, 0, 228.0259L}}, 340, "-340", "340"}));

}  // namespace
