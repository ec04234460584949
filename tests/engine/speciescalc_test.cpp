// Calculate with several species, a microwave frequency and exact line positions, checked
// against the one-table command and against sums formed here from its parts.

#include "engine/calculation.h"
#include "engine/numtext.h"
#include "engine/speciessticks.h"
#include "tests/support/tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace velmora;
using velmora::testing::makeTable;
using velmora::testing::nitrogen;
using velmora::testing::proton;
using velmora::testing::Row;
using velmora::testing::unfilled;

namespace {

// Weight and shift are passed on as text, the form Species holds them in. A species' own sigma and
// g stay at their defaults, so a test that needs them sets them afterwards.
Species speciesOf(const std::vector<Row>& rows, std::string weight = "100", std::string shift = "0")
{
    Species s;
    s.table = makeTable(rows);
    s.weight = std::move(weight);
    s.shift = std::move(shift);
    return s;
}

// The name becomes the suffix of the generated test's name, so it has to be unique and made of
// letters and digits, with no spaces or dashes.
struct SameAsOneTableCase {
    const char* name;
    std::vector<Row> rows;
    CalcSettings settings;
};

// Lets a case change a few settings inside an initializer list. The callable must take
// CalcSettings by reference, or its changes would be lost on a copy.
CalcSettings settingsWith(auto change)
{
    CalcSettings s;
    change(s);
    return s;
}

class SameAsOneTable : public ::testing::TestWithParam<SameAsOneTableCase> {};

TEST_P(SameAsOneTable, oneUnshiftedSpeciesGivesTheOneTableResultBitForBit)
{
    const SameAsOneTableCase& c = GetParam();
    // Both commands start from a table freshly built from the same rows, because a calculation
    // removes unfilled rows from the table it is given.
    CouplingTable table = makeTable(c.rows);
    Calculator one;
    const CalcOutcome expected = one.calculate(table, c.settings);

    // A lone species of weight 100 has the share 100 / 100 = 1, so its weighting must leave the
    // intensities unchanged to the last bit.
    std::vector<Species> species = {speciesOf(c.rows)};
    Calculator several;
    const CalcOutcome got = several.calculate(species, c.settings);

    EXPECT_EQ(got.stop, expected.stop);
    EXPECT_EQ(got.messages, expected.messages);
    EXPECT_EQ(got.peakNotFound, expected.peakNotFound);
    EXPECT_EQ(got.gauss_min, expected.gauss_min);
    EXPECT_EQ(got.gauss_max, expected.gauss_max);
    // Both tables must have lost the same unfilled rows, which matters for cases such as
    // purgedRowsAndLostLines.
    EXPECT_EQ(species[0].table.rowCount(), table.rowCount());
    ASSERT_EQ(several.spectrum().y_sum.size(), one.spectrum().y_sum.size());
    // ASSERT stops at the first differing point; EXPECT would report thousands of points after one
    // shift of the axis.
    for (std::size_t i = 0; i < one.spectrum().y_sum.size(); ++i) {
        ASSERT_EQ(several.spectrum().x_real[i], one.spectrum().x_real[i]) << i;
        ASSERT_EQ(several.spectrum().y_sum[i], one.spectrum().y_sum[i]) << i;
    }
    EXPECT_EQ(several.sticks().lines.size(), one.sticks().lines.size());
    // Components are looked at only when the one-table run drew a spectrum, as a case may end
    // without one. With one species, its component has to be the whole spectrum.
    if (expected.drawn) {
        ASSERT_EQ(several.components().size(), 1u);
        EXPECT_EQ(several.components()[0].y_sum, one.spectrum().y_sum);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SameAsOneTable,
    ::testing::Values(SameAsOneTableCase{"nitroxide", {nitrogen("15.3")}, {}},
                      SameAsOneTableCase{
                          "purgedRowsAndLostLines", {unfilled(), proton("10.0001"), nitrogen("3.1", "2")}, {}},
                      SameAsOneTableCase{"broadComponent", {proton("5", "3")}, settingsWith([](CalcSettings& s) {
                                             s.broad = true;
                                             s.sigma2 = "20";
                                             s.yFactor = "3";
                                         })},
                      SameAsOneTableCase{"voigt", {nitrogen("15"), proton("2", "2")}, settingsWith([](CalcSettings& s) {
                                             s.lineShape.shape = LineShape::Voigt;
                                             s.lineShape.gamma = 0.3;
                                         })},
                      SameAsOneTableCase{"frequencyOnFirstOrder", {nitrogen("15")}, settingsWith([](CalcSettings& s) {
                                             // Both commands get the frequency while the positions
                                             // setting keeps its default, and they must still
                                             // agree bit for bit.
                                             s.frequency = "9.5";
                                         })},
                      SameAsOneTableCase{"noCoupling", {unfilled()}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The spectrum formed here: each species' lattice sticks at its own range, moved by its shift
// and scaled by its weight share, all broadened together over the combined range.
Spectrum sumFormedHere(std::vector<Species> species, const CalcOutcome& outcome, const CalcSettings& settings)
{
    // The species come by value because rangePass may remove rows from their tables. The weights
    // are added up first, since a share needs the total: 100 and 50 give 2/3 and 1/3.
    long double weights = 0;
    for (const Species& s : species)
        weights += *parseReal(s.weight);
    StickSpectrum all;
    for (Species& s : species) {
        // The lattice is built over the species' own unshifted range, and the shift is added to
        // the finished lines. For shiftedSecond the protons' lines at -6, -2, 2 and 6 G move to
        // -23.25, -19.25, -15.25 and -11.25 G, and their intensities 12.5 and 37.5 become 4.17 and
        // 12.5.
        const RangePassResult range = rangePass(s.table, settings.xScaleDisp);
        const StickResult own = stickSpectrum(s.table, *range.gauss_min, *range.gauss_max);
        const long double share = *parseReal(s.weight) / weights;
        for (const StickLine& l : own.sticks.lines)
            all.lines.push_back(
                {static_cast<double>(l.field + *parseReal(s.shift)), static_cast<double>(l.intensity * share)});
    }
    // A shifted species can start below the one before it, as -23.25 G does against the nitrogen's
    // -15 G, so the joined list is ordered anew. Lines at equal fields stay in species order.
    std::stable_sort(all.lines.begin(), all.lines.end(),
                     [](const StickLine& a, const StickLine& b) { return a.field < b.field; });
    // Both range ends must be set, which the caller makes sure of by asserting that a spectrum was
    // drawn. One lineShape call broadens everything with the common settings, so this sum suits
    // only species without a sigma of their own.
    LineShapeResult shaped = lineShape(all, *outcome.gauss_min, *outcome.gauss_max, settings);
    return *shaped.spectrum;
}

// The half-width is compared as text, so it has to be written exactly as the outcome writes it.
struct WeightedCase {
    const char* name;
    std::vector<Species> species;
    std::string halfWidth;  // the combined range's gauss_max
};

class WeightsAndShifts : public ::testing::TestWithParam<WeightedCase> {};

TEST_P(WeightsAndShifts, spectrumIsTheWeightedShiftedSumNormalisedOnce)
{
    // calculate works on this copy and may change its tables; the sum formed below starts again
    // from the untouched parameter.
    std::vector<Species> species = GetParam().species;
    CalcSettings settings;
    Calculator calc;
    const CalcOutcome out = calc.calculate(species, settings);
    ASSERT_TRUE(out.drawn) << (out.messages.empty() ? "" : out.messages.back());
    // The range is checked against the case's number here, because the sum below takes its range
    // from the outcome and could not reveal a wrong one.
    EXPECT_EQ(out.gauss_max, GetParam().halfWidth);
    EXPECT_EQ(out.gauss_min, "-" + GetParam().halfWidth);

    const Spectrum expected = sumFormedHere(GetParam().species, out, settings);
    ASSERT_EQ(calc.spectrum().y_sum.size(), expected.y_sum.size());
    // Starting at 0 is enough, since a derivative spectrum has positive points. The maximum must
    // be exactly 100 for the whole sum; scaling each species to 100 by itself would lose the
    // weights.
    double largest = 0;
    for (std::size_t i = 0; i < expected.y_sum.size(); ++i) {
        EXPECT_EQ(calc.spectrum().x_real[i], expected.x_real[i]);
        EXPECT_NEAR(calc.spectrum().y_sum[i], expected.y_sum[i], 1e-9) << i;
        largest = std::max(largest, calc.spectrum().y_sum[i]);
    }
    EXPECT_EQ(largest, 100.0);

    // The components add up to the spectrum.
    ASSERT_EQ(calc.components().size(), species.size());
    // The count asserted above includes a species of weight 0, so zeroWeightTakesNoPart has two
    // components although one adds nothing.
    for (std::size_t i = 0; i < expected.y_sum.size(); ++i) {
        double sum = 0;
        for (const Spectrum& c : calc.components())
            sum += c.y_sum[i];
        EXPECT_NEAR(sum, calc.spectrum().y_sum[i], 1e-9) << i;
    }
}

// The sign of a shift does not matter to the width, and the result is in whole gauss, rounded up:
// 10 + 17.25 gives 28, 10 + 3.5 gives 14 and 10 + 40 gives 50. The widest species decides, so 23
// beats 10 in twoRadicals.
INSTANTIATE_TEST_SUITE_P(
    Cases, WeightsAndShifts,
    ::testing::Values(
        // Ranges: 1.5 * 15 = 22.5 -> 22 (+1) for the nitrogen, 1.5 * 1.5 * 4 = 9 (+1) for the
        // protons, each widened by its shift; a species of weight 0 still counts.
        WeightedCase{"twoRadicals", {speciesOf({nitrogen("15")}, "70"), speciesOf({proton("4", "3")}, "30")}, "23"},
        WeightedCase{
            "shiftedSecond", {speciesOf({nitrogen("15")}, "100"), speciesOf({proton("4", "3")}, "50", "-17.25")}, "28"},
        WeightedCase{"shiftedOnlyOne", {speciesOf({proton("6", "2")}, "100", "3.5")}, "14"},
        WeightedCase{"zeroWeightTakesNoPart",
                     {speciesOf({nitrogen("15")}, "1"), speciesOf({proton("4", "3")}, "0", "40")},
                     "50"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SpeciesCalculate, ownSigmaBroadensOnlyItsSpecies)
{
    // Two copies of one radical, the second with its own width: the second component has the
    // shape of the one-table spectrum at that width, the first at the common width.
    const std::vector<Row> rows = {nitrogen("12")};
    std::vector<Species> species = {speciesOf(rows, "75"), speciesOf(rows, "25")};
    // Only the second species gets its own width; the first leaves it unset and so takes the
    // common 0.5 from the settings.
    species[1].sigma = "2.5";
    CalcSettings settings;
    settings.sigma = "0.5";
    Calculator calc;
    ASSERT_TRUE(calc.calculate(species, settings).drawn);
    ASSERT_EQ(calc.components().size(), 2u);

    // Each component is compared with a run of the same table alone at that sigma. The rows and
    // the range scale are the same, so both curves share their field axis and can be compared
    // index by index.
    for (const auto& [index, sigma] : {std::pair{0, "0.5"}, std::pair{1, "2.5"}}) {
        CalcSettings own = settings;
        own.sigma = sigma;
        CouplingTable table = makeTable(rows);
        Calculator alone;
        ASSERT_TRUE(alone.calculate(table, own).drawn);
        const Spectrum& c = calc.components()[static_cast<std::size_t>(index)];
        // The lone run is scaled to its own maximum while the component carries its weight share,
        // so only the shapes can agree. The factor is taken at the component's highest point and
        // must then hold at every other point.
        const auto peak = std::max_element(c.y_sum.begin(), c.y_sum.end()) - c.y_sum.begin();
        const double ratio =
            c.y_sum[static_cast<std::size_t>(peak)] / alone.spectrum().y_sum[static_cast<std::size_t>(peak)];
        for (std::size_t i = 0; i < c.y_sum.size(); ++i)
            EXPECT_NEAR(c.y_sum[i], ratio * alone.spectrum().y_sum[i], 1e-9) << sigma << " at " << i;
    }
    // Equal areas times the weights: the narrow lines' peaks stand (2.5 / 0.5)^2 * 3 higher.
    const auto top = [](const Spectrum& s) { return *std::max_element(s.y_sum.begin(), s.y_sum.end()); };
    // At a fixed area, the height of a derivative line falls with the square of its width: once
    // for the line itself and once more for its slope. That gives 25, times 75 / 25 = 3 for the
    // weights. The tolerance leaves room for maxima that fall between two points.
    EXPECT_NEAR(top(calc.components()[0]) / top(calc.components()[1]), 75.0, 0.5);
}

// Fields (relative to the first species' centre field) where the derivative falls through
// zero at the centre of a line.
std::vector<double> lineCentres(const Spectrum& s)
{
    // Works on a spectrum scaled to 100: a line whose lobes do not pass 5, or which is only a few
    // points wide, is not found.
    std::vector<double> centres;
    const auto& y = s.y_sum;
    // The bounds keep i - 3 and i + 4 inside the vector. Those two points lie three steps outside
    // the crossing on either side and must be clearly positive and negative, which rejects small
    // ripples around zero. The centre is interpolated on a straight line: y falling from 30 to -10
    // puts it 30 / 40 = 0.75 of a step after x_real[i].
    for (std::size_t i = 4; i + 5 < y.size(); ++i)
        if (y[i] > 0 && y[i + 1] <= 0 && y[i - 3] > 5 && y[i + 4] < -5)
            centres.push_back(s.x_real[i] + (s.x_real[i + 1] - s.x_real[i]) * y[i] / (y[i] - y[i + 1]));
    return centres;
}

TEST(SpeciesCalculate, exactManganeseLinesSitAtTheirBreitRabiFields)
{
    // Spin 5/2 splits the signal into 2I + 1 = 6 lines, each carrying a sixth of the intensity.
    std::vector<Species> species = {speciesOf({{"55Mn (I=5/2)", "5", "1", "90"}})};
    CalcSettings settings;
    settings.frequency = "9.5";
    settings.positions = LinePositions::Exact;
    settings.sigma = "1.0";
    // The lines alone span 450 G, so even 10000 points lie about 0.045 G or more apart. The 0.01 G
    // tolerance below is therefore met only through the interpolation in lineCentres.
    settings.no_points = 10000;
    Calculator calc;
    const CalcOutcome out = calc.calculate(species, settings);
    ASSERT_TRUE(out.drawn) << (out.messages.empty() ? "" : out.messages.back());
    ASSERT_TRUE(calc.centreField());
    EXPECT_NEAR(static_cast<double>(*calc.centreField()), 3389.869, 0.001);

    // To first order the lines would stand 90 G apart at -225, -135, -45, 45, 135 and 225 G. The
    // exact gaps grow with the field, from 85.23 G between the first two to 94.80 G between the
    // last two.
    const std::vector<double> expected = {-228.03, -142.80, -55.18, 34.84, 127.25, 222.05};
    const std::vector<double> centres = lineCentres(calc.spectrum());
    ASSERT_EQ(centres.size(), expected.size());
    ASSERT_EQ(calc.sticks().lines.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(centres[i], expected[i], 0.01) << i;
        EXPECT_NEAR(calc.sticks().lines[i].field, expected[i], 0.005) << i;
        EXPECT_NEAR(calc.sticks().lines[i].intensity, 100.0 / 6, 1e-9) << i;
    }
    // The range holds every line with room to spare.
    EXPECT_GE(*parseReal(*out.gauss_max), 229.0);
}

TEST(SpeciesCalculate, gValuesMoveTheSecondSpeciesByTheirCentreFields)
{
    // g 2.0023 and 2.0123 at 9.5 GHz: centre fields 3389.87 and 3373.02 G, the second line
    // 16.85 G below the first, which stays at the origin.
    std::vector<Species> species = {speciesOf({proton("0.01")}), speciesOf({proton("0.01")})};
    // The centre field goes as 1 / g: 3389.87 * 2.0023 / 2.0123 = 3373.02 G. The first species
    // keeps the default g.
    species[1].g = "2.0123";
    species[1].shift = "55";  // with a frequency the g-value decides, not the shift
    CalcSettings settings;
    settings.frequency = "9.5";
    settings.no_points = 1000;
    Calculator calc;
    ASSERT_TRUE(calc.calculate(species, settings).drawn);
    // The coupling of 0.01 G is too small to resolve, so each species shows one line. Centres come
    // in rising field, which puts the second species first. Had its shift been used, a line would
    // stand near 55 G instead.
    const std::vector<double> centres = lineCentres(calc.spectrum());
    ASSERT_EQ(centres.size(), 2u);
    EXPECT_NEAR(centres[0], -16.85, 0.02);
    EXPECT_NEAR(centres[1], 0.0, 0.02);
    EXPECT_NEAR(static_cast<double>(*calc.centreField()), 3389.869, 0.001);
}

// The message is compared whole, so a case has to repeat the wording exactly.
struct RefusalCase {
    const char* name;
    std::string frequency;
    LinePositions positions;
    LineShapeSettings shape;
    std::size_t speciesCount;
    CalcStop stop;
    std::string message;
};

class SpeciesRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(SpeciesRefusals, stopWithTheirMessageAndKeepThePreviousSpectrum)
{
    const RefusalCase& c = GetParam();
    Calculator calc;
    std::vector<Species> first = {speciesOf({nitrogen("15")})};
    ASSERT_TRUE(calc.calculate(first, CalcSettings{}).drawn);
    // A copy is kept, so that the second calculate cannot change what the comparison at the end
    // relies on.
    const std::vector<double> before = calc.spectrum().y_sum;

    std::vector<Species> species(c.speciesCount, speciesOf({nitrogen("15")}));
    CalcSettings settings;
    settings.frequency = c.frequency;
    settings.positions = c.positions;
    settings.lineShape = c.shape;
    const CalcOutcome out = calc.calculate(species, settings);
    EXPECT_EQ(out.stop, c.stop);
    ASSERT_FALSE(out.messages.empty());
    // The refusal is expected as the last message; notes may stand before it.
    EXPECT_EQ(out.messages.back(), c.message);
    EXPECT_FALSE(out.drawn);
    EXPECT_EQ(calc.spectrum().y_sum, before);
}

// In the second case the width variation names row 2 while both species have one row, and the
// message names the first species that lacks it. An unreadable frequency is refused even for
// first-order positions, which do without one when the text is empty.
INSTANTIATE_TEST_SUITE_P(Cases, SpeciesRefusals,
                         ::testing::Values(RefusalCase{"exactWithoutFrequency",
                                                       "",
                                                       LinePositions::Exact,
                                                       {},
                                                       1,
                                                       CalcStop::InvalidNumber,
                                                       kExactNeedsFrequencyMessage},
                                           RefusalCase{"widthVariationOfARowASpeciesLacks",
                                                       "",
                                                       LinePositions::FirstOrder,
                                                       {LineShape::Lorentzian, 0.2, {2, 0.1, 0.0}},
                                                       2,
                                                       CalcStop::LineShapeRefused,
                                                       "Width variation: there is no row 2 in the coupling "
                                                       "table of species 1."},
                                           RefusalCase{"badFrequency",
                                                       "fast",
                                                       LinePositions::FirstOrder,
                                                       {},
                                                       2,
                                                       CalcStop::InvalidNumber,
                                                       "'fast' is not a valid microwave frequency (GHz above 0)."}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

TEST(SpeciesCalculate, manyExactLinesAgreeWithTheirDirectSum)
{
    // Thousands of exact lines are summed through a fine grid; the direct sum of the same lines
    // over the same range must agree to far below what a saved file shows.
    const std::vector<Row> rows = {nitrogen("15.0"), nitrogen("3.10", "2"), proton("2.55", "4"), proton("1.35", "4")};
    // The pairs vary line width against point spacing. The lines span about 58 G, so at 2000
    // points the step is about 0.03 G or more, coarser than a sigma of 0.02.
    for (const auto& [sigma, points] : {std::pair{"0.1", 10000}, std::pair{"0.5", 1000}, std::pair{"0.02", 2000}}) {
        {
            std::vector<Species> species = {speciesOf(rows)};
            CalcSettings settings;
            settings.frequency = "9.5";
            settings.positions = LinePositions::Exact;
            settings.sigma = sigma;
            settings.no_points = points;
            Calculator calc;
            const CalcOutcome out = calc.calculate(species, settings);
            ASSERT_TRUE(out.drawn);
            // First order gives at most 3 * 5 * 5 * 5 = 375 positions for these rows. The bound
            // makes sure the exact splitting really yields the large number of lines this test is
            // about.
            ASSERT_GT(calc.sticks().lines.size(), 2000u);
            // The sticks, range and settings are those of the run itself, so a difference can come
            // only from the way the lines are summed.
            const LineShapeResult direct = lineShape(calc.sticks(), *out.gauss_min, *out.gauss_max, settings);
            ASSERT_TRUE(direct.spectrum);
            // Keeping the largest deviation gives one failure message per pair instead of one for
            // each point.
            double worst = 0;
            for (std::size_t i = 0; i < direct.spectrum->y_sum.size(); ++i)
                worst = std::max(worst, std::fabs(calc.spectrum().y_sum[i] - direct.spectrum->y_sum[i]));
            EXPECT_LT(worst, 1e-9) << "sigma " << sigma << ", " << points << " points";
        }
    }
}

}  // namespace
