#include "couplings/isotopesearch.h"

#include <gtest/gtest.h>

#include <vector>

using namespace velmora;

namespace {

std::vector<std::string> namesOf(const std::vector<const Isotope*>& found)
{
    std::vector<std::string> names;
    for (const Isotope* iso : found)
        names.push_back(isotopeName(*iso));
    return names;
}

}  // namespace

struct SearchCase {
    std::string typed;
    std::vector<std::string> first;  // the leading entries, in order
    std::size_t total;               // how many entries match at all
};
class IsotopeSearchTest : public ::testing::TestWithParam<SearchCase> {};
TEST_P(IsotopeSearchTest, RanksNameThenSymbolThenElementThenMassThenAnyPiece)
{
    const SearchCase& c = GetParam();
    const std::vector<std::string> names = namesOf(searchIsotopes(c.typed));
    ASSERT_GE(names.size(), c.first.size()) << c.typed;
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + static_cast<long>(c.first.size())), c.first)
        << c.typed;
    EXPECT_EQ(names.size(), c.total) << c.typed;
}
INSTANTIATE_TEST_SUITE_P(
    Typed, IsotopeSearchTest,
    ::testing::Values(
        // The isotope's own name first, however it is written.
        SearchCase{"13C", {"13C", "113Cd"}, 2}, SearchCase{"13c", {"13C", "113Cd"}, 2}, SearchCase{" C13 ", {"13C"}, 1},
        SearchCase{"carbon-13", {"13C"}, 1}, SearchCase{"Carbon 13", {"13C"}, 1}, SearchCase{"1H", {"1H", "201Hg"}, 2},
        // The symbol, then the elements whose names start with it, by Z then A, then any piece.
        SearchCase{"C",
                   {"13C", "35Cl", "37Cl", "43Ca", "53Cr", "59Co", "63Cu", "65Cu", "111Cd", "113Cd", "133Cs", "29Si"},
                   19},
        SearchCase{"P", {"31P", "39K", "40K", "41K", "105Pd", "141Pr", "195Pt", "63Cu"}, 15},
        SearchCase{"h", {"1H", "2H", "3He", "165Ho", "177Hf", "179Hf", "6Li"}, 25},
        SearchCase{"Cu", {"63Cu", "65Cu", "199Hg", "201Hg"}, 4},  // copper, then mercury
        SearchCase{"carbon", {"13C"}, 1}, SearchCase{"CARB", {"13C"}, 1}, SearchCase{"arbon", {"13C"}, 1},
        // A mass number: its own prefix first, then the names that merely contain it.
        SearchCase{"31", {"31P", "131Xe"}, 2},
        SearchCase{"6", {"6Li", "61Ni", "63Cu", "65Cu", "67Zn", "69Ga", "161Dy"}, 12}, SearchCase{"xyz", {}, 0},
        SearchCase{"13C (I=1/2)", {}, 0}));

TEST(IsotopeSearch, EmptyTextListsEveryIsotopeInTableOrder)
{
    for (const std::string typed : {"", "   "}) {
        const std::vector<const Isotope*> found = searchIsotopes(typed);
        ASSERT_EQ(found.size(), isotopes().size());
        for (std::size_t i = 0; i < found.size(); ++i)
            EXPECT_EQ(found[i], &isotopes()[i]);
    }
}
