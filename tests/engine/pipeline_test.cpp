// The one pipeline: every combination of field range, species, shift, line positions, line shape
// and width variation against a spectrum summed here line by line and term by term; the classic
// command bit for bit against the stages it always ran; the refusals of a spectrum that is zero
// but for rounding and of a range beyond the lattice, on every path.

#include "engine/calculation.h"
#include "engine/difgau.h"
#include "engine/exactsticks.h"
#include "engine/lineshapes.h"
#include "engine/numtext.h"
#include "engine/pipeline.h"
#include "engine/resonance.h"
#include "tests/support/tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <tuple>

using namespace velmora;
using velmora::testing::makeTable;
using velmora::testing::nitrogen;
using velmora::testing::proton;
using velmora::testing::Row;

namespace {

// ---- The composition table -------------------------------------------------------------------

enum class RangeKind { Automatic, Narrower, Wider, Observed };

// One cell of the table. requestOf turns it into the engine's input and expectedSpectrum into the
// values wanted, so a new field has to be handled in both or the two will describe different
// spectra.
struct Composition {
    RangeKind range;
    int species;  // 1 or 2
    bool oddShift;
    LinePositions positions;
    LineShape shape;
    bool varies;
};

// Two radicals whose couplings are whole hundredths of a gauss, so that their first-order lines
// follow in closed form on the 0.005 G lattice. The first row of each has a width variation.
struct RowValues {
    // Twice the nuclear spin, the number of equivalent nuclei and the coupling in hundredths of a
    // gauss, all whole so that firstOrderLines can add positions without rounding.
    int spin2, count, hundredths;
    long double share;  // abundance / 100
};
const std::vector<Row> kRowsA = {nitrogen("15.3"), proton("3.25", "2")};
// These values must repeat the rows above by hand: 15.3 G becomes 1530 and two protons of 3.25 G
// become {1, 2, 325}. Changing one without the other makes the expected spectrum wrong, not the
// engine.
const std::vector<RowValues> kValuesA = {{2, 1, 1530, 1}, {1, 2, 325, 1}};
const std::vector<Row> kRowsB = {proton("7.5"), Row{"13C (I=1/2)", "1", "1", "5.5", "30"}};
const std::vector<RowValues> kValuesB = {{1, 1, 750, 1}, {1, 1, 550, 0.3L}};
const WidthVariation kVariationA{1, 0.1, 0.05}, kVariationB{1, -0.05, 0.02};
constexpr double kShift = 3.217;  // gauss, off the lattice
constexpr double kOddG = 2.0061;  // with 9.5 GHz, about 6.4 G below g 2.0023
constexpr double kFrequency = 9.5;

// None of the three explicit spans is symmetric about 0, so a mirrored or recentred grid cannot
// pass. The narrower one also leaves out the outer lines of the first radical at 15.3 + 3.25 =
// 18.55 G, whose flanks still count inside it.
FieldSpan askedRange(RangeKind kind)
{
    switch (kind) {
    case RangeKind::Narrower:
        return {-7.3, 12.4};
    case RangeKind::Wider:
        return {-61.5, 58};
    case RangeKind::Observed:
        return {-30.25, 28.75};
    case RangeKind::Automatic:
        break;
    }
    // The automatic kind has no limits to ask for. expectedSpectrum works them out itself and does
    // not use this empty span.
    return {};
}

CalcRequest requestOf(const Composition& c)
{
    CalcRequest r;
    r.species.front().table = makeTable(kRowsA);
    // The weights 70 and 30 are repeated as totals in expectedSpectrum, 70 for one species and 100
    // for two, and have to be changed there as well.
    r.species.front().weight = 70;
    if (c.species == 2) {
        SpeciesRequest b;
        b.table = makeTable(kRowsB);
        b.weight = 30;
        // Only the second species has a width of its own. The first falls back on the request's
        // 0.4, so both ways of finding sigma are exercised in one spectrum.
        b.sigma = 0.6;
        r.species.push_back(b);
    }
    if (c.varies) {
        r.species.front().widthVariation = kVariationA;
        if (c.species == 2)
            r.species.back().widthVariation = kVariationB;
    }
    if (c.positions == LinePositions::Exact)
        r.frequency = kFrequency;
    r.positions = c.positions;
    // The shift is put on the last species, which is the only one when there is one. First-order
    // positions take it in gauss; exact positions get it through a different g value, because
    // there the centre follows from g and the frequency. Both arms of the conditional are lvalues,
    // so the assignment writes to the chosen member.
    if (c.oddShift)
        (c.positions == LinePositions::Exact ? r.species.back().g : r.species.back().shift) =
            c.positions == LinePositions::Exact ? kOddG : kShift;
    r.sigma = 0.4;
    r.sigmaText = "0.4";
    r.shape = c.shape;
    r.gamma = 0.3;
    r.points = 700;
    // An observed span and a custom span are stored in different members, so the mode and the
    // member filled have to go together. Automatic leaves the request's range as it was
    // constructed.
    if (c.range == RangeKind::Observed) {
        r.range.mode = FieldRangeMode::Observed;
        r.range.observed = askedRange(c.range);
    } else if (c.range != RangeKind::Automatic) {
        r.range.mode = FieldRangeMode::Custom;
        r.range.custom = askedRange(c.range);
    }
    return r;
}

// A species' lines about its own centre, with m over its first row, formed here: m_I = +I at
// the lowest field, B = B0 - a m_I.
struct Line {
    // The fields are in gauss from the species' centre, without its shift, which expectedSpectrum
    // adds later. The intensities of one species add up to 100.
    long double field, intensity, m;
};

std::vector<Line> firstOrderLines(const std::vector<RowValues>& rows)
{
    // Positions are kept as integers so that lines which coincide merge exactly. The key holds 2m
    // as well, because two lines at one field with different m have different widths and must stay
    // apart.
    std::map<std::pair<long long, long long>, long double> lines{{{0, 0}, 100}};  // (0.005 G, 2m)
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const RowValues& v = rows[r];
        // Each nucleus splits every line so far into spin2 + 1 equal parts. For the second
        // radical, 100 first becomes 50 at -3.75 and 50 at 3.75 G. The 30 % row then leaves 35 at
        // each place and puts 7.5 at 2.75 G to either side, and the total is still 100.
        for (int nucleus = 0; nucleus < v.count; ++nucleus) {
            std::map<std::pair<long long, long long>, long double> next;
            for (const auto& [at, intensity] : lines) {
                // One step is half a coupling in 0.005 G units: 1530 x (-2, 0, 2) x 0.005 gives
                // -15.3, 0 and 15.3 G. At j = 0, the lowest field, 2m is +spin2. Rows after the
                // first add nothing to m.
                for (int j = 0; j <= v.spin2; ++j)
                    next[{at.first + static_cast<long long>(v.hundredths) * (2 * j - v.spin2),
                          at.second + (r == 0 ? v.spin2 - 2 * j : 0)}] += intensity * v.share / (v.spin2 + 1);
                // The molecules without this nucleus keep their line where it was. At full
                // abundance the step is left out, since it would otherwise add lines of zero
                // intensity.
                if (v.share != 1)
                    next[at] += (1 - v.share) * intensity;
            }
            lines = std::move(next);
        }
    }
    std::vector<Line> out;
    // The map is sorted by its key, so the lines come out in order of increasing field.
    for (const auto& [at, intensity] : lines)
        out.push_back({at.first * 0.005L, intensity, at.second / 2.0L});
    return out;
}

