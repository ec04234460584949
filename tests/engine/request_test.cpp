// The request's one check: each setting that cannot be used is refused with a message naming it,
// and the calculation refuses it with the same message when it comes to need the setting.

#include "engine/numtext.h"
#include "engine/pipeline.h"
#include "engine/request.h"
#include "engine/resonance.h"
#include "tests/support/tables.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace velmora;
using velmora::testing::makeTable;
using velmora::testing::nitrogen;

namespace {

// NaN makes every ordered comparison false, so a check written as "refuse if below the limit"
// would let it through. The NaN rows catch that.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One row of the table: a single change to a usable request and the exact text expected back. With
// calculationToo false the test ends after the request's own check and never runs the calculation.
struct RefusalCase {
    const char* name;
    // Applied to a fresh request for each row, so whatever the row does not touch keeps its
    // accepted value and only the listed change can cause the refusal.
    std::function<void(CalcRequest&)> change;
    std::string message;         // empty: accepted
    bool calculationToo = true;  // the overlay is the front ends' alone
};

// Prints the row's name, since googletest would otherwise dump the bytes of a struct that holds a
// std::function.
void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

// The accepted starting point of all rows, which the "defaults" row confirms by changing nothing.
// It fills the species a new request already holds: front() would be undefined on an empty list.
CalcRequest usable()
{
    CalcRequest r;
    r.species.front().table = makeTable({nitrogen("15.3")});
    return r;
}

// A further species whose table has one row. The default weight of 100 keeps the sum of weights
// above 0 even when the first species is given 0.
SpeciesRequest second(double weight = 100)
{
    SpeciesRequest s;
    s.table = makeTable({nitrogen("12")});
    s.weight = weight;
    return s;
}

std::string farCentre()
{
    // The centre field is inversely proportional to g, so 1e-300 puts it near 6.8e303 G, still
    // finite in a double. The expected text is computed here because it must carry the same digits
    // as the message, produced by the same formatter.
    const long double shift = centreField(1e-300, 9.5) - centreField(2.0023, 9.5);
    return "Species 2 (g = 1E-300) resonates " + formatGeneral(shift) +
           " G from the first species' centre, beyond the 50000 G a field range may span.";
}

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

// Runs each row in two stages, the check alone and then the whole calculation on the same request,
// so the two cannot drift apart in what they refuse or in how they word it.
TEST_P(Refusal, namesTheSettingHereAndInTheCalculation)
{
    CalcRequest request = usable();
    GetParam().change(request);
    const std::optional<std::string> refusal = requestRefusal(request);
    if (GetParam().message.empty()) {
        // The streamed text is evaluated only if the expectation fails, which is just when the
        // optional holds a value to dereference.
        EXPECT_FALSE(refusal) << *refusal;
        // An accepted request must also calculate to its end; otherwise a check that lets too much
        // through would go unnoticed here.
        EXPECT_TRUE(calculate(request).finished());
        return;
    }
    // Has to be an ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(refusal);
    EXPECT_EQ(*refusal, GetParam().message);
    if (!GetParam().calculationToo)
        return;
    const CalcResult r = calculate(request);
    EXPECT_FALSE(r.finished());
    // A refused calculation must hand back no partial spectrum that a caller could take for a
    // result.
    EXPECT_TRUE(r.spectrum.empty());
    ASSERT_FALSE(r.messages.empty());
    // The last message is compared, so the calculation may report something else before it
    // refuses; the list must be non-empty for back() to be defined.
    EXPECT_EQ(r.messages.back(), GetParam().message);
}

// The last argument turns each row's name into the test name, so names must be unique and made of
// letters, digits or underscores, or googletest rejects them. The point counts are tried one step
// outside each limit: 99 and 10001 for a range of 100 to 10000.
INSTANTIATE_TEST_SUITE_P(
    Cases, Refusal,
    ::testing::Values(
        RefusalCase{"defaults", [](CalcRequest&) {}, ""},
        RefusalCase{"noSpecies", [](CalcRequest& r) { r.species.clear(); }, "There must be 1 to 64 species."},
        RefusalCase{"tooManySpecies", [](CalcRequest& r) { r.species.resize(kMaxSpecies + 1, r.species.front()); },
                    "There must be 1 to 64 species."},
        RefusalCase{"negativeWeight", [](CalcRequest& r) { r.species.front().weight = -1; },
                    "'-1' is not a valid weight (0 or above) (species 1)."},
        RefusalCase{"weightNotANumber", [](CalcRequest& r) { r.species.push_back(second(kNaN)); },
                    "'NAN' is not a valid weight (0 or above) (species 2)."},
        RefusalCase{"weightsAddUpToZero",
                    [](CalcRequest& r) {
                        // A weight of 0 is valid for a single species; it is the sum 0 + 0 that
                        // leaves nothing to divide the shares by.
                        r.species.front().weight = 0;
                        r.species.push_back(second(0));
                    },
                    "The weights of the species add up to 0: nothing to calculate."},
        RefusalCase{"oneWeightZeroIsFine",
                    [](CalcRequest& r) {
                        // Here the sum is 0 + 100, so the first species merely drops out and the
                        // request stands.
                        r.species.front().weight = 0;
                        r.species.push_back(second());
                    },
                    ""},
        RefusalCase{"frequencyZero", [](CalcRequest& r) { r.frequency = 0; },
                    "'0' is not a valid microwave frequency (GHz above 0)."},
        RefusalCase{"frequencyInfinite", [](CalcRequest& r) { r.frequency = kInf; },
                    "'INF' is not a valid microwave frequency (GHz above 0)."},
        RefusalCase{"frequencyBeyondAnySpectrometer", [](CalcRequest& r) { r.frequency = 1e18; },
                    "The microwave frequency must lie at or below 10000 GHz (1E18 GHz given): the fields would be "
                    "too coarse for the line positions."},
        RefusalCase{"frequencyAtTheLimitIsFine", [](CalcRequest& r) { r.frequency = 10000; }, ""},
        RefusalCase{"gZeroWithAFrequency",
                    [](CalcRequest& r) {
                        // The g-value is checked only when a frequency is set, so this row needs
                        // both lines. Without a frequency even g = -5 is accepted, as the next row
                        // shows.
                        r.frequency = 9.5;
                        r.species.front().g = 0;
                    },
                    "'0' is not a valid g-value (above 0) (species 1)."},
        RefusalCase{"gIgnoredWithoutAFrequency", [](CalcRequest& r) { r.species.front().g = -5; }, ""},
        RefusalCase{"shiftNotANumber", [](CalcRequest& r) { r.species.front().shift = kNaN; },
                    "'NAN' is not a valid field shift (gauss) (species 1)."},
        RefusalCase{"shiftBeyondAnyLattice",
                    [](CalcRequest& r) {
                        // No frequency is set, so the typed shift itself places the species. 1e30
                        // is a finite number and passes as such; it is the 50000 G limit that
                        // refuses it.
                        r.species.push_back(second());
                        r.species.back().shift = 1e30;
                    },
                    "The field shift of species 2, 1E30 G, lies beyond the 50000 G a field range may span."},
        RefusalCase{"gPlacingTheCentreBeyondAnyLattice",
                    [](CalcRequest& r) {
                        // With a frequency the species is placed by its g-value instead of its
                        // typed shift. 1e-300 is above 0 and so gets past the g-value check, but
                        // the centre it gives lies far outside the lattice.
                        r.frequency = 9.5;
                        r.species.push_back(second());
                        r.species.back().g = 1e-300;
                    },
                    farCentre()},
        RefusalCase{"ownSigmaZero", [](CalcRequest& r) { r.species.front().sigma = 0.0; },
                    "'0' is not a valid line width (sigma above 0) (species 1)."},
        RefusalCase{"exactWithoutAFrequency", [](CalcRequest& r) { r.positions = LinePositions::Exact; },
                    kExactNeedsFrequencyMessage},
        RefusalCase{"xScaleBelowOne", [](CalcRequest& r) { r.xScale = 0.5; },
                    "The field scale factor must lie between 1 and 10."},
        RefusalCase{"xScaleNotANumber", [](CalcRequest& r) { r.xScale = kNaN; },
                    "'NAN' is not a valid number (field scale factor)."},
        RefusalCase{"customFromNotBelowTo",
                    [](CalcRequest& r) {
                        // Equal ends are refused as well as reversed ones, because a range of no
                        // width has no room for a spectrum.
                        r.range.mode = FieldRangeMode::Custom;
                        r.range.custom = {5, 5};
                    },
                    "The field range needs From below To (Field range, From 5 G, To 5 G)."},
        RefusalCase{"customEndsThatShowTheSame",
                    [](CalcRequest& r) {
                        r.range.mode = FieldRangeMode::Custom;
                        // Doubles just above 1 are about 2.2e-16 apart, so To really is larger
                        // than From here, by some five steps. The row is refused because both ends
                        // show as 1.
                        r.range.custom = {1, 1 + 1e-15};
                    },
                    "The field range needs From below To (Field range, From 1 G, To 1 G)."},
        RefusalCase{"customFromNotANumber",
                    [](CalcRequest& r) {
                        r.range.mode = FieldRangeMode::Custom;
                        // NaN below 5 is false, so testing the order first would complain about
                        // From and To. The expected text names From, which means each end is
                        // checked as a number before the two are compared.
                        r.range.custom = {kNaN, 5};
                    },
                    "'NAN' is not a valid number (Field range, From)."},
        RefusalCase{"customBeyondTheLattice",
                    [](CalcRequest& r) {
                        r.range.mode = FieldRangeMode::Custom;
                        // Each side is measured from the centre: 60000 G on the left exceeds the
                        // 50000 G allowed, although 10 G on the right is well inside.
                        r.range.custom = {-60000, 10};
                    },
                    "The field range from -60000 G to 10 G is too wide to calculate: the couplings may span at "
                    "most 50000 G on either side of the centre."},
        RefusalCase{"observedWithoutASweep", [](CalcRequest& r) { r.range.mode = FieldRangeMode::Observed; },
                    "The field range cannot follow the observed spectrum: no observed spectrum with a sweep is "
                    "loaded."},
        RefusalCase{"lorentzianGammaZero",
                    [](CalcRequest& r) {
                        // Gamma counts only for a shape with a Lorentzian part, so the shape has
                        // to be set for the zero to be noticed.
                        r.shape = LineShape::Lorentzian;
                        r.gamma = 0;
                    },
                    "gamma, the half width of the Lorentzian line, must be above 0 G."},
        RefusalCase{"widthVariationNotANumber",
                    [](CalcRequest& r) {
                        r.shape = LineShape::Voigt;
                        // Row 1 exists in the table, which leaves the NaN as the only reason to
                        // refuse.
                        r.species.front().widthVariation = {1, kNaN, 0};
                    },
                    "The width variation B and C must be numbers (gauss)."},
        RefusalCase{"widthVariationOfAMissingRow",
                    [](CalcRequest& r) {
                        r.shape = LineShape::Voigt;
                        // The coupling table has a single row, so row 9 cannot be found. B is 0.1,
                        // a usable number, and cannot be the cause.
                        r.species.front().widthVariation = {9, 0.1, 0};
                    },
                    "Width variation: there is no row 9 in the coupling table."},
        RefusalCase{"widthVariationOfARowTheSecondSpeciesLacks",
                    [](CalcRequest& r) {
                        r.shape = LineShape::Lorentzian;
                        r.species.push_back(second());
                        // Row 2 is looked up in this species' own table, which has one row. The
                        // message names the species here, while the same fault in the first
                        // species is reported without a number.
                        r.species.back().widthVariation = {2, 0.1, 0};
                    },
                    "Width variation: there is no row 2 in the coupling table of species 2."},
        RefusalCase{"gaussianLinesIgnoreGammaAndWidthVariation",
                    [](CalcRequest& r) {
                        // The shape stays at its default. A negative gamma, a missing row and a
                        // NaN all pass together, so settings that the shape does not use must not
                        // block a calculation.
                        r.gamma = -1;
                        r.species.front().widthVariation = {9, kNaN, 0};
                    },
                    ""},
        RefusalCase{"sigmaZero",
                    [](CalcRequest& r) {
                        r.sigma = 0;
                        // The message quotes the text as typed, '0.0', where formatting the number
                        // would give '0'.
                        r.sigmaText = "0.0";
                    },
                    "'0.0' is not a valid line width (sigma must be a positive number)."},
        RefusalCase{"sigmaTypedAsText",
                    [](CalcRequest& r) {
                        // Text that is not a number comes with a NaN sigma, and the message still
                        // shows "abc" rather than NAN. In the next row only the number changes, so
                        // the text no longer agrees with it and '-2' is quoted instead.
                        r.sigma = kNaN;
                        r.sigmaText = "abc";
                    },
                    "'abc' is not a valid line width (sigma must be a positive number)."},
        RefusalCase{"sigmaThatItsTextDoesNotSay", [](CalcRequest& r) { r.sigma = -2; },
                    "'-2' is not a valid line width (sigma must be a positive number)."},
        RefusalCase{"sigmaBelowAnyLine", [](CalcRequest& r) { r.sigma = 1e-310; },
                    "The line width sigma must lie between 1E-6 and 1000000 G."},
        RefusalCase{"ownSigmaBeyondAnyLine", [](CalcRequest& r) { r.species.front().sigma = 1e7; },
                    "'10000000' is not a valid line width (sigma between 1E-6 and 1000000 G) (species 1)."},
        RefusalCase{"gammaBelowAnyLine",
                    [](CalcRequest& r) {
                        r.shape = LineShape::Voigt;
                        // Being above 0, this gets past the test for a positive gamma and meets
                        // the lower limit of 1E-6, which has a message of its own.
                        r.gamma = 1e-9;
                    },
                    "gamma, the half width of the Lorentzian line, must lie between 1E-6 and 1000000 G."},
        RefusalCase{"broadSigmaZero",
                    [](CalcRequest& r) {
                        // The switch is needed: with the broad component off, the next row has the
                        // same zero sigma accepted.
                        r.broad.on = true;
                        r.broad.sigma = 0;
                    },
                    "'0' is not a valid setting of the broad component."},
        RefusalCase{"broadOffIsNotChecked", [](CalcRequest& r) { r.broad.sigma = 0; }, ""},
        RefusalCase{"harmonicThree", [](CalcRequest& r) { r.harmonic = 3; },
                    "The harmonic must be 0 (absorption), 1 or 2 (first or second derivative), not 3."},
        RefusalCase{"harmonicNegative", [](CalcRequest& r) { r.harmonic = -1; },
                    "The harmonic must be 0 (absorption), 1 or 2 (first or second derivative), not -1."},
        RefusalCase{"absorptionAndSecondHarmonicAreFine",
                    [](CalcRequest& r) {
                        // A negative phase is valid down to -360, and the second harmonic may be
                        // combined with both modulation and phase.
                        r.harmonic = 2;
                        r.modAmp = 1.5;
                        r.phase = -90;
                    },
                    ""},
        RefusalCase{"modulationNegative", [](CalcRequest& r) { r.modAmp = -0.1; },
                    "'-0.1' is not a valid modulation amplitude (peak to peak, gauss, 0 or above)."},
        RefusalCase{"modulationNotANumber", [](CalcRequest& r) { r.modAmp = kNaN; },
                    "'NAN' is not a valid modulation amplitude (peak to peak, gauss, 0 or above)."},
        RefusalCase{"modulationBeyondAnyWidth", [](CalcRequest& r) { r.modAmp = 2e6; },
                    "The modulation amplitude must lie between 0 and 1000000 G."},
        RefusalCase{"modulationOfTheAbsorption",
                    [](CalcRequest& r) {
                        // Either value is valid alone; only the pair is refused, so this check has
                        // to look at two settings at once.
                        r.harmonic = 0;
                        r.modAmp = 0.5;
                    },
                    "Field modulation needs a harmonic of 1 or 2: the absorption (harmonic 0) is recorded without "
                    "it (modulation amplitude 0)."},
        RefusalCase{"phaseInfinite", [](CalcRequest& r) { r.phase = kInf; },
                    "'INF' is not a valid detection phase (degrees, -360 to 360)."},
        RefusalCase{"phaseBeyondATurn", [](CalcRequest& r) { r.phase = 361; },
                    "'361' is not a valid detection phase (degrees, -360 to 360)."},
        RefusalCase{"tooFewPoints", [](CalcRequest& r) { r.points = kMinPoints - 1; },
                    "The number of data points must lie between 100 and 10000."},
        RefusalCase{"tooManyPoints", [](CalcRequest& r) { r.points = kMaxPoints + 1; },
                    "The number of data points must lie between 100 and 10000."},
        RefusalCase{"overlayCentreBelowOne", [](CalcRequest& r) { r.overlay.obsCenter = 0; },
                    "The centre data point must be 1 or above.", false},
        RefusalCase{"overlayFieldFine", [](CalcRequest& r) { r.overlay.fieldFine = 21; },
                    "The field fine shift must lie between -20 and 20.", false},
        RefusalCase{"overlayYScale", [](CalcRequest& r) { r.overlay.yScale = 0; },
                    "The Y(obs) Scale must lie between 1 and 10000.", false},
        RefusalCase{"overlayYOffset", [](CalcRequest& r) { r.overlay.yOffset = -101; },
                    "The Y(obs) Offset must lie between -100 and 100.", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A refusal of the values comes before any cell is read; in the calculation a bad cell met
// first is reported first, as it always was.
TEST(RequestRefusal, theCalculationReportsACellItMeetsBeforeTheSetting)
{
    CalcRequest request = usable();
    // Only the third cell is unusable: it holds a word where the number of nuclei is expected.
    request.species.front().table = makeTable({{"14N (I=1)", "2", "one", "15.3"}});
    request.sigma = 0;
    // Shows that sigma = 0 would be refused by itself, so the cell's message below comes from the
    // order of the steps and not from an accepted sigma.
    EXPECT_TRUE(requestRefusal(request));
    const CalcResult r = calculate(request);
    EXPECT_EQ(r.stop, StopReason::InvalidInput);
    // One message means the calculation stopped at the cell and did not go on to add the refusal
    // of sigma.
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0], "'one' is not a valid number (row 1, column \"No. of Coupled Nuclei\").");
}

TEST(Request, eachSpeciesHasItsOwnWidthVariationAndTheCommonShape)
{
    CalcRequest request = usable();
    request.shape = LineShape::Voigt;
    request.gamma = 0.25;
    request.species.push_back(second());
    request.species.back().widthVariation = {1, 0.1, 0.2};
    // Shape and gamma come from the request and the width variation from the species. The first
    // species was given none, so its part stays empty and must not pick up the second one's
    // values.
    EXPECT_EQ(request.lineShapeOf(0), (LineShapeSettings{LineShape::Voigt, 0.25, {}}));
    EXPECT_EQ(request.lineShapeOf(1), (LineShapeSettings{LineShape::Voigt, 0.25, {1, 0.1, 0.2}}));
    EXPECT_FALSE(request.singleClassicSpecies());
    EXPECT_TRUE(usable().singleClassicSpecies());
}

}  // namespace
