// Where the fit's search starts, and the shares of a mixture as the solver holds them: starts
// that grow with the square of the rows at most, and shares that stay in [0, 1] adding up to 1.
#include "fit/fitsearch.h"
#include "fit/fitspace.h"

#include "tests/support/tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

using namespace velmora;
using velmora::testing::makeTable;
using velmora::testing::proton;

namespace {

// n rows of one proton each, counts as given, couplings 1, 2, 3, ... in values 0 .. n-1.
std::vector<SearchCoupling> protons(const std::vector<int>& counts)
{
    std::vector<SearchCoupling> list;
    // The row's place in the list doubles as the index of its value, so the vector of couplings
    // needs one entry per row.
    for (std::size_t i = 0; i < counts.size(); ++i)
        list.push_back({i, 0, 1, counts[i], 1.0, true});
    return list;
}

// The values all differ, so exchanging two of them gives a new vector. Equal values would hide an
// exchange.
std::vector<double> oneTwoThree(std::size_t n)
{
    std::vector<double> x;
    for (std::size_t i = 0; i < n; ++i)
        x.push_back(static_cast<double>(i + 1));
    return x;
}

struct ExchangeCase {
    const char* name;
    std::vector<int> counts;
    // Counts the unexchanged start as well, so a table with nothing to exchange expects 1.
    std::size_t starts;
    friend void PrintTo(const ExchangeCase& c, std::ostream* os) { *os << c.name; }
};

}  // namespace

class ExchangedStarts : public ::testing::TestWithParam<ExchangeCase> {};

// The limit of 1000 is far above the largest case, 46, so the size is the true number of exchanges
// and not a cut list. The start as given must come first, unchanged.
TEST_P(ExchangedStarts, tryEachPairOfRowsWithDifferentCountsOnce)
{
    const ExchangeCase& c = GetParam();
    const std::vector<std::vector<double>> starts =
        exchangedStarts(oneTwoThree(c.counts.size()), protons(c.counts), 1000);
    EXPECT_EQ(starts.size(), c.starts);
    EXPECT_EQ(starts.front(), oneTwoThree(c.counts.size()));
}

