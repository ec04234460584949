// The model the fit evaluates: the spectrum Calculate gives for the same request, and slopes
// that are those of its values, for every kind of value the fit varies.
#include "fit/mixturemodel.h"

#include "engine/numtext.h"
#include "engine/pipeline.h"
#include "engine/resonance.h"
#include "tests/support/tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

using namespace velmora;
using velmora::testing::makeTable;
using velmora::testing::nitrogen;
using velmora::testing::proton;
using velmora::testing::Row;

namespace {

// A request and the model of it, its values as the request holds them.
struct Built {
    MixtureModel model;
    // The point the slope tests start from; they move a copy of it and leave the model as built.
    MixtureState state;
};

// Translates a request by hand into the three things the model takes: the setup that stays fixed,
// the state of values that may vary, and the sigma group of each species. A field added to the
// request must be carried over here too, or the comparison with Calculate no longer compares the
// same spectrum.
Built build(const CalcRequest& request)
{
    MixtureSetup setup;
    MixtureState state;
    state.shape = request.shape;
    state.gamma = request.gamma;
    state.detection = request.detection();
    std::vector<int> groups;
    // The species that stands for the common sigma: the first one without a sigma of its own, or
    // -1 until one is met. If species 0 has its own sigma and species 1 and 2 do not, the groups
    // become 0, 1, 1.
    int common = -1;
    for (std::size_t k = 0; k < request.species.size(); ++k) {
        const SpeciesRequest& s = request.species[k];
        const ModelRowsRead rows = modelRows(s.table, request.positions);
        SpeciesState st;
        // The state holds couplings as magnitudes, so a sign in the table is dropped here.
        for (const ModelRow& r : rows.rows)
            st.couplings.push_back(std::abs(r.coupling));
        // Width variation names its row from 1, and 0 follows none. Gaussian lines follow none,
        // whatever the request says.
        const int followed = request.shape == LineShape::Gaussian ? 0 : s.widthVariation.row;
        // The result is dereferenced at once, so the requests used here must have tables from
        // which a pattern can be built.
        setup.species.push_back(*SpeciesPattern::build(rows.rows, followed, 100000));
        // Position means two things: a g-value when the request has a frequency, otherwise a shift
        // in gauss. Steps and grids in the tests below depend on which one it is.
        st.position = request.frequency ? s.g : s.shift;
        st.sigma = s.sigma.value_or(request.sigma);
        st.B = s.widthVariation.B;
        st.C = s.widthVariation.C;
        state.species.push_back(st);
        if (!s.sigma && common < 0)
            common = static_cast<int>(k);
        groups.push_back(s.sigma ? static_cast<int>(k) : common);
    }
    // Shares need the sum of the weights first, hence the second loop. Weights of 60 and 40 become
    // 0.6 and 0.4; the sum must not be 0.
    double weights = 0;
    for (const SpeciesRequest& s : request.species)
        weights += s.weight;
    for (std::size_t k = 0; k < request.species.size(); ++k)
        state.species[k].share = request.species[k].weight / weights;
    setup.positions = request.positions;
    setup.frequency = request.frequency;
    setup.broad = BroadComponent{request.broad.on, request.broad.sigma, request.broad.factor};
    // The setup and groups are moved into the model and not used again, while the state is copied
    // out beside it.
    return {MixtureModel(std::move(setup), std::move(groups)), state};
}

SpeciesRequest speciesOf(const std::vector<Row>& rows, double weight = 100, double shift = 0)
{
    SpeciesRequest s;
    s.table = makeTable(rows);
    s.weight = weight;
    s.shift = shift;
    return s;
}

// Neither species has its own sigma, so both fall in one group and the single Sigma slot of the
// slope test moves them together. There is no frequency, so 1.5 is a shift in gauss.
CalcRequest twoSpeciesApart()
{
    CalcRequest r;
    r.species = {speciesOf({nitrogen("14.9"), proton("14.9")}, 60),
                 speciesOf({nitrogen("16.1"), proton("23.02", "2")}, 40, 1.5)};
    r.sigma = 0.5;
    r.broad = {true, 30, 40};
    return r;
}

// The width follows row 1, the nitrogen, with B 0.05 and C 0.08. By gamma + B m + C m^2 its lines
// have Lorentzian widths of 0.43, 0.4 and 0.53 at m = -1, 0 and 1.
CalcRequest voigtVaryingOverNitrogen()
{
    CalcRequest r;
    r.species = {speciesOf({nitrogen("13"), proton("1.04", "2")})};
    r.shape = LineShape::Voigt;
    r.sigma = 0.2;
    r.gamma = 0.4;
    r.species[0].widthVariation = {1, 0.05, 0.08};
    return r;
}

CalcRequest lorentzianVarying()
{
    CalcRequest r = voigtVaryingOverNitrogen();
    r.shape = LineShape::Lorentzian;
    return r;
}

// With a frequency set, the species are placed by g, and the slightly different values put the two
// isotopes at different fields.
CalcRequest copperExact()
{
    CalcRequest r;
    r.species = {speciesOf({{"63Cu (I=3/2)", "3", "1", "80"}}, 69),
                 speciesOf({{"65Cu (I=3/2)", "3", "1", "85.7"}}, 31)};
    r.species[0].g = 2.12;
    r.species[1].g = 2.125;
    r.frequency = 9.4;
    r.positions = LinePositions::Exact;
    r.sigma = 8;
    r.broad = {true, 200, 50};
    return r;
}

// Over-modulated second-harmonic lines with a phase error, the broad component detected alike.
CalcRequest mixtureDetected()
{
    CalcRequest r = twoSpeciesApart();
    r.harmonic = 2;
    r.modAmp = 1.2;
    r.phase = 20;
    return r;
}

CalcRequest voigtModulated()
{
    CalcRequest r = voigtVaryingOverNitrogen();
    r.modAmp = 0.9;
    r.phase = -10;
    return r;
}

// Harmonic 0 asks for the absorption itself and not a derivative of it, and the phase adds the
// dispersion.
CalcRequest lorentzianAbsorptionWithDispersion()
{
    CalcRequest r = lorentzianVarying();
    r.harmonic = 0;
    r.phase = 30;
    return r;
}

// The grid of Calculate's spectrum of `request` over `span` gauss either side, on the model's axis.
FieldGrid gridOf(const CalcRequest& request, const Built& b, double span, int intervals)
{
    // With a frequency the model's axis is the absolute field, so the grid is laid around the
    // first species' centre; without one it is laid around 0. A span of 50 in 4000 intervals gives
    // points 0.025 G apart.
    const double origin = request.frequency ? b.model.centreOf(b.state.species.front()) : 0.0;
    return FieldGrid{origin - span, 2 * span, intervals};
}

struct AgreementCase {
    const char* name;
    // A function and not a finished request, so the request is built when its test runs.
    CalcRequest (*request)();
    double span;
    friend void PrintTo(const AgreementCase& c, std::ostream* os) { *os << c.name; }
};

}  // namespace

