/*
 * Checks SpectrumModel, which computes a spectrum and its derivatives directly from couplings and
 * widths, against two independent sources. Its values are compared with what Calculator draws from
 * the same table, and its derivatives with central differences of its own values. A model is built
 * once from the nucleus groups with a limit on the number of lines, then evaluated for given
 * couplings, widths and field grid. modelInput() and gridOf() bring a table and a calculated
 * spectrum into the form the model takes. Further tests cover the line limit and inputs for which
 * build or evaluate must fail.
 */
#include "fit/spectrummodel.h"

#include "engine/calculation.h"
#include "engine/numtext.h"
#include "tests/support/tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <ostream>

using namespace velmora;
using velmora::testing::makeTable;
using velmora::testing::nitrogen;
using velmora::testing::proton;
using velmora::testing::Row;

namespace {

// The model's groups and couplings read from the same table Calculate gets.
struct ModelInput {
    // Both lists have one entry per counted row, so groups[i] and couplings[i] belong together.
    // Skipped rows leave no gap, and an index equals row - 1 only if no row before it was skipped.
    std::vector<NucleusGroup> groups;
    std::vector<double> couplings;
};

ModelInput modelInput(const CouplingTable& t)
{
    ModelInput in;
    // Table rows count from 1.
    for (int r = 1; r < t.rowCount(); ++r) {
        const auto count = parseInteger(t.cell(ColCount, r));
        // Rows with an empty, unreadable or zero count are left out. The rows that remain must
        // hold numbers in the spin, abundance and coupling columns as well.
        if (!count || *count <= 0)
            continue;
        // The table gives the abundance in percent and the model takes a fraction: 33.8 becomes
        // 0.338.
        in.groups.push_back({static_cast<int>(*parseInteger(t.cell(ColSpin2, r))), static_cast<int>(*count),
                             *parseReal(t.cell(ColAbundance, r)) / 100});
        in.couplings.push_back(*parseReal(t.cell(ColCoupling, r)));
    }
    return in;
}

// A grid is its first field, its width and its number of points, both ends included. The spectrum
// must not be empty, since front() and back() are read.
FieldGrid gridOf(const Spectrum& s)
{
    return FieldGrid{s.x_real.front(), s.x_real.back() - s.x_real.front(), s.no_points()};
}

struct AgreementCase {
    const char* name;
    std::vector<Row> rows;
    std::string sigma;
    // Most cases leave this out and get no broad component.
    bool broad = false;
    friend void PrintTo(const AgreementCase& c, std::ostream* os) { *os << c.name; }
};

}  // namespace

class ModelAgreesWithCalculate : public ::testing::TestWithParam<AgreementCase> {};

TEST_P(ModelAgreesWithCalculate, whenCouplingsAreInHundredths)
{
    const AgreementCase& c = GetParam();
    CouplingTable table = makeTable(c.rows);
    CalcSettings settings;
    settings.sigma = c.sigma;
    settings.broad = c.broad;
    Calculator calculator;
    // Nothing below makes sense without a drawn spectrum, whose field axis also defines the grid
    // for the model.
    ASSERT_TRUE(calculator.calculate(table, settings).drawn);
    const Spectrum& expected = calculator.spectrum();

    const ModelInput in = modelInput(table);
    const auto model = SpectrumModel::build(in.groups, 100000);
    ASSERT_TRUE(model);
    ModelSpectrum m;
    // The two numbers have to agree with what Calculate uses when nothing but broad is set;
    // otherwise the case with the broad component would differ.
    const BroadComponent broad{c.broad, 100, 100};
    // The false asks for values without derivatives.
    ASSERT_TRUE(model->evaluate(in.couplings, *parseReal(c.sigma), gridOf(expected), broad, false, m));
    ASSERT_EQ(m.value.size(), expected.y_sum.size());
    for (std::size_t i = 0; i < m.value.size(); ++i) {
        // The fields are checked along with the values, so that a shifted grid is not mistaken for
        // a wrong line shape.
        EXPECT_DOUBLE_EQ(m.field[i], expected.x_real[i]) << "point " << i;
        EXPECT_NEAR(m.value[i], expected.y_sum[i], 1e-8) << "point " << i;
    }
}