INSTANTIATE_TEST_SUITE_P(Tables, ExchangedStarts,
                         ::testing::Values(
                             // Rows of one count give the same spectrum whichever way round: nothing to exchange.
                             ExchangeCase{"twelveOneProtonRows", std::vector<int>(12, 1), 1},
                             ExchangeCase{"naphthalene", {4, 4}, 1},
                             // Anthracene's 2, 4, 4: row 1 with either row of 4.
                             ExchangeCase{"anthracene", {2, 4, 4}, 3},
                             // Every pair once: n (n - 1) / 2 + 1, not n!.
                             ExchangeCase{"tenRowsOfTenCounts", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 46}),
                         [](const ::testing::TestParamInfo<ExchangeCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(ExchangedStarts, stopAtTheMostAsked)
{
    // Ten different counts would give 46 starts, so a limit of 24 does cut the list.
    EXPECT_EQ(exchangedStarts(oneTwoThree(10), protons({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), 24).size(), 24u);
}

TEST(ExchangedStarts, neverExchangeAcrossNucleiOrSpecies)
{
    // The counts 1, 2, 3 alone would permit three exchanges. After the two changes below, rows 0
    // and 1 differ in nucleus, rows 0 and 2 in species, and rows 1 and 2 in both, so the given
    // start is left alone.
    std::vector<SearchCoupling> rows = protons({1, 2, 3});
    rows[1].spin2 = 2;    // a nitrogen
    rows[2].species = 1;  // another species' proton
    EXPECT_EQ(exchangedStarts(oneTwoThree(3), rows, 1000).size(), 1u);
}

TEST(SpreadStarts, stayWithinTheSpreadAndTheBoundsAndKeepTheBasesFirst)
{
    // Counts 2, 4, 4 give three bases: the start itself and two exchanges.
    const std::vector<std::vector<double>> bases = exchangedStarts(oneTwoThree(3), protons({2, 4, 4}), 1000);
    // The upper bound of 3.5 is chosen to cut into the spread: a base value of 3 may range from
    // 1.8 to 4.2, and the bound stops it at 3.5.
    const std::vector<double> lower(3, 0.0), upper(3, 3.5);
    const std::vector<std::vector<double>> starts = spreadStarts(bases, protons({2, 4, 4}), lower, upper, 0.4, 96, 7);
    ASSERT_EQ(starts.size(), 96u);
    for (std::size_t i = 0; i < bases.size(); ++i)
        EXPECT_EQ(starts[i], bases[i]);
    for (std::size_t i = bases.size(); i < starts.size(); ++i) {
        // Starts after the bases take them in turn: with three bases, starts 3, 4 and 5 spread
        // around bases 0, 1 and 2, and start 6 around base 0 again.
        const std::vector<double>& base = bases[(i - bases.size()) % bases.size()];
        for (std::size_t d = 0; d < 3; ++d) {
            EXPECT_GE(starts[i][d], std::max(0.6 * base[d], 0.0) - 1e-12);
            EXPECT_LE(starts[i][d], std::min(1.4 * base[d], 3.5) + 1e-12);
        }
    }
    EXPECT_EQ(spreadStarts(bases, protons({2, 4, 4}), lower, upper, 0.4, 96, 7), starts);  // one seed, one search
}

TEST(KeepTheUsersOrder, putsInterchangeableRowsBackInTheOrderTheyStarted)
{
    // Rows 0, 1 and 3 are interchangeable; row 2 has another count and keeps its 8.5.
    const std::vector<SearchCoupling> rows = protons({1, 1, 2, 1});
    // Among the interchangeable rows, row 0 starts largest, row 3 next and row 1 smallest. The
    // fitted 3.1, 2.1 and 1.1 are handed out in that order, which gives 3.1, 1.1, 8.5, 2.1.
    const std::vector<double> start = {3.0, 1.0, 9.0, 2.0};
    std::vector<double> fitted = {1.1, 2.1, 8.5, 3.1};  // the three single protons found in another order
    keepTheUsersOrder(start, rows, fitted);
    EXPECT_EQ(fitted, (std::vector<double>{3.1, 1.1, 8.5, 2.1}));
}

// ---- Shares ----

namespace {

// Builds the fit's space for one single-proton species per weight, going through the same steps of
// listing and choosing parameters by name. The names in fix count species from 1, while indices
// into the shares count from 0.
FitSpace threeSpecies(const std::vector<double>& weights, const std::vector<std::string>& fix)
{
    FitRequest request;
    // Drops what a default request may hold, so that there are exactly as many species as weights.
    request.start.species.clear();
    for (double w : weights) {
        SpeciesRequest s;
        s.table = makeTable({proton("5")});
        s.weight = w;
        request.start.species.push_back(s);
    }
    // One list of rows per species, in the species' order.
    std::vector<std::vector<ModelRow>> rows;
    for (const SpeciesRequest& s : request.start.species)
        rows.push_back(modelRows(s.table, LinePositions::FirstOrder).rows);
    const std::vector<ModelParameter> list = modelParameters(request.start);
    const FitChoice choice = chooseFitParameters(list, {}, fix);
    return FitSpace::build(request, list, choice.free, rows, ObservedSpan{3400, 3500, 0.1}, 3450);
}

}  // namespace

TEST(ShareFractions, startAsTheWeightsGiveThemAndAlwaysAddUpToOne)
{
    const FitSpace space = threeSpecies({50, 30, 20}, {});
    std::vector<double> x = space.start();
    const std::vector<double> shares = space.sharesAt(x);
    EXPECT_NEAR(shares[0], 0.5, 1e-12);
    EXPECT_NEAR(shares[1], 0.3, 1e-12);
    EXPECT_NEAR(shares[2], 0.2, 1e-12);
    // A value with a fraction index of 0 or more steers the shares; the others are left alone.
    // Each is tried inside its range and at both ends. It is not put back afterwards, so a later
    // fraction is tested with the earlier ones at 1.
    for (std::size_t b = 0; b < x.size(); ++b)
        if (space.fractionIndex(b) >= 0)
            for (double v : {0.0, 0.37, 1.0}) {
                x[b] = v;
                const std::vector<double> s = space.sharesAt(x);
                EXPECT_NEAR(s[0] + s[1] + s[2], 1.0, 1e-12);
                for (double share : s) {
                    EXPECT_GE(share, 0);
                    EXPECT_LE(share, 1);
                }
            }
}

TEST(ShareFractions, heldOnesKeepTheirShareAndTheSlopesAreTheSharesSlopes)
{
    // Species 2 is index 1. Its 0.3 is held, and the other two divide the remaining 0.7 between
    // them.
    const FitSpace space = threeSpecies({50, 30, 20}, {"2:weight"});
    ASSERT_EQ(space.freeShareSpecies(), (std::vector<int>{0, 2}));
    std::vector<double> x = space.start();
    // The rows of the slopes follow freeShareSpecies, not the species: row 1 belongs to species
    // index 2, which is why it is compared with su[2] below.
    const std::vector<std::vector<double>> slopes = space.shareSlopes(x);
    for (std::size_t b = 0; b < x.size(); ++b) {
        const int j = space.fractionIndex(b);
        if (j < 0)
            continue;
        // Central differences: the error of the step falls with its square, and at 1e-6 the
        // rounding error is also far below the tolerance.
        std::vector<double> up = x, down = x;
        up[b] += 1e-6;
        down[b] -= 1e-6;
        const std::vector<double> su = space.sharesAt(up), sd = space.sharesAt(down);
        EXPECT_NEAR(su[1], 0.3, 1e-12);
        EXPECT_NEAR(slopes[0][static_cast<std::size_t>(j)], (su[0] - sd[0]) / 2e-6, 1e-6);
        EXPECT_NEAR(slopes[1][static_cast<std::size_t>(j)], (su[2] - sd[2]) / 2e-6, 1e-6);
    }
}