class ModelAgainstCalculate : public ::testing::TestWithParam<AgreementCase> {};

// Couplings in hundredths sit on Calculate's lattice, where both place every line alike.
TEST_P(ModelAgainstCalculate, givesTheSpectrumCalculateGives)
{
    CalcRequest request = GetParam().request();
    const double span = GetParam().span;
    // Both sides must cover the same window with the same number of points, because they are
    // compared index by index.
    request.range.mode = FieldRangeMode::Custom;
    request.range.custom = {-span, span};
    request.points = 4000;
    const CalcResult calc = calculate(request);
    ASSERT_TRUE(calc.finished());
    const Built b = build(request);
    ModelSpectrum m;
    // An empty list of slots asks for the values alone.
    ASSERT_TRUE(b.model.evaluate(b.state, gridOf(request, b, span, request.points), {}, m));
    ASSERT_EQ(m.value.size(), calc.spectrum.y_sum.size());
    // The largest single difference is tested, so one misplaced line cannot be averaged away.
    double worst = 0;
    for (std::size_t i = 0; i < m.value.size(); ++i)
        worst = std::max(worst, std::abs(m.value[i] - calc.spectrum.y_sum[i]));
    EXPECT_LT(worst, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, ModelAgainstCalculate,
    ::testing::Values(AgreementCase{"twoSpeciesShiftedWithBroadComponent", &twoSpeciesApart, 50},
                      AgreementCase{"voigtVaryingOverNitrogen", &voigtVaryingOverNitrogen, 25},
                      AgreementCase{"lorentzianVarying", &lorentzianVarying, 25},
                      AgreementCase{"copperExactPositions", &copperExact, 450},
                      AgreementCase{"mixtureDetected", &mixtureDetected, 50},
                      AgreementCase{"voigtModulated", &voigtModulated, 25},
                      AgreementCase{"lorentzianAbsorptionWithDispersion", &lorentzianAbsorptionWithDispersion, 25}),
    [](const ::testing::TestParamInfo<AgreementCase>& info) { return std::string(info.param.name); });

namespace {

struct SlopeCase {
    const char* name;
    CalcRequest (*request)();
    double span;
    // The values whose slopes are asked for, in the order in which the derivative array holds
    // them.
    std::vector<ModelSlot> slots;
    friend void PrintTo(const SlopeCase& c, std::ostream* os) { *os << c.name; }
};

// The state with the value of `slot` moved by h.
MixtureState moved(MixtureState s, const ModelSlot& slot, double h)
{
    // A kind that belongs to no one species may carry a negative index. It is raised to 0 so that
    // the reference is valid; such a kind does not use it.
    SpeciesState& sp = s.species[static_cast<std::size_t>(std::max(0, slot.species))];
    switch (slot.kind) {
    case SlotKind::Coupling:
        sp.couplings[static_cast<std::size_t>(slot.row)] += h;
        break;
    case SlotKind::Position:
        sp.position += h;
        break;
    case SlotKind::Share:
        sp.share += h;
        break;
    // Moves the sigma of every species, which matches the model's slope only while they all share
    // one group. That holds for the requests below.
    case SlotKind::Sigma:
        for (SpeciesState& each : s.species)
            each.sigma += h;
        break;
    // The step is taken in sigma^2 and turned back into a sigma. Going down needs a sigma^2 above
    // h: here 0.2 squared is 0.04, against a step of 1e-5.
    case SlotKind::SigmaSquared:
        for (SpeciesState& each : s.species)
            each.sigma = std::sqrt(each.sigma * each.sigma + h);
        break;
    case SlotKind::Gamma:
        s.gamma += h;
        break;
    case SlotKind::WidthB:
        sp.B += h;
        break;
    case SlotKind::WidthC:
        sp.C += h;
        break;
    case SlotKind::ModAmp:
        s.detection.modAmp += h;
        break;
    case SlotKind::Phase:
        s.detection.phase += h;
        break;
    }
    return s;
}

double stepOf(const ModelSlot& slot)
{
    // The step balances two errors of a central difference: too large and curvature shows, too
    // small and rounding does. For copper at 9.4 GHz, 1e-6 in g moves the centre of about 3168 G
    // by roughly 0.0015 G, little against a sigma of 8 G.
    switch (slot.kind) {
    case SlotKind::Position:
        return 1e-6;  // a g-value, or gauss of a shift
    case SlotKind::Share:
        return 1e-5;
    case SlotKind::ModAmp:
        return 1e-3;  // each amplitude tabulates its kernel afresh, to 1e-8 of the peak
    default:
        return 1e-5;
    }
}

}  // namespace

class ModelSlopes : public ::testing::TestWithParam<SlopeCase> {};

// Compares the model's own derivatives with central differences of its values. The values are
// taken as evaluate returns them, so a change in their normalisation counts as part of the slope.
TEST_P(ModelSlopes, areTheSlopesOfItsNormalisedValues)
{
    const SlopeCase& c = GetParam();
    const CalcRequest request = c.request();
    const Built b = build(request);
    // The grid is laid once from the unmoved state. Laid anew for each moved g, it would travel
    // with the lines and hide their shift.
    const FieldGrid grid = gridOf(request, b, c.span, 3000);
    ModelSpectrum m;
    ASSERT_TRUE(b.model.evaluate(b.state, grid, c.slots, m));
    const std::size_t points = m.value.size();
    for (std::size_t p = 0; p < c.slots.size(); ++p) {
        const double h = stepOf(c.slots[p]);
        ModelSpectrum up, down;
        // A share is moved alone, so for this evaluation the shares add up to 1 + h and not to 1.
        ASSERT_TRUE(b.model.evaluate(moved(b.state, c.slots[p], h), grid, {}, up));
        ASSERT_TRUE(b.model.evaluate(moved(b.state, c.slots[p], -h), grid, {}, down));
        double largest = 0, worst = 0;
        for (std::size_t i = 0; i < points; ++i) {
            const double expected = (up.value[i] - down.value[i]) / (2 * h);
            largest = std::max(largest, std::abs(expected));
            // Derivatives lie slot after slot, each a full run of points: with n points, slot 2
            // begins at 2n.
            worst = std::max(worst, std::abs(m.derivative[p * points + i] - expected));
        }
        // The bound below is relative to the largest slope, so a slot that moved nothing would
        // leave nothing to compare.
        ASSERT_GT(largest, 0) << "slot " << p;
        EXPECT_LT(worst, 2e-4 * largest) << "slot " << p;
    }
}

// A slot gives kind, species and row, both counted from 0, unlike the row in a width variation. So
// Coupling, 1, 1 is the second row of the second species, the 23.02 G protons of the first case.
INSTANTIATE_TEST_SUITE_P(
    Values, ModelSlopes,
    ::testing::Values(SlopeCase{"mixtureCouplingsShiftShareSigma",
                                &twoSpeciesApart,
                                50,
                                {{SlotKind::Coupling, 0, 0},
                                 {SlotKind::Coupling, 1, 1},
                                 {SlotKind::Position, 1, 0},
                                 {SlotKind::Share, 0, 0},
                                 {SlotKind::Share, 1, 0},
                                 {SlotKind::Sigma, 0, 0}}},
                      SlopeCase{"voigtWidthsAndCoupling",
                                &voigtVaryingOverNitrogen,
                                25,
                                {{SlotKind::Coupling, 0, 0},
                                 {SlotKind::Coupling, 0, 1},
                                 {SlotKind::SigmaSquared, 0, 0},
                                 {SlotKind::Gamma, 0, 0},
                                 {SlotKind::WidthB, 0, 0},
                                 {SlotKind::WidthC, 0, 0}}},
                      SlopeCase{"lorentzianWidths",
                                &lorentzianVarying,
                                25,
                                {{SlotKind::Coupling, 0, 1}, {SlotKind::Gamma, 0, 0}, {SlotKind::WidthC, 0, 0}}},
                      SlopeCase{"exactCouplingsAndGWithTheBroadComponent",
                                &copperExact,
                                450,
                                {{SlotKind::Coupling, 0, 0},
                                 {SlotKind::Coupling, 1, 0},
                                 {SlotKind::Position, 0, 0},
                                 {SlotKind::Position, 1, 0},
                                 {SlotKind::Sigma, 0, 0}}},
                      SlopeCase{"detectedMixtureWithItsModulationAndPhase",
                                &mixtureDetected,
                                50,
                                {{SlotKind::Coupling, 0, 0},
                                 {SlotKind::Position, 1, 0},
                                 {SlotKind::Sigma, 0, 0},
                                 {SlotKind::ModAmp, 0, 0},
                                 {SlotKind::Phase, 0, 0}}},
                      SlopeCase{"modulatedVoigt",
                                &voigtModulated,
                                25,
                                {{SlotKind::Coupling, 0, 0}, {SlotKind::ModAmp, 0, 0}, {SlotKind::Phase, 0, 0}}}),
    [](const ::testing::TestParamInfo<SlopeCase>& info) { return std::string(info.param.name); });

TEST(ModelSlopes, aVoigtSigmaOfZeroIsTheLorentzianWithASlopeThatDoesNotVanish)
{
    CalcRequest request = voigtVaryingOverNitrogen();
    Built b = build(request);
    for (SpeciesState& s : b.state.species)
        s.sigma = 0;
    const FieldGrid grid = gridOf(request, b, 25, 3000);
    ModelSpectrum voigt, lorentzian;
    // A Voigt line depends on sigma through its square, so the slope in sigma itself is 0 at sigma
    // 0 and would hold a solver there. The slope in sigma^2 is not 0, which is why this slot
    // exists beside Sigma.
    ASSERT_TRUE(b.model.evaluate(b.state, grid, {{SlotKind::SigmaSquared, 0, 0}}, voigt));
    // Gamma and the width variation stay as they are, so the shape is the one difference between
    // the two evaluations.
    MixtureState asLorentzian = b.state;
    asLorentzian.shape = LineShape::Lorentzian;
    ASSERT_TRUE(b.model.evaluate(asLorentzian, grid, {}, lorentzian));
    double slope = 0;
    for (std::size_t i = 0; i < voigt.value.size(); ++i) {
        EXPECT_NEAR(voigt.value[i], lorentzian.value[i], 1e-9);
        slope = std::max(slope, std::abs(voigt.derivative[i]));
    }
    EXPECT_GT(slope, 1.0);  // per square gauss: the sigma^2 block can leave 0 again
}

TEST(ModelLimits, refusesWidthsTheLinesCannotTake)
{
    CalcRequest request = lorentzianVarying();
    Built b = build(request);
    const FieldGrid grid = gridOf(request, b, 25, 1000);
    ModelSpectrum m;
    // With gamma 0.4 and B 0.05 the outer widths would be -0.65 at m = -1 and -0.55 at m = 1.
    b.state.species[0].C = -1;  // gamma + B m + C m^2 below 0 at m = +-1
    EXPECT_FALSE(b.model.evaluate(b.state, grid, {}, m));
    b.state.species[0].C = 0;
    // B is still 0.05, so the widths are now -0.05, 0 and 0.05. The model has to report this by
    // returning false.
    b.state.gamma = 0;
    EXPECT_FALSE(b.model.evaluate(b.state, grid, {}, m));  // a Lorentzian needs a width
}