std::vector<Line> exactLines(const std::vector<Row>& rows, double g)
{
    // The exact positions come from the engine's own stick calculation, not from a second
    // derivation. The exact compositions therefore test how lines are placed, weighted, broadened
    // and summed, but not the exact positions themselves.
    const ExactRowsRead read = exactRows(makeTable(rows));
    const ExactProjectedSticks sticks = exactProjectedSticks(read.rows, g, kFrequency, 1);
    std::vector<Line> out;
    // The engine's intensities are fractions here and are brought to the total of 100 that
    // firstOrderLines uses, so that both kinds can go through the same sum.
    for (const ProjectedLine& l : sticks.lines)
        out.push_back({l.field, 100.0L * l.intensity, l.m});
    return out;
}

// One line at u gauss from its centre as detected (the first derivative by default), term by
// term.
long double lineTerm(LineShape shape, double sigma, long double gamma, long double u, const Detection& detection = {})
{
    // Any detection other than the plain one goes to the engine's single-line function for all
    // three shapes. The closed forms below hold for the unmodulated first derivative alone.
    if (!detection.plain())
        return detectedLine(shape, sigma, static_cast<double>(gamma), detection, static_cast<double>(u));
    // A Gaussian takes no gamma, so a width variation leaves the Gaussian compositions unchanged;
    // a Lorentzian in turn takes no sigma.
    if (shape == LineShape::Gaussian)
        return dif_gau(sigma, static_cast<double>(u), 0);
    if (shape == LineShape::Lorentzian) {
        // The derivative of (gamma / pi) / (u^2 + gamma^2) with respect to u: positive on the
        // low-field side, zero at the centre, negative above it.
        const long double q = u * u + gamma * gamma;
        return -2 * gamma * u / (std::numbers::pi_v<long double> * q * q);
    }
    return voigtLine(sigma, static_cast<double>(gamma), static_cast<double>(u)).first;
}

struct Expected {
    double from = 0, to = 0;
    std::vector<long double> y;  // normalised
};

Expected expectedSpectrum(const Composition& c, const CalcRequest& request)
{
    // Both species are prepared before the range is worked out, because exact lines may widen it.
    // With one species the second list stays empty and the loops below never reach it.
    const std::vector<std::vector<Line>> lines = {
        c.positions == LinePositions::Exact ? exactLines(kRowsA, request.species[0].g) : firstOrderLines(kValuesA),
        c.species == 1                        ? std::vector<Line>{}
        : c.positions == LinePositions::Exact ? exactLines(kRowsB, request.species[1].g)
                                              : firstOrderLines(kValuesB)};
    const long double weights = c.species == 1 ? 70 : 100;
    Expected e;
    // The automatic range: each species' first-order half-width 1.5 x sum of I n |a| rounded,
    // plus 1 G, widened to its exact lines with 1 G to spare, plus its shift; the widest.
    long double half = 0;
    for (int s = 0; s < c.species; ++s) {
        const std::vector<RowValues>& rows = s == 0 ? kValuesA : kValuesB;
        // For the first radical the sum is 1 x 1 x 15.3 + 0.5 x 2 x 3.25 = 18.55; 1.5 times that
        // is 27.825, rounded to 28, and with the extra gauss the half-width is 29. The second
        // gives 6.5, 9.75, 10 and 11. The abundance does not enter, so a rare isotope widens the
        // range as much as a common one.
        long double sum = 0;
        for (const RowValues& v : rows)
            sum += v.spin2 / 2.0L * v.count * v.hundredths / 100;
        long double own = std::nearbyint(1.5L * sum) + 1;
        if (c.positions == LinePositions::Exact)
            for (const Line& l : lines[static_cast<std::size_t>(s)])
                own = std::max(own, std::ceil(std::fabs(l.field)) + 1);
        // A shift of 3.217 G counts as 4. On the first radical alone it widens the range to 33; on
        // the second it gives 11 + 4 = 15, and the first radical's 29 still decides.
        const long double shift = speciesShifts(request)[static_cast<std::size_t>(s)];
        half = std::max(half, own + std::ceil(std::fabs(shift)));
    }
    const FieldSpan asked = askedRange(c.range);
    // The automatic range is symmetric about 0 even when only one species is shifted, while a
    // range asked for is taken over unchanged.
    e.from = c.range == RangeKind::Automatic ? static_cast<double>(-half) : asked.from;
    e.to = c.range == RangeKind::Automatic ? static_cast<double>(half) : asked.to;

    const std::vector<long double> shifts = speciesShifts(request);
    const double range = static_cast<double>(static_cast<long double>(e.to) - e.from);
    for (int i = 0; i <= request.points; ++i) {
        // The field is formed in long double and then rounded to double, the type of the
        // spectrum's x values, so that the lines are evaluated at fields a Spectrum can hold and
        // not at slightly finer ones.
        const long double x = static_cast<double>(e.from + static_cast<long double>(i) * range / request.points);
        long double y = 0;
        for (int s = 0; s < c.species; ++s) {
            const SpeciesRequest& sp = request.species[static_cast<std::size_t>(s)];
            const WidthVariation& v = sp.widthVariation;
            for (const Line& l : lines[static_cast<std::size_t>(s)]) {
                // The half width is formed anew for each line from its own m. Exact lines carry m
                // too, so the same expression serves both kinds of positions.
                const long double gamma = request.gamma + v.B * l.m + v.C * l.m * l.m;
                const long double u = x - (l.field + shifts[static_cast<std::size_t>(s)]);
                y += sp.weight / weights * l.intensity *
                     lineTerm(request.shape, sp.sigma.value_or(request.sigma), gamma, u, request.detection());
            }
        }
        e.y.push_back(y);
    }
    // The largest signed value becomes 100, not the largest magnitude, so the negative lobes may
    // reach below -100. The maximum is taken over the grid points only, so a narrow range is
    // normalised to what lies inside it.
    const long double largest = *std::max_element(e.y.begin(), e.y.end());
    for (long double& y : e.y)
        y = y * 100 / largest;
    return e;
}