// The carbon case mixes molecules: with 33.8 % abundance, two sites hold no magnetic nucleus with
// probability 0.438, one with 0.448 and two with 0.114. The other cases cover several spins and
// counts at full abundance.
INSTANTIATE_TEST_SUITE_P(
    Tables, ModelAgreesWithCalculate,
    ::testing::Values(
        AgreementCase{"oneProton", {proton()}, "1.0"},
        AgreementCase{"naphthaleneAnion", {proton("4.9", "4"), proton("1.83", "4")}, "0.2"},
        AgreementCase{"nitrogenAndTwoDeuterons", {nitrogen("15.6"), Row{"2H (D; I=1)", "2", "2", "2.35"}}, "0.5"},
        AgreementCase{"partlyAbundantCarbon", {proton("10"), Row{"13C (I=1/2)", "1", "2", "7.25", "33.8"}}, "1.3"},
        AgreementCase{"manganeseSextet", {Row{"55Mn (I=5/2)", "5", "1", "87.4"}}, "3"},
        AgreementCase{"withBroadComponent", {proton("3.5", "3")}, "0.4", true}),
    [](const ::testing::TestParamInfo<AgreementCase>& info) { return std::string(info.param.name); });

TEST(SpectrumModel, linesAreThoseOfTheStickSpectrum)
{
    CouplingTable table = makeTable({proton("10"), Row{"13C (I=1/2)", "1", "2", "4.5", "33.8"}, nitrogen("3.25")});
    CouplingTable copy = table;
    // Both engine passes work on the copy, so the model below reads the table as it was typed.
    const RangePassResult range = rangePass(copy, "1.5");
    const StickResult sticks = stickSpectrum(copy, *range.gauss_min, *range.gauss_max);
    ASSERT_FALSE(sticks.error);

    const ModelInput in = modelInput(table);
    const auto model = SpectrumModel::build(in.groups, 100000);
    ASSERT_TRUE(model);
    std::map<double, double> lines;  // merged as the lattice merges them
    const std::vector<double> fields = model->lineFields(in.couplings);
    // Different projections can meet at one field. Here 5 - 3.25 - 4.5 and -5 + 0 + 2.25 both give
    // -2.75 G, and their intensities must add up. Rounding the key keeps tiny differences in the
    // sums from splitting such a line in two.
    for (std::size_t l = 0; l < fields.size(); ++l)
        lines[roundToDecimals(fields[l], 7)] += model->lineIntensities()[l];
    // Asserted, because the loop advances the map iterator once per stick and would run past the
    // end if there were more sticks than lines.
    ASSERT_EQ(lines.size(), sticks.sticks.lines.size());
    auto line = lines.begin();
    // The map runs through its keys in ascending order, so the pairs match because the sticks are
    // ordered by field too.
    for (const StickLine& stick : sticks.sticks.lines) {
        EXPECT_NEAR(line->first, stick.field, 1e-9);
        EXPECT_NEAR(line->second, stick.intensity, 1e-9);
        ++line;
    }
}

TEST(SpectrumModel, derivativesMatchCentralDifferences)
{
    const auto model = SpectrumModel::build({{1, 4, 1}, {1, 2, 1}, {2, 1, 0.9}}, 100000);
    ASSERT_TRUE(model);
    const FieldGrid grid{-20, 40, 800};
    // Not in whole hundredths, unlike the couplings compared with Calculate: a fit passes through
    // such values between its start and its rounded result.
    const std::vector<double> couplings{4.93, 1.817, 6.41};
    const double sigma = 0.437;
    ModelSpectrum m;
    ASSERT_TRUE(model->evaluate(couplings, sigma, grid, {}, true, m));
    // Three couplings, then sigma.
    ASSERT_EQ(m.parameterCount, 4);

    // Small enough that the error of a central difference, which falls with the square of the
    // step, is far below the tolerance.
    const double h = 1e-6;
    for (int p = 0; p < m.parameterCount; ++p) {
        std::vector<double> up = couplings, down = couplings;
        double sigmaUp = sigma, sigmaDown = sigma;
        if (p < 3) {
            up[static_cast<std::size_t>(p)] += h;
            down[static_cast<std::size_t>(p)] -= h;
        } else {
            sigmaUp += h;
            sigmaDown -= h;
        }
        ModelSpectrum mUp, mDown;
        ASSERT_TRUE(model->evaluate(up, sigmaUp, grid, {}, false, mUp));
        ASSERT_TRUE(model->evaluate(down, sigmaDown, grid, {}, false, mDown));
        for (std::size_t i = 0; i < m.value.size(); ++i) {
            const double numeric = (mUp.value[i] - mDown.value[i]) / (2 * h);
            // Derivatives are stored point by point, four to a point, so parameter p of point i is
            // at i * 4 + p. The tolerance is absolute for small slopes and relative for large
            // ones: a slope of 50 may be off by 0.0051.
            EXPECT_NEAR(m.derivative[i * 4 + static_cast<std::size_t>(p)], numeric, 1e-4 * (1 + std::abs(numeric)))
                << "parameter " << p << " point " << i;
        }
    }
}

