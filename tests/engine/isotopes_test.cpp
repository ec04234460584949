/*
 * Checks the isotope table from its text to the lines calculated with it. The table is examined
 * for order, duplicates and agreement with the data file, and lookups by number and by label must
 * lead to the same entry. The parser is also fed faulty text directly. The last tests use entries
 * of the table: for coupling ratios, and as a row of a coupling table that goes through rangePass
 * first and then, with the limits found there, through stickSpectrum.
 */
#include "engine/calculation.h"
#include "engine/isotopes.h"
#include "tests/support/tables.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

using namespace velmora;

namespace {

// Throws for an unknown label, which GoogleTest reports as a failure of that test, instead of
// letting a null pointer be dereferenced.
const Isotope& named(const std::string& label)
{
    const Isotope* iso = isotopeFromLabel(label);
    if (!iso)
        throw std::runtime_error("no isotope " + label);
    return *iso;
}

}  // namespace

TEST(IsotopeTable, HoldsEveryMagneticIsotopeOnceInOrderOfZThenA)
{
    const std::vector<Isotope>& all = isotopes();
    // Asserted before front() and back() are used, which an empty table would not allow.
    ASSERT_EQ(all.size(), 119u);
    std::set<std::pair<int, int>> seen;
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_TRUE(seen.insert({all[i].z, all[i].a}).second) << isotopeName(all[i]);
        if (i > 0) {
            // Pairs compare by Z and then by A, so 2H comes before 13C and 13C before 14N. The
            // comparison is strict, so equal neighbours fail as well.
            EXPECT_LT(std::make_pair(all[i - 1].z, all[i - 1].a), std::make_pair(all[i].z, all[i].a));
        }
    }
    EXPECT_EQ(isotopeName(all.front()), "1H");
    EXPECT_EQ(all.back().element, "uranium");
}

TEST(IsotopeTable, CompiledInTextIsTheProjectsDataFile)
{
    // Opened as binary so that no line ending is translated: the comparison is byte for byte.
    std::ifstream file(VELMORA_ISOTOPES_TSV, std::ios::binary);
    ASSERT_TRUE(file);
    std::ostringstream text;
    text << file.rdbuf();
    EXPECT_EQ(isotopeTableSource(), text.str());
}

TEST(IsotopeTable, ListingForScriptsRepeatsTheFileLineForLine)
{
    // The listing has to keep the digits as they are written in the file, such as 10.00, where
    // naturalAbundanceText gives 10.
    EXPECT_EQ(isotopeTableText(), std::string(isotopeTableSource()));
}

struct IsotopeCase {
    std::string name;
    // spin2 is twice the nuclear spin, which keeps half-integer spins whole: 7/2 is stored as 7.
    int z, a, spin2;
    double g_n;
    // The abundance is text without trailing zeros, so 0.7200 in the file is expected as 0.72.
    std::string label, abundance;
};
class IsotopeRowTest : public ::testing::TestWithParam<IsotopeCase> {};
TEST_P(IsotopeRowTest, ReadsAsTheNucleusMenuWritesIt)
{
    const IsotopeCase& c = GetParam();
    const Isotope* iso = findIsotope(c.z, c.a);
    ASSERT_NE(iso, nullptr);
    EXPECT_EQ(isotopeName(*iso), c.name);
    EXPECT_EQ(iso->spin2, c.spin2);
    EXPECT_DOUBLE_EQ(iso->g_n, c.g_n);
    EXPECT_EQ(isotopeLabel(*iso), c.label);
    EXPECT_EQ(naturalAbundanceText(*iso), c.abundance);
    // Compares pointers: the label must lead back to the very entry that findIsotope gave, not to
    // an equal copy.
    EXPECT_EQ(isotopeFromLabel(c.label), iso);
}
// The g factors keep their sign, negative for 17O, 25Mg and 235U.
INSTANTIATE_TEST_SUITE_P(
    Sample, IsotopeRowTest,
    ::testing::Values(IsotopeCase{"1H", 1, 1, 1, 5.58569468, "1H (I=1/2)", "99.9885"},
                      IsotopeCase{"2H", 1, 2, 2, 0.8574382, "2H (I=1)", "0.0115"},
                      IsotopeCase{"13C", 6, 13, 1, 1.4048236, "13C (I=1/2)", "1.07"},
                      IsotopeCase{"14N", 7, 14, 2, 0.40376100, "14N (I=1)", "99.632"},
                      IsotopeCase{"17O", 8, 17, 5, -0.757516, "17O (I=5/2)", "0.038"},
                      IsotopeCase{"10B", 5, 10, 6, 0.600215, "10B (I=3)", "19.9"},
                      IsotopeCase{"25Mg", 12, 25, 5, -0.34218, "25Mg (I=5/2)", "10"},  // "10.00" in the file
                      IsotopeCase{"31P", 15, 31, 1, 2.26320, "31P (I=1/2)", "100"},    // "100.0"
                      IsotopeCase{"51V", 23, 51, 7, 1.47106, "51V (I=7/2)", "99.75"},
                      IsotopeCase{"195Pt", 78, 195, 1, 1.2190, "195Pt (I=1/2)", "33.832"},
                      IsotopeCase{"235U", 92, 235, 7, -0.109, "235U (I=7/2)", "0.72"}));  // "0.7200"

