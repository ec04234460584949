/*
 * Checks how a group of equal spins resolves into total spins F, each with the number of times it
 * occurs. Spins and F are passed doubled, so half-integer values stay whole numbers. Small groups
 * are compared with a literal table, a large one with closed-form counts, and many sizes with the
 * total number of nuclear states. The last test pins which arguments are refused.
 */
#include "engine/manifolds.h"

#include <gtest/gtest.h>

#include <map>

using namespace velmora;

namespace {

using TwiceFTimes = std::map<int, unsigned long long>;

TwiceFTimes asMap(const std::vector<Manifold>& ms)
{
    // The map sorts by twice F and would hide both the order and any repeated F, so the order is
    // checked on the vector itself.
    TwiceFTimes out;
    for (const Manifold& m : ms)
        out[m.twiceF] = static_cast<unsigned long long>(m.times);
    return out;
}

struct ManifoldCase {
    int spin2;
    int count;
    TwiceFTimes expected;
};

class Manifolds : public ::testing::TestWithParam<ManifoldCase> {};

TEST_P(Manifolds, resolveIntoTheKnownTotalSpins)
{
    const auto ms = manifolds(GetParam().spin2, GetParam().count);
    ASSERT_TRUE(ms);
    EXPECT_EQ(asMap(*ms), GetParam().expected);
    for (std::size_t i = 1; i < ms->size(); ++i)
        EXPECT_GT((*ms)[i - 1].twiceF, (*ms)[i].twiceF) << "largest F first";
}

// The entries can be checked by counting states: three spins 1/2 give F = 3/2 once and F = 1/2
// twice, 4 + 2 * 2 = 8 = 2^3. No spins, or spins of zero, leave the single level F = 0.
INSTANTIATE_TEST_SUITE_P(Table, Manifolds,
                         ::testing::Values(ManifoldCase{1, 1, {{1, 1}}}, ManifoldCase{1, 2, {{2, 1}, {0, 1}}},
                                           ManifoldCase{1, 3, {{3, 1}, {1, 2}}},
                                           ManifoldCase{1, 4, {{4, 1}, {2, 3}, {0, 2}}},
                                           ManifoldCase{1, 6, {{6, 1}, {4, 5}, {2, 9}, {0, 5}}},
                                           ManifoldCase{2, 2, {{4, 1}, {2, 1}, {0, 1}}},
                                           ManifoldCase{2, 3, {{6, 1}, {4, 2}, {2, 3}, {0, 1}}},
                                           ManifoldCase{3, 2, {{6, 1}, {4, 1}, {2, 1}, {0, 1}}},
                                           ManifoldCase{3, 3, {{9, 1}, {7, 2}, {5, 3}, {3, 4}, {1, 2}}},
                                           ManifoldCase{5, 1, {{5, 1}}}, ManifoldCase{1, 0, {{0, 1}}},
                                           ManifoldCase{0, 5, {{0, 1}}}));

TEST(Manifolds, thirtySpinsHalfHaveTheBallotNumbers)
{
    // F = 15 once, F = 14 n - 1 times, F = 0 C(30,15) - C(30,16) times.
    const auto ms = manifolds(1, 30);
    ASSERT_TRUE(ms);
    const TwiceFTimes m = asMap(*ms);
    // The keys are twice F, so 30, 28 and 0 stand for F = 15, 14 and 0.
    EXPECT_EQ(m.at(30), 1u);
    EXPECT_EQ(m.at(28), 29u);
    EXPECT_EQ(m.at(0), 155117520u - 145422675u);
}

TEST(Manifolds, everyNuclearStateBelongsToOneManifoldLevel)
{
    // sum of times * (2F + 1) = (2I + 1)^n, up to the largest spin and count the table holds.
    for (const int spin2 : {1, 2, 3, 5, 7, 9, 14, 18})
        for (const int count : {1, 2, 7, 16, 30}) {
            const auto ms = manifolds(spin2, count);
            ASSERT_TRUE(ms) << spin2 << " " << count;
            // At spin2 = 18 and count 30 the sum reaches 19^30, about 2.3e38, far beyond 64 bits,
            // so it is kept in ManifoldCount.
            ManifoldCount states = 0;
            for (const Manifold& m : *ms)
                states += m.times * static_cast<ManifoldCount>(m.twiceF + 1);
            EXPECT_TRUE(states == *nuclearStates(spin2, count)) << spin2 << " " << count;
        }
}

TEST(Manifolds, refusedBeyondWhatCanBeCounted)
{
    // The largest accepted count for spin2 = 18 sits next to the first refused one, so a shifted
    // limit shows on either side.
    EXPECT_TRUE(manifolds(18, 30));
    EXPECT_FALSE(manifolds(18, 31));
    EXPECT_FALSE(manifolds(-1, 1));
    EXPECT_FALSE(manifolds(1, -1));
}

}  // namespace