TEST(SpectrumModel, refusesMoreLinesThanTheLimit)
{
    // 13 x 13 x 13 = 2197 lines.
    const std::vector<NucleusGroup> groups{{1, 12, 1}, {1, 12, 1}, {1, 12, 1}};
    // The limit is inclusive: 2196 refuses the 2197 lines and 2197 accepts them.
    EXPECT_FALSE(SpectrumModel::build(groups, 2196));
    const auto model = SpectrumModel::build(groups, 2197);
    ASSERT_TRUE(model);
    EXPECT_EQ(model->lineCount(), 2197u);
}

TEST(SpectrumModel, nothingAboveZeroCannotBeNormalised)
{
    // Building succeeds, since one line is within the limit. The failure shows up in evaluate,
    // where the grid is known; the coupling passed there has no nucleus to act on.
    const auto model = SpectrumModel::build({{1, 1, 0}}, 10);  // no magnetic isotope: one line
    ASSERT_TRUE(model);
    ModelSpectrum m;
    // The one line at 0 G seen only on the high-field side: every value is negative.
    EXPECT_FALSE(model->evaluate(std::vector<double>{5.0}, 0.5, FieldGrid{1, 4, 100}, {}, false, m));
}

// ---- Lorentzian and Voigt lines, each with its own width ----

namespace {

struct ShapeCase {
    const char* name;
    std::vector<Row> rows;
    std::string sigma;
    LineShapeSettings shape;
    friend void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }
};

// Turns the table's row number, counted from 1, into the model's group index, counted from 0: row
// 2 becomes group 1.
LineWidths widthsOf(const ShapeCase& c)
{
    LineWidths w;
    w.shape = c.shape.shape;
    w.sigma = *parseReal(c.sigma);
    w.gamma = c.shape.gamma;
    // Rows are usable rows here, so the group of row r is r - 1.
    w.variationGroup = c.shape.widthVariation.row - 1;
    w.B = c.shape.widthVariation.B;
    w.C = c.shape.widthVariation.C;
    return w;
}

}  // namespace

class ShapedModel : public ::testing::TestWithParam<ShapeCase> {};

// Calculate sums its Lorentzian and Voigt lines by convolution on the lattice; the closed form
// must give the same spectrum, with each line's width following its projection m.
TEST_P(ShapedModel, agreesWithCalculate)
{
    const ShapeCase& c = GetParam();
    CouplingTable table = makeTable(c.rows);
    CalcSettings settings;
    settings.sigma = c.sigma;
    settings.lineShape = c.shape;
    Calculator calculator;
    ASSERT_TRUE(calculator.calculate(table, settings).drawn);
    const Spectrum& expected = calculator.spectrum();

    const ModelInput in = modelInput(table);
    const auto model = SpectrumModel::build(in.groups, 100000);
    ASSERT_TRUE(model);
    ModelSpectrum m;
    ASSERT_TRUE(model->evaluate(in.couplings, widthsOf(c), gridOf(expected), {}, false, m));
    // The sizes must agree before the loop indexes both. The limit of 1e-5 in the loop is wider
    // than the 1e-8 used for Gaussian lines, and the loop stops at the first point outside it.
    ASSERT_EQ(m.value.size(), expected.y_sum.size());
    for (std::size_t i = 0; i < m.value.size(); ++i)
        ASSERT_NEAR(m.value[i], expected.y_sum[i], 1e-5) << "point " << i;
}