using CompositionTuple = std::tuple<RangeKind, int, bool, LinePositions, LineShape, bool>;

Composition compositionOf(const CompositionTuple& t)
{
    return {std::get<0>(t), std::get<1>(t), std::get<2>(t), std::get<3>(t), std::get<4>(t), std::get<5>(t)};
}

std::string nameOf(const ::testing::TestParamInfo<CompositionTuple>& info)
{
    // The two name lists are indexed by the enum values and have to follow the order of the
    // enumerators. The test framework requires the names to be unique and made of letters, digits
    // and underscores.
    const Composition c = compositionOf(info.param);
    const char* ranges[] = {"automatic", "narrower", "wider", "observed"};
    const char* shapes[] = {"gaussian", "lorentzian", "voigt"};
    return std::string(ranges[static_cast<int>(c.range)]) + "_" + std::to_string(c.species) + "species_" +
           (c.oddShift ? "oddShift_" : "noShift_") + (c.positions == LinePositions::Exact ? "exact_" : "firstOrder_") +
           shapes[static_cast<int>(c.shape)] + (c.varies ? "_varying" : "_fixed");
}

class Compose : public ::testing::TestWithParam<CompositionTuple> {};

TEST_P(Compose, gridIsAsAskedAndValuesAreTheDirectSum)
{
    const Composition c = compositionOf(GetParam());
    const CalcRequest request = requestOf(c);
    // The streamed text is evaluated only when the assertion fails, so the refusal is dereferenced
    // only when there is one.
    ASSERT_FALSE(requestRefusal(request)) << *requestRefusal(request);
    const CalcResult r = calculate(request);
    ASSERT_TRUE(r.finished()) << (r.messages.empty() ? "" : r.messages.back());

    const Expected e = expectedSpectrum(c, request);
    const Spectrum& s = r.spectrum;
    // N steps give N + 1 points. The size is asserted, not merely expected, because the values are
    // indexed together further down.
    ASSERT_EQ(s.x_real.size(), static_cast<std::size_t>(request.points) + 1);
    EXPECT_EQ(s.x_real.front(), e.from);
    EXPECT_DOUBLE_EQ(s.x_real.back(), e.to);  // from + N steps: within rounding of To
    ASSERT_TRUE(r.range);
    EXPECT_EQ(r.range->from, e.from);
    EXPECT_EQ(r.range->to, e.to);

    // Gaussian lines are summed exactly (rounding only); the other shapes through a convolution
    // or a tabulated kernel, true to 1e-7 of the largest value.
    const long double tolerance = c.shape == LineShape::Gaussian ? 1e-9L : 2e-6L;
    long double worst = 0;
    for (std::size_t i = 0; i < e.y.size(); ++i)
        worst = std::max(worst, std::fabs(s.y_sum[i] - e.y[i]));
    EXPECT_LE(worst, tolerance);
    // Unlike the other values the maximum has to be exactly 100.0, with no room for rounding in
    // the normalisation.
    EXPECT_EQ(*std::max_element(s.y_sum.begin(), s.y_sum.end()), 100.0);

    double total = 0;
    // The sticks of both species together give 100, so the weights must have been turned into
    // shares: 70 of 70 for one species, 70 and 30 of 100 for two.
    for (const StickLine& l : r.sticks.lines)
        total += l.intensity;
    EXPECT_NEAR(total, 100, 1e-9);
    ASSERT_EQ(r.components.size(), static_cast<std::size_t>(c.species));
}

// The product is 4 x 2 x 2 x 2 x 3 x 2 = 192 compositions, each a test of its own, so a failure
// names the combination that broke.
INSTANTIATE_TEST_SUITE_P(Table, Compose,
                         ::testing::Combine(::testing::Values(RangeKind::Automatic, RangeKind::Narrower,
                                                              RangeKind::Wider, RangeKind::Observed),
                                            ::testing::Values(1, 2), ::testing::Bool(),
                                            ::testing::Values(LinePositions::FirstOrder, LinePositions::Exact),
                                            ::testing::Values(LineShape::Gaussian, LineShape::Lorentzian,
                                                              LineShape::Voigt),
                                            ::testing::Bool()),
                         nameOf);

// ---- The detection on every path ------------------------------------------------------------------

struct DetectionCase {
    const char* name;
    int harmonic;
    double modAmp, phase;
};

using DetectionTuple = std::tuple<LinePositions, LineShape, DetectionCase>;

class Detected : public ::testing::TestWithParam<DetectionTuple> {};