TEST(IsotopeFromLabel, CatalogueLabelsNameTheirIsotopes)
{
    // The mass number and symbol decide. The text in brackets may differ from what isotopeLabel
    // writes, as in "2H (D; I=1)", or be left out, and a leading space is accepted.
    for (const auto& [label, name] : std::vector<std::pair<std::string, std::string>>{{"1H (I=1/2)", "1H"},
                                                                                      {"2H (D; I=1)", "2H"},
                                                                                      {"14N (I=1)", "14N"},
                                                                                      {"15N (I=1/2)", "15N"},
                                                                                      {"19F (I=1/2)", "19F"},
                                                                                      {"55Mn (I=5/2)", "55Mn"},
                                                                                      {"195Pt (I=1/2)", "195Pt"},
                                                                                      {" 13C", "13C"}}) {
        const Isotope* iso = isotopeFromLabel(label);
        ASSERT_NE(iso, nullptr) << label;
        EXPECT_EQ(isotopeName(*iso), name);
    }
}

TEST(IsotopeFromLabel, LabelNamingNoKnownIsotopeGivesNone)
{
    // A label fails without a mass number, with symbol and number swapped, with a lower-case
    // symbol, with leading zeros or with trailing digits. 12C is well formed but has no spin, so
    // it is not in the table.
    for (const std::string label : {"", "H", "12C (I=0)", "13c (I=1/2)", "C13", "1H2", "methyl", "0013C", "99999H"})
        EXPECT_EQ(isotopeFromLabel(label), nullptr) << label;
}

TEST(IsotopeTableParse, BadLineIsNamedAndStopsTheRead)
{
    const std::string heading = "Z\tA\tsymbol\telement\tspin\tg_n\tabundance_percent\n";
    struct Case {
        std::string text, error;
    };
    for (const Case& c :
         std::vector<Case>{{"", "the table is empty"},
                           {"Z A\n", "line 1: the heading"},
                           {heading + "1\t1\tH\thydrogen\t0.5\t+5.58\n1\t2\tH\thydrogen\t1.0\t+0.85\t0.0115\n",
                            "line 2: not an isotope"},
                           {heading + "6\t13\tC\tcarbon\t0.25\t+1.4\t1.07\n", "line 2: not an isotope"},
                           {heading + "6\t13\tC\tcarbon\t0.5\t+1.4\t101\n", "line 2: not an isotope"},
                           {heading + "6\t13\tC\tcarbon\t0.5\t+1.4\t0\n", "line 2: not an isotope"},
                           {heading + "6\t13\tC\tcarbon\t0.5\t+1.4\t1,07\n", "line 2: not an isotope"}}) {
        const IsotopeTableParse p = parseIsotopeTable(c.text);
        // Just the beginning is compared, which leaves the rest of the message free. A parse
        // without an error gives an empty text here and fails.
        EXPECT_EQ(p.error.substr(0, c.error.size()), c.error) << c.text;
    }
    // The carriage return must not end up in the last column, or the abundance text would no
    // longer be "1.07".
    const IsotopeTableParse crlf = parseIsotopeTable("Z\tA\tsymbol\telement\tspin\tg_n\tabundance_percent\r\n"
                                                     "6\t13\tC\tcarbon\t0.5\t+1.4048236\t1.07\r\n");
    EXPECT_EQ(crlf.error, "");
    ASSERT_EQ(crlf.isotopes.size(), 1u);
    EXPECT_EQ(crlf.isotopes[0].abundanceText, "1.07");
}

TEST(CouplingRatio, FollowsTheNuclearGFactorsWithoutTheirSign)
{
    // The second isotope's g factor over the first's: 0.8574382 / 5.58569468 = 0.153506. A 1H
    // coupling of 10 G thus corresponds to about 1.535 G for 2H.
    EXPECT_NEAR(static_cast<double>(couplingRatio(named("1H"), named("2H"))), 0.153506, 5e-7);
    EXPECT_NEAR(static_cast<double>(couplingRatio(named("63Cu"), named("65Cu"))), 1.0711, 5e-5);
    // 15N has a negative g factor, 14N a positive one: the magnitude still grows by 1.40275.
    EXPECT_NEAR(static_cast<double>(couplingRatio(named("14N"), named("15N"))), 1.40275, 5e-6);
}

// A natural-abundance 13C position: the molecules without 13C give the centre line, those with
// one 13C a doublet 10 G wide, each half carrying half the 1.07 %.
TEST(IsotopeRow, CarbonThirteenGivesSatellitesOfHalfItsAbundance)
{
    const Isotope& c13 = named("13C");
    // The cells are nucleus, twice the spin, count, coupling and abundance, here "13C (I=1/2)", 1,
    // 1, 10 and 1.07.
    CouplingTable table = velmora::testing::makeTable(
        {{isotopeLabel(c13), std::to_string(c13.spin2), "1", "10", naturalAbundanceText(c13)}});
    const RangePassResult range = rangePass(table, "1.5");
    ASSERT_EQ(range.ncheck, 1);
    const StickResult s = stickSpectrum(table, *range.gauss_min, *range.gauss_max);
    ASSERT_FALSE(s.error);
    // Asserted, as the loop at the end reads three lines by index.
    ASSERT_EQ(s.sticks.npeaks(), 3);
    double total = 0;
    for (const StickLine& line : s.sticks.lines)
        total += line.intensity;
    const std::vector<std::pair<double, double>> expected{{-5, 0.535}, {0, 98.93}, {5, 0.535}};
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_NEAR(s.sticks.lines[k].field, expected[k].first, 1e-9) << k;
        // Dividing by the total gives percentages whatever the scale of the intensities: 1.07 / 2
        // = 0.535 for each satellite and 100 - 1.07 = 98.93 for the centre.
        EXPECT_NEAR(100 * s.sticks.lines[k].intensity / total, expected[k].second, 1e-9) << k;
    }
}