TEST_P(ShapedModel, derivativesMatchCentralDifferences)
{
    const ShapeCase& c = GetParam();
    const ModelInput in = modelInput(makeTable(c.rows));
    const auto model = SpectrumModel::build(in.groups, 100000);
    ASSERT_TRUE(model);
    const FieldGrid grid{-30, 60, 600};
    const LineWidths widths = widthsOf(c);
    ModelSpectrum m;
    ASSERT_TRUE(model->evaluate(in.couplings, widths, grid, {}, true, m));
    const std::size_t g = in.couplings.size();
    // The couplings are followed by sigma, gamma, B and C, whatever the shape. A parameter without
    // effect on a case still has its column, which must then be zero within the tolerance.
    ASSERT_EQ(m.parameterCount, static_cast<int>(g) + 4);
    const double h = 1e-6;
    for (std::size_t p = 0; p < g + 4; ++p) {
        std::vector<double> up = in.couplings, down = in.couplings;
        // Fresh copies for each parameter, so that one step does not carry over into the next.
        LineWidths wUp = widths, wDown = widths;
        if (p < g) {
            up[p] += h;
            down[p] -= h;
        } else {
            // The order must be that of the derivative columns, as p - g selects the width to
            // step: p = g + 1 is gamma. The pointers refer to the copies of this pass.
            double* const u[] = {&wUp.sigma, &wUp.gamma, &wUp.B, &wUp.C};
            double* const d[] = {&wDown.sigma, &wDown.gamma, &wDown.B, &wDown.C};
            *u[p - g] += h;
            *d[p - g] -= h;
        }
        ModelSpectrum mUp, mDown;
        ASSERT_TRUE(model->evaluate(up, wUp, grid, {}, false, mUp));
        ASSERT_TRUE(model->evaluate(down, wDown, grid, {}, false, mDown));
        for (std::size_t i = 0; i < m.value.size(); ++i) {
            const double numeric = (mUp.value[i] - mDown.value[i]) / (2 * h);
            // Each point has g + 4 columns, so the stride changes with the number of groups.
            ASSERT_NEAR(m.derivative[i * (g + 4) + p], numeric, 1e-3 * (1 + std::abs(numeric)))
                << "parameter " << p << " point " << i;
        }
    }
}

// The first two cases use one width for all lines. In the last two the width varies over row 1 and
// row 2, so a mistake in the group index would show, and B has opposite signs.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ShapedModel,
    ::testing::Values(
        ShapeCase{"lorentzian", {proton("4.9", "2"), nitrogen("7.3")}, "1.0", {LineShape::Lorentzian, 0.35, {}}},
        ShapeCase{"voigt", {proton("4.9", "2"), nitrogen("7.3")}, "0.4", {LineShape::Voigt, 0.25, {}}},
        ShapeCase{"voigtVaryingOverTheNitrogen",
                  {nitrogen("13")},
                  "0.4",
                  {LineShape::Voigt, 0.3, {1, 0.08, 0.05}}},
        ShapeCase{"lorentzianVaryingOverTheProtons",
                  {nitrogen("7.3"), proton("2.5", "2")},
                  "1.0",
                  {LineShape::Lorentzian, 0.4, {2, -0.06, 0.03}}}),
    [](const ::testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

TEST(SpectrumModel, refusesALorentzianWidthThatIsNotAboveZero)
{
    const auto model = SpectrumModel::build({{2, 1, 1}}, 100);
    ASSERT_TRUE(model);
    const std::vector<double> couplings{13};
    LineWidths w{LineShape::Lorentzian, 1, 0.2, 0, 0.3, 0};  // m = -1 gives -0.1 G
    ModelSpectrum m;
    // One line without a positive width is enough to fail the whole evaluation, although m = 0 and
    // m = 1 give 0.2 and 0.5 G.
    EXPECT_FALSE(model->evaluate(couplings, w, FieldGrid{-30, 60, 600}, {}, false, m));
    // Now m = -1 gives 0.2 - 0.1 = 0.1 G, and the same model evaluates again after the failure.
    w.B = 0.1;
    EXPECT_TRUE(model->evaluate(couplings, w, FieldGrid{-30, 60, 600}, {}, false, m));
}
