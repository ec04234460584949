// The automatic fit from a starting guess 15 % off, on synthetic spectra with 2 % noise: the
// whole fitSpectrum (staged solve, rounding, the check with Calculate); and the fit of a whole
// model (fitModel): mixtures, exact positions, many rows, a measured Voigt spectrum and an
// over-modulated second harmonic with a phase error, each
// benchmark failing when the fit misses what it must recover.
#include "engine/numtext.h"
#include "fit/modelfit.h"
#include "fit/observedsmoothing.h"
#include "fit/spectrumfit.h"
#include "observed/observedimport.h"
#include "tests/support/radicals.h"
#include "tests/support/synthetic.h"
#include "tests/support/tables.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

using namespace velmora;
using velmora::testing::makeTable;
using velmora::testing::ObservedRecipe;
using velmora::testing::nitrogen;
using velmora::testing::proton;
using velmora::testing::Row;

namespace {

void runFit(benchmark::State& state, const std::vector<Row>& startRows, const std::string& sigma,
            const ObservedRecipe& recipe)
{
    FitInput in;
    in.table = makeTable(startRows);
    in.settings.sigma = sigma;
    in.observed = syntheticObserved(recipe);
    in.overlay.obsCenter = in.observed.nobs() / 2;
    const std::atomic<bool> cancel{false};
    FitResult r;
    for (auto _ : state) {
        r = fitSpectrum(in, cancel);
        if (r.error)
            state.SkipWithError(r.error->c_str());
        // Not the double itself: GCC's register constraint in DoNotOptimize garbles a double
        // lvalue (google/benchmark issue 903).
        benchmark::DoNotOptimize(r.values.data());
    }
    state.counters["iterations"] = r.iterations;
    state.counters["rms"] = r.rmsRounded;
}

void NaphthaleneFromFifteenPercent(benchmark::State& state)
{
    runFit(state, {proton("5.64", "4"), proton("1.56", "4")}, "0.3",
           ObservedRecipe{{{1, 4, 4.90}, {1, 4, 1.83}}, 0.2, 3480, 0.04, 1024, 0.02, 11});
}
BENCHMARK(NaphthaleneFromFifteenPercent)->Unit(benchmark::kMillisecond);

void NitroxideFromFifteenPercent(benchmark::State& state)
{
    runFit(state, {Row{"14N (I=1)", "2", "1", "13.26"}, proton("0.23", "12")}, "0.1",
           ObservedRecipe{{{2, 1, 15.60}, {1, 12, 0.20}}, 0.1, 3480, 0.04, 1400, 0.02, 12});
}
BENCHMARK(NitroxideFromFifteenPercent)->Unit(benchmark::kMillisecond);

void ManganeseFromFifteenPercent(benchmark::State& state)
{
    runFit(state, {Row{"55Mn (I=5/2)", "5", "1", "100.51"}}, "3.5",
           ObservedRecipe{{{5, 1, 87.40}}, 3.0, 3480, 0.5, 1400, 0.02, 13});
}
BENCHMARK(ManganeseFromFifteenPercent)->Unit(benchmark::kMillisecond);

// The eight ordinary radicals from starts 20-30 % off, search and local fit on two threads.
void OrdinaryRadicalFromTwentyFivePercent(benchmark::State& state)
{
    const velmora::testing::RadicalCase c =
        velmora::testing::ordinaryRadicals().at(static_cast<std::size_t>(state.range(0)));
    state.SetLabel(c.name);
    runFit(state, c.startRows, c.startSigma, c.recipe);
}
BENCHMARK(OrdinaryRadicalFromTwentyFivePercent)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->UseRealTime();

// Smoothing of an evenly sampled spectrum of state.range(0) points with a width of a fifth of its
// span, the widest the first fit stage uses: time should grow as n log n.
void SmoothingWide(benchmark::State& state)
{
    const auto n = static_cast<int>(state.range(0));
    ObservedData d;
    for (int k = 0; k < n; ++k) {
        const double x = -50 + 100.0 * k / n;
        d.relativeField.push_back(x);
        d.intensity.push_back(-x * std::exp(-x * x / 8) + 0.01 * (k % 7));
    }
    for (auto _ : state) {
        ObservedData out = smoothedObserved(d, 20.0);
        benchmark::DoNotOptimize(out.intensity.data());
    }
    state.SetComplexityN(n);
}
BENCHMARK(SmoothingWide)->RangeMultiplier(10)->Range(1000, 100000)->Unit(benchmark::kMillisecond)->Complexity();

// ---- The fit of a whole model ----

// What a case must recover, or why it missed.
using Check = std::function<std::optional<std::string>(const FitOutcome&)>;

const FitParameterResult* parameterNamed(const FitOutcome& out, const std::string& name)
{
    for (const FitParameterResult& p : out.parameters)
        if (p.parameter.name == name)
            return &p;
    return nullptr;
}

// A miss when the value named is not within `tolerance` of `expected`.
std::optional<std::string> near(const FitOutcome& out, const std::string& name, double expected, double tolerance)
{
    const FitParameterResult* p = parameterNamed(out, name);
    if (!p)
        return "no parameter " + name;
    if (std::abs(p->value - expected) <= tolerance)
        return std::nullopt;
    return name + " " + formatGeneral(p->value) + ", expected " + formatGeneral(expected) + " within " +
           formatGeneral(tolerance);
}

void runModelFit(benchmark::State& state, const FitRequest& request, const Check& check)
{
    // The message must outlive the run: the library keeps the pointer.
    static std::string miss;
    const std::atomic<bool> cancel{false};
    FitOutcome out;
    for (auto _ : state) {
        out = fitModel(request, cancel);
        benchmark::DoNotOptimize(out.parameters.data());
        if (out.error) {
            miss = *out.error;
            state.SkipWithError(miss.c_str());
            return;
        }
        if (const auto missed = check(out)) {
            miss = *missed;
            state.SkipWithError(miss.c_str());
            return;
        }
    }
    state.counters["rms"] = out.rmsAfter;
    state.counters["noise"] = out.noise;
    state.counters["iterations"] = out.iterations;
    state.counters["starts"] = out.starts;
}

SpeciesRequest species(const std::vector<Row>& rows, double weight)
{
    SpeciesRequest s;
    s.table = makeTable(rows);
    s.weight = weight;
    return s;
}

// Spin-trap adducts of DMPO (14N and beta 1H; the superoxide adduct a gamma 1H too), Gaussian
// lines of 0.5 G, and the tables of each 5 % off (alternately high and low), equal weights.
struct Adduct {
    std::vector<double> couplings;
    double share;
};

FitRequest adductMixture(const std::vector<Adduct>& adducts, unsigned seed)
{
    CalcRequest truth, start;
    truth.species.clear();
    start.species.clear();
    truth.sigma = start.sigma = 0.5;
    int sign = 1;
    for (const Adduct& a : adducts) {
        std::vector<Row> exact, off;
        for (std::size_t r = 0; r < a.couplings.size(); ++r) {
            const Row row = r == 0 ? nitrogen(formatGeneral(a.couplings[r])) : proton(formatGeneral(a.couplings[r]));
            exact.push_back(row);
            Row moved = row;
            moved.coupling = formatGeneral(roundToDecimals(a.couplings[r] * (1 + 0.05 * sign), 3));
            sign = -sign;
            off.push_back(moved);
        }
        truth.species.push_back(species(exact, 100 * a.share));
        start.species.push_back(species(off, 100));
    }
    FitRequest request;
    request.start = start;
    request.observed = velmora::testing::calculatedObserved(truth, -40, 40, 2048, 0.02, seed);
    request.start.overlay.obsCenter = request.observed.nobs() / 2;
    return request;
}

Check adductCheck(const std::vector<Adduct>& adducts)
{
    return [adducts](const FitOutcome& out) -> std::optional<std::string> {
        for (std::size_t k = 0; k < adducts.size(); ++k) {
            const std::string prefix = k == 0 ? "" : std::to_string(k + 1) + ":";
            if (auto miss = near(out, std::to_string(k + 1) + ":weight", adducts[k].share, 0.03))
                return miss;
            for (std::size_t r = 0; r < adducts[k].couplings.size(); ++r)
                if (auto miss = near(out, prefix + "a" + std::to_string(r + 1), adducts[k].couplings[r], 0.05))
                    return miss;
        }
        return std::nullopt;
    };
}

const std::vector<Adduct> kTwoAdducts = {{{14.9, 14.9}, 0.6}, {{16.1, 23.0}, 0.4}};
const std::vector<Adduct> kThreeAdducts = {{{14.9, 14.9}, 0.5}, {{14.2, 11.3, 1.25}, 0.3}, {{16.1, 23.0}, 0.2}};

void TwoAdductMixtureFromFivePercent(benchmark::State& state)
{
    runModelFit(state, adductMixture(kTwoAdducts, 31), adductCheck(kTwoAdducts));
}
BENCHMARK(TwoAdductMixtureFromFivePercent)->Unit(benchmark::kMillisecond)->UseRealTime();

void ThreeAdductMixtureFromFivePercent(benchmark::State& state)
{
    runModelFit(state, adductMixture(kThreeAdducts, 32), adductCheck(kThreeAdducts));
}
BENCHMARK(ThreeAdductMixtureFromFivePercent)->Unit(benchmark::kMillisecond)->UseRealTime();

// Copper(II) in its natural isotope mixture, 63Cu and 65Cu (couplings in the ratio of their
// nuclear g), g 2.12, Gaussian lines of 8 G, exact positions at 9.4 GHz; the fit starts with
// g 1 % high and the couplings 5 % high.
void CopperNaturalMixtureExactFromOnePercent(benchmark::State& state)
{
    const double a63 = 80, a65 = 80 * 1.5878 / 1.4824, g = 2.12;
    CalcRequest truth;
    truth.species = {species({{"63Cu (I=3/2)", "3", "1", formatGeneral(a63)}}, 69.15),
                     species({{"65Cu (I=3/2)", "3", "1", formatGeneral(roundToDecimals(a65, 3))}}, 30.85)};
    truth.species[0].g = truth.species[1].g = g;
    truth.frequency = 9.4;
    truth.positions = LinePositions::Exact;
    truth.sigma = 8;
    FitRequest request;
    request.start = truth;
    request.start.species[0].table.setCell(ColCoupling, 1, formatGeneral(a63 * 1.05));
    request.start.species[1].table.setCell(ColCoupling, 1, formatGeneral(roundToDecimals(a65 * 1.05, 3)));
    request.start.species[0].g = request.start.species[1].g = g * 1.01;
    request.start.sigma = 9;
    request.observed = velmora::testing::calculatedObserved(truth, -450, 450, 2048, 0.02, 33);
    runModelFit(state, request, [&](const FitOutcome& out) -> std::optional<std::string> {
        if (auto miss = near(out, "1:g", g, 0.0005))
            return miss;
        if (auto miss = near(out, "2:g", g, 0.0005))
            return miss;
        if (auto miss = near(out, "1:weight", 0.6915, 0.03))
            return miss;
        if (auto miss = near(out, "2:a1", a65, 0.5))
            return miss;
        return near(out, "a1", a63, 0.5);
    });
}
BENCHMARK(CopperNaturalMixtureExactFromOnePercent)->Unit(benchmark::kMillisecond)->UseRealTime();

// Twelve inequivalent protons, 4096 lines, from couplings 5 % off: the search must stay
// polynomial in the rows (the starts of interchangeable rows were once factorial).
void TwelveOneProtonRowsFromFivePercent(benchmark::State& state)
{
    const std::vector<double> a = {0.31, 0.53, 0.77, 1.02, 1.37, 1.71, 2.14, 2.58, 3.12, 3.66, 4.35, 5.11};
    CalcRequest truth;
    std::vector<Row> exact, off;
    for (std::size_t r = 0; r < a.size(); ++r) {
        exact.push_back(proton(formatGeneral(a[r])));
        off.push_back(proton(formatGeneral(roundToDecimals(a[r] * (r % 2 ? 0.95 : 1.05), 3))));
    }
    truth.species = {species(exact, 100)};
    truth.sigma = 0.1;
    FitRequest request;
    request.start = truth;
    request.start.species = {species(off, 100)};
    request.observed = velmora::testing::calculatedObserved(truth, -22, 22, 4096, 0.02, 34);
    request.start.overlay.obsCenter = request.observed.nobs() / 2;
    runModelFit(state, request, [&](const FitOutcome& out) -> std::optional<std::string> {
        for (std::size_t r = 0; r < a.size(); ++r)
            if (auto miss = near(out, "a" + std::to_string(r + 1), a[r], 0.05))
                return miss;
        return std::nullopt;
    });
}
BENCHMARK(TwelveOneProtonRowsFromFivePercent)->Unit(benchmark::kMillisecond)->UseRealTime();

// Fremy's salt in glycerol, measured: Voigt lines whose width varies over the nitrogen, from a
// = 13 G, sigma 0.4 G and gamma 0.2 G with the default free values. It must be judged good
// (velmora-calc would exit 0) with an RMS residual under 1.
void FremysSaltVoigtMeasured(benchmark::State& state)
{
    const ObservedImport imported = importObservedSpectrum(std::filesystem::path(VELMORA_BRUKER_DATA) / "frem_gly.par");
    if (!imported.ok()) {
        state.SkipWithError("frem_gly.par cannot be read");
        return;
    }
    FitRequest request;
    request.start.species = {species({nitrogen("13")}, 100)};
    request.start.sigma = 0.4;
    request.start.shape = LineShape::Voigt;
    request.start.gamma = 0.2;
    request.start.species[0].widthVariation = {1, 0, 0};
    request.start.overlay.obsCenter = imported.obsCenter;
    request.observed = *imported.spectrum;
    runModelFit(state, request, [](const FitOutcome& out) -> std::optional<std::string> {
        if (out.poor())
            return "judged poor: " + out.poorReasons.front();
        if (!(out.rmsAfter < 1.0))
            return "RMS " + formatGeneral(out.rmsAfter);
        return std::nullopt;
    });
}
BENCHMARK(FremysSaltVoigtMeasured)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// A nitroxide recorded as the second harmonic with Voigt lines, over-modulated (1.5 G of
// modulation on lines of some 0.5 G) and 10 degrees out of phase; fitted from 1 G and 0 with the
// couplings and widths 5 % off: every evaluation detects each line through the kernel.
void OverModulatedSecondHarmonicVoigt(benchmark::State& state)
{
    CalcRequest truth;
    truth.species = {species({nitrogen("14.5"), proton("2.1")}, 100)};
    truth.shape = LineShape::Voigt;
    truth.sigma = 0.3;
    truth.gamma = 0.3;
    truth.harmonic = 2;
    truth.modAmp = 1.5;
    truth.phase = 10;
    FitRequest request;
    request.start = truth;
    request.start.species = {species({nitrogen("15.225"), proton("1.995")}, 100)};
    request.start.sigma = 0.315;
    request.start.gamma = 0.285;
    request.start.modAmp = 1;
    request.start.phase = 0;
    request.observed = velmora::testing::calculatedObserved(truth, -30, 30, 2048, 0.02, 61);
    request.start.overlay.obsCenter = request.observed.nobs() / 2;
    request.free = {"mod-amp", "phase", "offset"};
    runModelFit(state, request, [](const FitOutcome& out) -> std::optional<std::string> {
        if (auto miss = near(out, "mod-amp", 1.5, 0.03))
            return miss;
        if (auto miss = near(out, "phase", 10, 0.3))
            return miss;
        return near(out, "a1", 14.5, 0.02);
    });
}
BENCHMARK(OverModulatedSecondHarmonicVoigt)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