// Two species, one shifted, each with its width variation: every shape and detection against the
// detected lines summed here (the Gaussian ones too, which leave the classic sum).
TEST_P(Detected, spectrumIsTheDirectSumOfTheDetectedLines)
{
    const auto& [positions, shape, detection] = GetParam();
    // The range is fixed so that the detection changes the values only and not the grid.
    const Composition c{RangeKind::Wider, 2, true, positions, shape, true};
    CalcRequest request = requestOf(c);
    // The detection has to be set before expectedSpectrum is called, since that reads it back from
    // the request for its own lines.
    request.harmonic = detection.harmonic;
    request.modAmp = detection.modAmp;
    request.phase = detection.phase;
    ASSERT_FALSE(requestRefusal(request)) << *requestRefusal(request);
    const CalcResult r = calculate(request);
    ASSERT_TRUE(r.finished()) << (r.messages.empty() ? "" : r.messages.back());
    const Expected e = expectedSpectrum(c, request);
    ASSERT_EQ(r.spectrum.y_sum.size(), e.y.size());
    long double worst = 0;
    for (std::size_t i = 0; i < e.y.size(); ++i)
        worst = std::max(worst, std::fabs(r.spectrum.y_sum[i] - e.y[i]));
    EXPECT_LE(worst, 2e-6L);
    ASSERT_EQ(r.components.size(), 2u);
    // The components carry the same normalisation as the sum, so they add up to it point by point.
    // If each were scaled to its own maximum, this would fail. Every seventh point is enough for
    // such a check.
    for (std::size_t i = 0; i < e.y.size(); i += 7)
        EXPECT_NEAR(r.components[0].y_sum[i] + r.components[1].y_sum[i], r.spectrum.y_sum[i], 1e-9);
}

std::string detectedName(const ::testing::TestParamInfo<DetectionTuple>& info)
{
    const char* shapes[] = {"gaussian", "lorentzian", "voigt"};
    return std::string(std::get<0>(info.param) == LinePositions::Exact ? "exact_" : "firstOrder_") +
           shapes[static_cast<int>(std::get<1>(info.param))] + "_" + std::get<2>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Detected,
    ::testing::Combine(::testing::Values(LinePositions::FirstOrder, LinePositions::Exact),
                       ::testing::Values(LineShape::Gaussian, LineShape::Lorentzian, LineShape::Voigt),
                       ::testing::Values(DetectionCase{"absorption", 0, 0, 0}, DetectionCase{"second", 2, 0, 0},
                                         DetectionCase{"modulated", 1, 0.8, 0},
                                         DetectionCase{"overmodulatedSecond", 2, 2.5, 20},
                                         DetectionCase{"dispersion", 1, 0, 90},
                                         DetectionCase{"phaseError", 0, 0, -15})),
    detectedName);

// With the amplitude going to 0 the normalised spectrum becomes the unmodulated one.
TEST(Detected, vanishingModulationGivesTheUnmodulatedSpectrum)
{
    for (LineShape shape : {LineShape::Gaussian, LineShape::Lorentzian, LineShape::Voigt})
        for (int harmonic : {1, 2}) {
            CalcRequest request = requestOf({RangeKind::Automatic, 1, false, LinePositions::FirstOrder, shape, false});
            request.harmonic = harmonic;
            const CalcResult plain = calculate(request);
            // The same request is calculated again with only the amplitude changed, so both
            // results share one grid and can be compared by index. The allowed difference of 1e-5
            // is on a scale whose maximum is 100.
            request.modAmp = 1e-4;
            const CalcResult modulated = calculate(request);
            ASSERT_TRUE(plain.finished() && modulated.finished());
            for (std::size_t i = 0; i < plain.spectrum.y_sum.size(); ++i)
                ASSERT_NEAR(modulated.spectrum.y_sum[i], plain.spectrum.y_sum[i], 1e-5)
                    << static_cast<int>(shape) << " harmonic " << harmonic << " at " << i;
        }
}

// The broad component is detected as the lines are: the spectrum with it, less the one without,
// both before normalisation, is factor x the detected Gaussian of its width at the centre.
TEST(Detected, broadComponentFollowsTheLinesDetection)
{
    for (LineShape shape : {LineShape::Gaussian, LineShape::Voigt})
        for (const Detection& d : {Detection{0, 0, 0}, Detection{2, 0.7, 25}, Detection{1, 0, 60}}) {
            // A custom range keeps the grid the same with and without the broad component, which
            // the subtraction point by point depends on.
            CalcRequest request = requestOf({RangeKind::Wider, 1, false, LinePositions::FirstOrder, shape, false});
            request.harmonic = d.harmonic;
            request.modAmp = d.modAmp;
            request.phase = d.phase;
            const CalcResult without = calculate(request);
            // Switched on, with a width of 9 G and a factor of 3, the same 9 and 3 that the
            // expected values use.
            request.broad = {true, 9, 3};
            const CalcResult with = calculate(request);
            ASSERT_TRUE(without.finished() && with.finished());
            const std::vector<double>& x = with.spectrum.x_real;
            long double largest = 0;
            // The tolerance is taken relative to the largest magnitude of the broad line on this
            // grid, because the height of a detected line changes with harmonic, amplitude and
            // phase.
            for (double v : x)
                largest = std::max(largest, std::fabs(3.0L * detectedLine(LineShape::Gaussian, 9, 0, d, v)));
            for (std::size_t i = 0; i < x.size(); ++i) {
                // Each result was normalised with its own scale, and adding the broad component
                // changes the maximum. Dividing by the scale undoes this first; subtracting the
                // normalised values would mix two different units.
                const long double broad =
                    with.spectrum.y_sum[i] / with.scale - without.spectrum.y_sum[i] / without.scale;
                ASSERT_NEAR(broad, 3.0L * detectedLine(LineShape::Gaussian, 9, 0, d, x[i]), 1e-6L * largest)
                    << static_cast<int>(shape) << " harmonic " << d.harmonic << " at " << x[i];
            }
        }
}

// ---- Couplings off the lattice -------------------------------------------------------------------

struct OffLatticeCase {
    const char* name;
    // The lines wanted are written out by hand beside the table instead of being calculated, so
    // the test does not repeat the engine's way of splitting.
    std::vector<Row> rows;
    std::vector<Line> lines;  // field, intensity, m
};

using OffLatticeTuple = std::tuple<OffLatticeCase, LineShape>;

class OffLattice : public ::testing::TestWithParam<OffLatticeTuple> {};

// Every line kept at its own field, no line lost, and the spectrum the direct sum of them.
TEST_P(OffLattice, givesEveryLineAndTheDirectSum)
{
    const auto& [c, shape] = GetParam();
    CalcRequest request;
    request.species.front().table = makeTable(c.rows);
    request.shape = shape;
    request.sigma = 0.37;
    request.gamma = 0.21;
    const CalcResult r = calculate(request);
    ASSERT_TRUE(r.finished()) << (r.messages.empty() ? "" : r.messages.back());
    // The first message is read only if this fails, and then there is one. No message is expected,
    // since a coupling off the lattice is no longer a reason to lose lines or warn about them.
    EXPECT_TRUE(r.messages.empty()) << r.messages.front();
    ASSERT_EQ(r.sticks.lines.size(), c.lines.size());
    std::vector<long double> want;
    for (double x : r.spectrum.x_real) {
        long double y = 0;
        // No width variation is set, so every line has the same gamma and the m of the listed
        // lines plays no part in this sum.
        for (const Line& l : c.lines)
            y += l.intensity * lineTerm(shape, request.sigma, request.gamma, x - l.field);
        want.push_back(y);
    }
    const long double largest = *std::max_element(want.begin(), want.end());
    for (std::size_t i = 0; i < want.size(); ++i)
        ASSERT_NEAR(r.spectrum.y_sum[i], want[i] * 100 / largest, 2e-6L) << "at " << r.spectrum.x_real[i];
}

std::vector<OffLatticeCase> offLatticeCases()
{
    // 15.593 G is 3118.6 steps of 0.005 G. The protons are a subtler case: their outer lines at
    // 5.125 G are 1025 whole steps, but one proton alone moves a line by 2.5625 G, or 512.5 steps,
    // so rounding after each nucleus could misplace them.
    const long double third = 100.0L / 3;
    const long double fl = 15.593000411987305L;
    return {{"nitrogenOf43MHz", {nitrogen("15.593")}, {{-15.593L, third, 1}, {0, third, 0}, {15.593L, third, -1}}},
            {"protonsOfFiveAndAnEighth", {proton("5.125", "2")}, {{-5.125L, 25, 0}, {0, 50, 0}, {5.125L, 25, 0}}},
            {"nitrogenOfAFloat", {nitrogen("15.593000411987305")}, {{-fl, third, 1}, {0, third, 0}, {fl, third, -1}}}};
}

std::string offLatticeName(const ::testing::TestParamInfo<OffLatticeTuple>& info)
{
    const char* shapes[] = {"gaussian", "lorentzian", "voigt"};
    return std::string(std::get<0>(info.param).name) + "_" + shapes[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Tables, OffLattice,
                         ::testing::Combine(::testing::ValuesIn(offLatticeCases()),
                                            ::testing::Values(LineShape::Gaussian, LineShape::Lorentzian,
                                                              LineShape::Voigt)),
                         offLatticeName);

// ---- The limit on the work -----------------------------------------------------------------------

struct WorkCase {
    const char* name;
    CalcRequest request;
};

CalcRequest protonsRequest(std::vector<Row> rows, int species, LinePositions positions)
{
    CalcRequest r;
    r.species.front().table = makeTable(rows);
    // The further species are copies of the first, so the work grows in proportion to their number
    // while the table stays the same.
    r.species.resize(static_cast<std::size_t>(species), r.species.front());
    r.positions = positions;
    if (positions == LinePositions::Exact)
        r.frequency = 9.5;
    r.shape = LineShape::Lorentzian;
    r.gamma = 0.1;
    return r;
}

std::vector<WorkCase> workCases()
{
    // Twenty equivalent protons couple to total spins 0 to 10 with 1 + 3 + ... + 21 = 121 states,
    // and three such groups give 121 x 121 x 121 = 1,771,561 lines for each species.
    std::vector<WorkCase> cases;
    // Three species of 1.8 million exact lines each.
    cases.push_back(
        {"manyExactLinesOverSpecies",
         protonsRequest({proton("5.03", "20"), proton("3.11", "20"), proton("1.73", "20")}, 3, LinePositions::Exact)});
    // Narrow lines swept by a modulation far wider than they are: each detected line alone
    // would take a quadrature of thousands of nodes at millions of fields.
    CalcRequest swept = protonsRequest({proton("13.17", "2")}, 1, LinePositions::FirstOrder);
    swept.shape = LineShape::Voigt;
    // Both widths are 0.001 G against an amplitude of 100 G, a ratio of 100,000. There are very
    // few lines here, so a limit that only counted lines would let this through.
    swept.sigma = 0.001;
    swept.gamma = 0.001;
    swept.modAmp = 100;
    cases.push_back({"narrowLinesUnderAWideModulation", swept});
    return cases;
}

class Work : public ::testing::TestWithParam<WorkCase> {};

// Refused before any line is built, with a message that says why; the sticks alone still come.
TEST_P(Work, beyondTheLimitIsRefusedBeforeAnyLineIsBuilt)
{
    const CalcResult r = calculate(GetParam().request);
    EXPECT_EQ(r.stop, StopReason::TooMuchWork);
    ASSERT_FALSE(r.messages.empty());
    // rfind with start position 0 can match only at the beginning, so this asks whether the
    // message starts with the given text. The rest, which depends on the case, is left open.
    EXPECT_EQ(r.messages.back().rfind("The calculation is too large: ", 0), 0u) << r.messages.back();
    EXPECT_TRUE(r.sticks.lines.empty());
    EXPECT_TRUE(r.spectrum.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, Work, ::testing::ValuesIn(workCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The classic command, bit for bit -----------------------------------------------------------

struct ClassicCase {
    const char* name;
    std::vector<Row> rows;
    std::string xScale = "1.5";
    int points = 2000;
    bool broad = false;
};

// The test framework finds this function by argument lookup and prints the name for a failed case,
// in place of the bytes of the struct.
void PrintTo(const ClassicCase& c, std::ostream* os)
{
    *os << c.name;
}

class Classic : public ::testing::TestWithParam<ClassicCase> {};

// The stages the one-table command always ran, one after the other, on the same values: the
// range pass, the stick spectrum on its range, the line shape and normalisation.
TEST_P(Classic, isTheRangePassTheSticksAndTheLineShapeBitForBit)
{
    const ClassicCase& c = GetParam();
    CalcSettings settings;
    // The older stages take their settings as text and the request takes numbers. Each value below
    // must be given the same in both forms, or the comparison would fail for the settings and not
    // for the calculation.
    settings.xScaleDisp = c.xScale;
    settings.no_points = c.points;
    settings.broad = c.broad;
    settings.sigma2 = "20";
    settings.yFactor = "3";
    CouplingTable table = makeTable(c.rows);
    const RangePassResult range = rangePass(table, settings.xScaleDisp);
    const StickResult sticks = stickSpectrum(table, *range.gauss_min, *range.gauss_max);
    // The order matters, since each stage takes the result of the one before: the range pass
    // supplies the limits for the sticks, and the line shape needs both the sticks and those
    // limits.
    const LineShapeResult shaped = lineShape(sticks.sticks, *range.gauss_min, *range.gauss_max, settings);
    ASSERT_TRUE(shaped.spectrum);

    CalcRequest request;
    request.species.front().table = makeTable(c.rows);
    // The request is given the table with the unfilled rows removed, as a step of its own before
    // the calculation.
    purgeUnfilledRows(request.species.front().table);
    // The scale is parsed from the very text the older stages get, so that both start from the
    // same number.
    request.xScale = *parseReal(c.xScale);
    request.points = c.points;
    request.broad = {c.broad, 20, 3};
    const CalcResult r = calculate(request);
    ASSERT_TRUE(r.finished());
    EXPECT_EQ(r.messages, sticks.messages);
    EXPECT_EQ(r.peakNotFound, sticks.peakNotFound);
    // The range pass hands on its limits as text, so the new limits are compared in the form
    // formatGeneral gives them.
    EXPECT_EQ(formatGeneral(r.range->from), *range.gauss_min);
    EXPECT_EQ(formatGeneral(r.range->to), *range.gauss_max);
    // Vectors of doubles are compared with ==, without a tolerance. A change that merely reorders
    // a sum can alter the last bit and fail here.
    EXPECT_EQ(r.spectrum.x_real, shaped.spectrum->x_real);
    EXPECT_EQ(r.spectrum.y_sum, shaped.spectrum->y_sum);
    ASSERT_EQ(r.sticks.lines.size(), sticks.sticks.lines.size());
    for (std::size_t k = 0; k < r.sticks.lines.size(); ++k) {
        EXPECT_EQ(r.sticks.lines[k].field, sticks.sticks.lines[k].field);
        EXPECT_EQ(r.sticks.lines[k].intensity, sticks.sticks.lines[k].intensity);
    }
    EXPECT_EQ(r.sticks.gaussMin, sticks.sticks.gaussMin);
    EXPECT_EQ(r.sticks.n, sticks.sticks.n);
    ASSERT_EQ(r.components.size(), 1u);
    // With a single species its component is the whole spectrum, and it too has to match to the
    // last bit.
    EXPECT_EQ(r.components[0].y_sum, r.spectrum.y_sum);
}

// The tables vary one concern at a time: plain protons, another number of points, an abundance
// below 100 % with a wider scale, a coupling of 10.0001 G between the lattice points, and the
// broad component with an odd number of points.
INSTANTIATE_TEST_SUITE_P(
    Tables, Classic,
    ::testing::Values(ClassicCase{"proton", {proton()}},
                      ClassicCase{"naphthalene", {proton("4.90", "4"), proton("1.83", "4")}, "1.5", 1000},
                      ClassicCase{"platinum", {Row{"195Pt (I=1/2)", "1", "1", "10", "33.8"}, proton("2.5", "2")}, "3"},
                      ClassicCase{"lostLines", {nitrogen("3.1", "2"), Row{"13C (I=1/2)", "1", "1", "10.0001", "50"}}},
                      ClassicCase{"broad", {nitrogen("15.3"), proton("1.1", "3")}, "1.2", 777, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Refusals on every path --------------------------------------------------------------------

CalcRequest twoProtons(double shift)
{
    CalcRequest r;
    r.species.front().table = makeTable({proton()});
    // The second species is a full copy of the first, so only the shift tells the two apart.
    // Callers change the weight or the table afterwards.
    r.species.push_back(r.species.front());
    r.species.back().shift = shift;
    return r;
}

struct RoundingCase {
    const char* name;
    CalcRequest request;
    StopReason stop;
    // Lines that cancel to their rounding may leave a largest value at or below zero instead.
    bool orNothingAboveZero = false;
};

void PrintTo(const RoundingCase& c, std::ostream* os)
{
    *os << c.name;
}

CalcRequest withRange(CalcRequest r, FieldSpan span, LineShape shape = LineShape::Gaussian)
{
    // The request is taken by value, so the caller's own stays as it was and one base request can
    // serve several cases.
    r.range.mode = FieldRangeMode::Custom;
    r.range.custom = span;
    r.shape = shape;
    return r;
}

CalcRequest naphthalene()
{
    CalcRequest r;
    r.species.front().table = makeTable({proton("4.90", "4"), proton("1.83", "4")});
    return r;
}

class ZeroButRounding : public ::testing::TestWithParam<RoundingCase> {};

// A spectrum whose largest value is what the rounding of cancelling lines leaves would be
// normalised into values of 1e21, or into a flat line of 100: it is refused. Values that are
// small only because the points lie far out on the lines' flanks are real and are normalised.
TEST_P(ZeroButRounding, isRefusedWhileRealFlanksAreNot)
{
    const CalcResult r = calculate(GetParam().request);
    // The allowance is narrow: another reason to stop passes only where the case permits it, and
    // then only NothingToNormalise. All other outcomes must match the case exactly.
    if (!(GetParam().orNothingAboveZero && r.stop == StopReason::NothingToNormalise)) {
        EXPECT_EQ(r.stop, GetParam().stop) << (r.messages.empty() ? "" : r.messages.back());
    }
    if (r.finished()) {
        // A finished case must keep every value within 100 in magnitude, which normalising by a
        // mere rounding residue would break by many orders.
        for (double y : r.spectrum.y_sum)
            EXPECT_LE(std::fabs(y), 100);
        return;
    }
    EXPECT_TRUE(r.spectrum.empty());
    ASSERT_FALSE(r.messages.empty());
    EXPECT_EQ(r.messages.back().rfind("Nothing to normalise: the calculated spectrum", 0), 0u) << r.messages.back();
    // The sticks were formed before the refusal and are still returned, although there is no
    // spectrum to go with them.
    EXPECT_FALSE(r.sticks.lines.empty());
}

// The naphthalene lines lie symmetrically about 0, so the slopes of each pair cancel there and a
// range of 1e-300 G holds only rounding. Its outermost line is at 2 x 4.90 + 2 x 1.83 = 13.46 G,
// so from -22 to -20 G the nearest centre is 6.54 G away: the values are small but real.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZeroButRounding,
    ::testing::Values(
        RoundingCase{"speciesFarApartOnACoarseGrid", twoProtons(40000), StopReason::OnlyRounding},
        RoundingCase{"rangeNarrowerThanRounding", withRange(naphthalene(), {0, 1e-300}), StopReason::OnlyRounding},
        RoundingCase{"lorentzianRangeNarrowerThanRounding",
                     withRange(naphthalene(), {0, 1e-300}, LineShape::Lorentzian), StopReason::OnlyRounding, true},
        RoundingCase{"farFlanksAreReal", withRange(naphthalene(), {-22, -20}), StopReason::None},
        RoundingCase{"farLorentzianFlanksAreReal", withRange(naphthalene(), {-400, -300}, LineShape::Lorentzian),
                     StopReason::None}),
    [](const auto& info) { return std::string(info.param.name); });

struct WidePathCase {
    const char* name;
    int species;
    LinePositions positions;
};

class BeyondTheLattice : public ::testing::TestWithParam<WidePathCase> {};

TEST_P(BeyondTheLattice, isRefusedAlikeOnEveryPath)
{
    CalcRequest r = twoProtons(3.5);
    // A count of 1 drops the shifted second species again, and a count of 2 leaves the request as
    // it is.
    r.species.resize(static_cast<std::size_t>(GetParam().species));
    r.positions = GetParam().positions;
    if (r.positions == LinePositions::Exact)
        r.frequency = 9.5;
    r.range.mode = FieldRangeMode::Custom;
    r.range.custom = {-60000, 60000};
    CalcResult result = calculate(r);
    EXPECT_EQ(result.stop, StopReason::RangeTooWide);
    // The whole list is compared, so the paths must give this one message and nothing besides. The
    // limits appear in it as they were asked for.
    EXPECT_EQ(result.messages, std::vector<std::string>{rangeTooWideMessage("-60000", "60000")});

    // An automatic range beyond it: the couplings of one species.
    r.range = {};
    // The half-width is 1.5 x 0.5 x 70000 = 52500 plus 1 G, hence the 52501 in the message. The
    // exact paths must report the same figure, so their refusal may not depend on where the exact
    // lines would fall.
    r.species.front().table = makeTable({proton("70000")});
    result = calculate(r);
    EXPECT_EQ(result.stop, StopReason::RangeTooWide);
    ASSERT_EQ(result.messages.size(), 1u);
    EXPECT_EQ(result.messages[0].rfind("The field range from -52501 G to 52501 G is too wide", 0), 0u)
        << result.messages[0];
    EXPECT_TRUE(result.spectrum.empty());
}

INSTANTIATE_TEST_SUITE_P(Paths, BeyondTheLattice,
                         ::testing::Values(WidePathCase{"oneSpecies", 1, LinePositions::FirstOrder},
                                           WidePathCase{"twoSpecies", 2, LinePositions::FirstOrder},
                                           WidePathCase{"exact", 1, LinePositions::Exact},
                                           WidePathCase{"exactTwoSpecies", 2, LinePositions::Exact}),
                         [](const auto& info) { return std::string(info.param.name); });

struct AbundanceCase {
    const char* cell;
    LinePositions positions;
    bool refused;
};

class AbundanceBounds : public ::testing::TestWithParam<AbundanceCase> {};

// Beyond 0 to 100 % a share of the lines would be negative: refused, naming the row, on both
// kinds of line positions; the bounds themselves are fine.
TEST_P(AbundanceBounds, areKeptByTheCellReader)
{
    CalcRequest r;
    // The row under test is the second one, after a valid first row, so the "Row 2" of the message
    // shows that rows are counted from 1 and that the right one is named.
    r.species.front().table = makeTable({nitrogen("15.3"), Row{"13C (I=1/2)", "1", "1", "5", GetParam().cell}});
    r.positions = GetParam().positions;
    if (r.positions == LinePositions::Exact)
        r.frequency = 9.5;
    const CalcResult result = calculate(r);
    // At 0 % and 100 % the calculation has to run through to the end, so the check must include
    // both bounds.
    if (!GetParam().refused) {
        EXPECT_TRUE(result.finished());
        return;
    }
    EXPECT_EQ(result.stop, StopReason::InvalidInput);
    ASSERT_FALSE(result.messages.empty());
    // The cell is quoted as it was typed, "100.01" for example, not as a number formatted again.
    EXPECT_EQ(result.messages.back(),
              "Row 2: Abundance (%) must be from 0 to 100!! ('" + std::string(GetParam().cell) + "')");
}

INSTANTIATE_TEST_SUITE_P(Cells, AbundanceBounds,
                         ::testing::Values(AbundanceCase{"150", LinePositions::FirstOrder, true},
                                           AbundanceCase{"-5", LinePositions::FirstOrder, true},
                                           AbundanceCase{"100.01", LinePositions::Exact, true},
                                           AbundanceCase{"-0.5", LinePositions::Exact, true},
                                           AbundanceCase{"0", LinePositions::FirstOrder, false},
                                           AbundanceCase{"100", LinePositions::Exact, false}));

// A nitroxide's width variation as the literature writes it: B < 0 with B = B0 - a m_I, so the
// low-field line (m_I = +1) has half width gamma + B + C, the narrowest of the three, on
// first-order and exact positions alike. Each line's extremes lie 2 gamma_m / sqrt 3 apart.
class NitroxideWidths : public ::testing::TestWithParam<LinePositions> {};

TEST_P(NitroxideWidths, lowFieldLineIsTheNarrowestWithANegativeB)
{
    CalcRequest r;
    r.species.front().table = makeTable({nitrogen("15.6")});
    // The half widths become 0.3 - 0.1 + 0.04 = 0.24, then 0.3, then 0.3 + 0.1 + 0.04 = 0.44 G
    // with increasing field. The extremes of the lines are then about 0.277, 0.346 and 0.508 G
    // apart.
    r.species.front().widthVariation = {1, -0.1, 0.04};
    r.shape = LineShape::Lorentzian;
    r.gamma = 0.3;
    // On the first-order range of -24 to 24 G a step is 0.0048 G, so the tolerance of two steps,
    // 0.0096 G, is far below the 0.07 G between the two narrowest lines.
    r.points = 10000;
    r.positions = GetParam();
    if (r.positions == LinePositions::Exact)
        r.frequency = 9.5;
    const CalcResult result = calculate(r);
    ASSERT_TRUE(result.finished());
    ASSERT_EQ(result.sticks.lines.size(), 3u);
    const Spectrum& s = result.spectrum;
    const double spacing = s.x_real[1] - s.x_real[0];
    for (int k = 0; k < 3; ++k) {
        const double mI = 1 - k;  // increasing field: m_I = +1, 0, -1
        const double want = 2 * (0.3 - 0.1 * mI + 0.04 * mI * mI) / std::sqrt(3.0);
        const double centre = result.sticks.lines[static_cast<std::size_t>(k)].field;
        std::size_t top = 0, bottom = 0;
        for (std::size_t i = 0; i < s.x_real.size(); ++i) {
            // Only points within 3 G of the line are searched. The neighbours are about 15.6 G
            // away, so their extremes cannot be picked up by mistake.
            if (std::fabs(s.x_real[i] - centre) > 3)
                continue;
            // Index 0 doubles as the mark for "nothing found yet". This works because the first
            // grid point lies at the edge of the range, more than 3 G from every line, and is
            // never a candidate itself.
            if (top == 0 || s.y_sum[i] > s.y_sum[top])
                top = i;
            if (bottom == 0 || s.y_sum[i] < s.y_sum[bottom])
                bottom = i;
        }
        // A first derivative has its maximum below the centre and its minimum above it, so the
        // difference is positive in this order.
        EXPECT_NEAR(s.x_real[bottom] - s.x_real[top], want, 2 * spacing) << "line " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Positions, NitroxideWidths, ::testing::Values(LinePositions::FirstOrder, LinePositions::Exact),
                         [](const auto& info) { return info.param == LinePositions::Exact ? "exact" : "firstOrder"; });

TEST(Pipeline, aCancelStopsItWithoutASpectrum)
{
    // The flag is set before either call, so the outcome does not depend on timing between
    // threads.
    const std::atomic<bool> cancel{true};
    CalcRequest r = twoProtons(3.5);
    for (const CalcResult& result : {calculate(r, &cancel), calculateSticks(r, &cancel)}) {
        EXPECT_EQ(result.stop, StopReason::Cancelled);
        // A cancel is reported by the stop reason alone; it is not an error and leaves no message.
        EXPECT_TRUE(result.messages.empty());
        EXPECT_TRUE(result.spectrum.empty());
    }
}

TEST(Pipeline, sticksAloneAreTheSticksOfTheWholeCalculation)
{
    CalcRequest r = twoProtons(-3.5);
    // The first species keeps its weight of 100, so the shares are 100 / 125 = 80 % and 25 / 125 =
    // 20 %.
    r.species.back().weight = 25;
    const CalcResult sticks = calculateSticks(r);
    const CalcResult whole = calculate(r);
    ASSERT_TRUE(sticks.finished());
    EXPECT_TRUE(sticks.spectrum.empty());
    ASSERT_EQ(sticks.sticks.lines.size(), whole.sticks.lines.size());
    for (std::size_t k = 0; k < sticks.sticks.lines.size(); ++k) {
        // Both entry points must give the same bits, hence the exact comparison; the values worked
        // out by hand below are allowed 1e-12.
        EXPECT_EQ(sticks.sticks.lines[k].field, whole.sticks.lines[k].field);
        EXPECT_EQ(sticks.sticks.lines[k].intensity, whole.sticks.lines[k].intensity);
    }
    // 100 x 80 % at -5 and 5, 100 x 20 % at -8.5 and 1.5.
    const std::vector<StickLine> expected = {{-8.5, 10}, {-5, 40}, {1.5, 10}, {5, 40}};
    ASSERT_EQ(sticks.sticks.lines.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_NEAR(sticks.sticks.lines[k].field, expected[k].field, 1e-12);
        EXPECT_NEAR(sticks.sticks.lines[k].intensity, expected[k].intensity, 1e-12);
    }
    ASSERT_EQ(sticks.species.size(), 2u);
    // The shift and weight are reported as they were entered, so the weight stays 25 and does not
    // become the share of 20.
    EXPECT_EQ(sticks.species[1].shift, -3.5L);
    EXPECT_EQ(sticks.species[1].weight, 25);
}

}  // namespace
