#include "engine/calculation.h"

#include "engine/difgau.h"
#include "engine/linesum.h"
#include "engine/numtext.h"
#include "engine/quotedtext.h"
#include "engine/resonance.h"
#include "engine/speciessticks.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <thread>

namespace velmora {

namespace {

std::string notANumber(const std::string& text, int row, int col)
{
    return quotedText(text) + " is not a valid number (row " + std::to_string(row) + ", column \"" +
           std::string(CouplingTable::headings()[static_cast<std::size_t>(col)]) + "\").";
}

// Reads a cell as a real or integer; on failure sets `error` and returns empty.
std::optional<double> realCell(const CouplingTable& table, int col, int row, std::optional<std::string>& error)
{
    const auto v = parseReal(table.cell(col, row));
    if (!v)
        error = notANumber(table.cell(col, row), row, col);
    return v;
}

std::optional<std::int64_t> integerCell(const CouplingTable& table, int col, int row, std::optional<std::string>& error)
{
    const auto v = parseInteger(table.cell(col, row));
    if (!v)
        error = notANumber(table.cell(col, row), row, col);
    return v;
}

// Lattice and split positions are compared after rounding to 1e-7 G, so that last-bit errors
// of the arithmetic cannot decide whether a line lands on a lattice point.
double roundLattice(long double x)
{
    return roundToDecimals(x, 7);
}

}  // namespace

RangePassResult rangePass(CouplingTable& table, const std::string& xScaleDisp)
{
    RangePassResult result;

    // Unfilled rows (nucleus and count both empty) are deleted as if one at a time, rescanning
    // from the top after each, but in one pass: every unfilled row goes, up to the first row
    // whose count is not a number, where such a rescan stops; row_selected names the last
    // deletion as it was numbered then.
    const int rows = table.rowCount();
    std::vector<bool> unfilled(static_cast<std::size_t>(rows), false);
    int kept = 0, lastDeleted = 0;
    int badCount = 0;  // row number, after the deletions, of a count that is not a number
    for (int r = 1; r < rows; ++r) {
        if (table.cellEmpty(ColNucleus, r) && table.cellEmpty(ColCount, r)) {
            unfilled[static_cast<std::size_t>(r)] = true;
            lastDeleted = kept + 1;
            continue;
        }
        ++kept;
        const auto count = parseReal(table.cell(ColCount, r));
        if (!count) {
            badCount = kept;
            break;
        }
        if (*count > 0)
            ++result.ncheck;
    }
    if (lastDeleted > 0) {
        table.row_selected = lastDeleted;
        table.deleteRows(unfilled);
    }
    if (badCount > 0) {
        (void)realCell(table, ColCount, badCount, result.error);
        return result;
    }
    if (result.ncheck == 0)
        return result;

    double value = 0;
    for (int r = 1; r < table.rowCount(); ++r) {
        const auto count = realCell(table, ColCount, r, result.error);
        if (!count)
            return result;
        if (!(*count > 0))
            continue;
        const auto spin2 = realCell(table, ColSpin2, r, result.error);
        if (!spin2)
            return result;
        const auto coupling = realCell(table, ColCoupling, r, result.error);
        if (!coupling)
            return result;
        value = static_cast<double>(value + (static_cast<long double>(*spin2) / 2 * *count) * *coupling);
    }

    const auto scale = parseReal(xScaleDisp);
    if (!scale) {
        result.error = quotedText(xScaleDisp) + " is not a valid number (field scale factor).";
        return result;
    }
    const auto R = roundHalfEven(static_cast<long double>(value) * *scale);
    if (!R || *R < 0 || *R > 1'000'000'000'000'000) {
        result.error = "The field range cannot be set: the couplings give a half-width of " +
                       formatGeneral(static_cast<long double>(value) * *scale) + " G.";
        result.rangeTooWide = true;
        return result;
    }
    result.gauss_min = formatGeneral(-(static_cast<long double>(*R) + 1));
    result.gauss_max = formatGeneral(static_cast<long double>(*R) + 1);
    return result;
}

namespace {

// The lattice point equal to a split position, found by index arithmetic and confirmed by
// exact equality of the rounded values; the spacing leaves at most one candidate. -1 when the
// position is off the lattice.
struct LatticePointFinder {
    const std::vector<double>& x_gau;
    double gmin;
    std::int64_t n;

    std::int64_t operator()(double x_mark) const
    {
        const auto guess = roundHalfEven((static_cast<long double>(x_mark) - gmin) * 200);
        if (!guess)
            return -1;
        for (std::int64_t i = *guess - 1; i <= *guess + 1; ++i)
            if (i >= 0 && i <= n && x_gau[static_cast<std::size_t>(i)] == x_mark)
                return i;
        return -1;
    }
};

// The lattice points holding a line, kept as a list, so that collecting and clearing the lines
// costs what the lines cost, not a walk over the whole lattice per nucleus. Sorted, the list is
// the order in which such a walk meets the points.
struct OccupiedPoints {
    std::vector<char>& x_pos;
    std::vector<double>& y_int;
    std::vector<std::int64_t> list;

    void occupy(std::size_t at)
    {
        if (!x_pos[at]) {
            x_pos[at] = 1;
            list.push_back(static_cast<std::int64_t>(at));
        }
    }

    // The current lines into peak_pos and peak_int in increasing lattice order; their points
    // are cleared for the next splitting.
    void collectAndClear(std::vector<std::int64_t>& peak_pos, std::vector<double>& peak_int)
    {
        std::sort(list.begin(), list.end());
        peak_pos.swap(list);
        list.clear();
        peak_int.resize(peak_pos.size());
        for (std::size_t k = 0; k < peak_pos.size(); ++k) {
            const auto at = static_cast<std::size_t>(peak_pos[k]);
            peak_int[k] = y_int[at];
            x_pos[at] = 0;
            y_int[at] = 0.0;
        }
    }
};

}  // namespace

std::optional<std::string> splittingRefusal(const CouplingTable& table, std::int64_t n)
{
    auto refusal = [](int r, const std::string& why) { return "Row " + std::to_string(r) + ": " + why; };
    // An upper bound of the lines and of the split positions the splitting visits. Lines merge
    // on the lattice, so there are never more lines than lattice points. Every split moves a
    // line by a multiple of half its coupling, so when the couplings are whole multiples of
    // the lattice pitch the lines also sit on multiples of their greatest common divisor
    // within the reach of the nuclei so far (in half pitches); equal couplings in several rows
    // then count as the few lines they make.
    const long double latticePoints = static_cast<long double>(n) + 1;
    long double lines = 1, work = 0;
    bool onCommonSteps = true;
    std::int64_t step = 0;  // greatest common divisor of the couplings, in lattice pitches
    long double reach = 0;  // farthest offset from the centre so far, in half pitches
    for (int r = 1; r < table.rowCount(); ++r) {
        if (table.cellEmpty(ColCount, r))
            continue;
        // A cell that is not a number is the splitting's to report, at its own moment.
        const auto count = parseInteger(table.cell(ColCount, r));
        if (!count)
            return std::nullopt;
        if (*count <= 0)
            continue;
        const auto abundance = parseReal(table.cell(ColAbundance, r));
        const auto D = parseInteger(table.cell(ColSpin2, r));
        const auto a = parseReal(table.cell(ColCoupling, r));
        if (!abundance || !D || !a)
            return std::nullopt;
        if (*D > kMaxTableSpin2)
            return refusal(r, "a nuclear spin x 2 of " + std::to_string(*D) + " is beyond any nucleus (at most " +
                                  std::to_string(kMaxTableSpin2) + ").");
        if (*count > kMaxTableCount)
            return refusal(r, std::to_string(*count) + " coupled nuclei are more than " +
                                  std::to_string(kMaxTableCount) + ", far beyond any radical.");
        const bool keepsShare = static_cast<double>(static_cast<long double>(*abundance) / 100) != 1;
        const std::int64_t spread = *D < 0 ? 0 : *D;
        const long double positions = *D < 0 ? 0 : static_cast<long double>(*D) + 1;
        // After k nuclei of one group a line has spread over k * 2I + 1 places (twice as many
        // when the share that stays in place sits between them, for odd 2I).
        const long double perNucleus = static_cast<long double>(spread) * (keepsShare && spread % 2 ? 2 : 1);
        const long double pitches = std::fabs(static_cast<long double>(*a) * 200);
        const auto whole = roundHalfEven(pitches);
        if (!whole || std::fabs(pitches - static_cast<long double>(*whole)) > 1e-6L)
            onCommonSteps = false;
        else if (*whole > 0 && spread > 0)
            step = std::gcd(step, *whole);
        const long double linesBefore = lines;
        for (std::int64_t k = 1; k <= *count; ++k) {
            work += lines * (positions + 1);
            if (work > kMaxSplitWork)
                return refusal(r, "the table needs more than " + formatGeneral(kMaxSplitWork) +
                                      " line splittings, far beyond any radical.");
            lines = std::min(latticePoints, linesBefore * (perNucleus * static_cast<long double>(k) + 1));
            reach += static_cast<long double>(spread) * pitches;
            if (onCommonSteps)
                lines = std::min(lines, step > 0 ? 2 * reach / static_cast<long double>(step) + 1 : 1.0L);
        }
    }
    return std::nullopt;
}

StickResult stickSpectrum(const CouplingTable& table, const std::string& gaussMinText, const std::string& gaussMaxText)
{
    StickResult result;
    const auto gmax = parseReal(gaussMaxText);
    const auto gmin = parseReal(gaussMinText);
    if (!gmax || !gmin) {
        result.error = quotedText(gmax ? gaussMinText : gaussMaxText) + " is not a valid number (field range).";
        return result;
    }
    const double x_range = static_cast<double>(static_cast<long double>(*gmax) - *gmin);
    if (!(x_range > 0) || x_range / 2 > kMaxHalfRange) {
        result.error = "The field range from " + gaussMinText + " G to " + gaussMaxText +
                       " G is too wide to calculate: the couplings may span at most " + formatGeneral(kMaxHalfRange) +
                       " G on either side of the centre.";
        result.rangeTooWide = true;
        return result;
    }
    const auto nr = roundHalfEven(static_cast<long double>(x_range) * 200);
    const std::int64_t n = nr.value_or(0);
    if (auto refusal = splittingRefusal(table, n)) {
        result.error = std::move(refusal);
        result.rangeTooWide = true;
        return result;
    }
    const auto size = static_cast<std::size_t>(n + 1);

    std::vector<double> x_gau(size);
    std::vector<char> x_pos(size, 0);
    std::vector<double> y_int(size, 0.0);
    for (std::int64_t i = 0; i <= n; ++i)
        x_gau[static_cast<std::size_t>(i)] =
            roundLattice(*gmin + static_cast<long double>(i) * x_range / (200.0L * x_range));

    const std::int64_t c = roundHalfEven(static_cast<long double>(x_range) * 100).value_or(0);
    x_pos[static_cast<std::size_t>(c)] = 1;
    y_int[static_cast<std::size_t>(c)] = 100;

    const LatticePointFinder findPoint{x_gau, *gmin, n};
    OccupiedPoints occupied{x_pos, y_int, {c}};
    std::vector<std::int64_t> peak_pos;
    std::vector<double> peak_int;
    std::vector<long double> offsets;

    for (int r = 1; r < table.rowCount(); ++r) {
        if (table.cellEmpty(ColCount, r))
            continue;
        const auto count = integerCell(table, ColCount, r, result.error);
        if (!count)
            return result;
        if (*count <= 0)
            continue;
        const auto abundanceText = realCell(table, ColAbundance, r, result.error);
        if (!abundanceText)
            return result;
        const double abundance = static_cast<double>(static_cast<long double>(*abundanceText) / 100);
        // Spin and coupling are read when the first line is split (not at all when none is left).
        std::optional<std::int64_t> D;
        std::optional<double> a;

        // The About window quotes this loop line by line: keep it as written.
        // clang-format off
        for (std::int64_t nucleus = 0; nucleus < *count; ++nucleus) {
            occupied.collectAndClear(peak_pos, peak_int);
            if (!peak_pos.empty() && !D) {
                D = integerCell(table, ColSpin2, r, result.error);
                if (!D)
                    return result;
                a = realCell(table, ColCoupling, r, result.error);
                if (!a)
                    return result;
                offsets.clear();
                for (std::int64_t j = 0; j <= *D; ++j)
                    offsets.push_back(static_cast<long double>(*a) *
                                      (static_cast<long double>(j) - static_cast<long double>(*D) / 2));
            }
            for (std::size_t k = 0; k < peak_pos.size(); ++k) {
                const std::int64_t p = peak_pos[k];
                bool find_check = false;
                for (const long double offset : offsets) {
                    const double x_mark = roundLattice(offset + x_gau[static_cast<std::size_t>(p)]);
                    const std::int64_t i = findPoint(x_mark);
                    if (i >= 0) {
                        const auto at = static_cast<std::size_t>(i);
                        occupied.occupy(at);
                        y_int[at] = static_cast<double>(
                            y_int[at] + static_cast<long double>(peak_int[k]) * abundance / (*D + 1));
                        find_check = true;
                    }
                    if (!find_check) {
                        if (result.peakNotFound < kMaxPeakMessages)
                            result.messages.emplace_back(kPeakNotFoundMessage);
                        ++result.peakNotFound;
                    }
                }
                if (abundance != 1) {
                    const auto at = static_cast<std::size_t>(p);
                    occupied.occupy(at);
                    y_int[at] = static_cast<double>(y_int[at] + (1 - static_cast<long double>(abundance)) * peak_int[k]);
                }
            }
        }
        // clang-format on
    }

    result.sticks.gaussMin = *gmin;
    result.sticks.n = n;
    for (std::int64_t i = 0; i <= n; ++i)
        if (x_pos[static_cast<std::size_t>(i)])
            result.sticks.lines.push_back({x_gau[static_cast<std::size_t>(i)], y_int[static_cast<std::size_t>(i)]});
    return result;
}

namespace {

// Distance from a line's centre beyond which its dif_gau term is exactly zero in double
// precision, so skipping those points leaves every sum unchanged.
double zeroDistance(double sig)
{
    double lo = 0, hi = sig;
    while (dif_gau(sig, -hi, 0) != 0) {
        lo = hi;
        hi *= 2;
        if (!std::isfinite(hi))
            return hi;
    }
    for (int it = 0; it < 200 && hi - lo > sig * 1e-9; ++it) {
        const double mid = lo + (hi - lo) / 2;
        (dif_gau(sig, -mid, 0) != 0 ? lo : hi) = mid;
    }
    // Margin against any non-monotonic rounding right at the underflow edge.
    return hi * 1.01 + sig * 1e-6;
}

// The line-shape settings as numbers.
struct LineShapeValues {
    double gmin = 0, gmax = 0;              // field range, gauss
    double sigma = 0;                       // gauss, above 0
    std::optional<double> sigma2, yFactor;  // the broad component, when it is on
    int N = 0;                              // intervals of the output grid
};

// The input checks: the reason when a setting cannot be used.
std::optional<std::string> readLineShapeValues(const std::string& gaussMinText, const std::string& gaussMaxText,
                                               const CalcSettings& settings, LineShapeValues& v)
{
    const auto gmin = parseReal(gaussMinText);
    const auto gmax = parseReal(gaussMaxText);
    if (!gmin || !gmax)
        return "'" + (gmin ? gaussMaxText : gaussMinText) + "' is not a valid number (field range).";
    const auto sigma = parseReal(settings.sigma);
    if (!sigma || !(*sigma > 0))
        return "'" + settings.sigma + "' is not a valid line width (sigma must be a positive number).";
    if (settings.broad) {
        v.sigma2 = parseReal(settings.sigma2);
        v.yFactor = parseReal(settings.yFactor);
        if (!v.sigma2 || !(*v.sigma2 > 0) || !v.yFactor)
            return "'" + (v.sigma2 && *v.sigma2 > 0 ? settings.yFactor : settings.sigma2) +
                   "' is not a valid setting of the broad component.";
    }
    if (settings.no_points < 1)
        return std::string("The number of data points must be at least 1.");
    v.gmin = *gmin;
    v.gmax = *gmax;
    v.sigma = *sigma;
    v.N = settings.no_points;
    return std::nullopt;
}

// The output grid: N intervals from gmin over x_range gauss.
struct OutputGrid {
    double gmin = 0;
    double x_range = 0;
    int N = 0;

    // Index window of the output points within `reach` of `centre`, widened by two points so
    // that rounding of the grid cannot drop a point.
    std::pair<std::size_t, std::size_t> window(double centre, double reach) const
    {
        const long double perGauss = static_cast<long double>(N) / x_range;
        const long double lo = std::floor((centre - reach - gmin) * perGauss) - 2;
        const long double hi = std::ceil((centre + reach - gmin) * perGauss) + 2;
        const auto first = static_cast<std::size_t>(std::clamp<long double>(lo, 0, N));
        const auto last = static_cast<std::size_t>(std::clamp<long double>(hi, 0, N));
        return std::pair{first, last};
    }
};

// Runs sum(from, to) over the points 0..points-1, split into contiguous parts between threads
// when `work` (point evaluations in all) makes threads worth starting.
template <class Sum>
void splitBetweenThreads(std::size_t points, std::size_t work, const Sum& sum)
{
    const unsigned threads = work > 20'000 ? std::clamp(std::thread::hardware_concurrency(), 1u, 8u) : 1u;
    if (threads <= 1) {
        sum(0, points - 1);
        return;
    }
    std::vector<std::thread> pool;
    const std::size_t chunk = (points + threads - 1) / threads;
    for (unsigned t = 1; t < threads; ++t) {
        const std::size_t from = t * chunk;
        if (from < points)
            pool.emplace_back(sum, from, std::min(points - 1, from + chunk - 1));
    }
    sum(0, std::min(points - 1, chunk - 1));
    for (std::thread& th : pool)
        th.join();
}

// Adds every line of the stick spectrum, broadened with dif_gau, to the points of `sp`. Each
// point's sum takes the lines in increasing field, whatever the split of the points between
// threads, so the result does not depend on the number of threads.
void addLines(const StickSpectrum& sticks, double sigma, const OutputGrid& grid, Spectrum& sp)
{
    const DifGauEvaluator lineShapeOf(sigma);
    const double reach = zeroDistance(sigma);
    std::vector<std::pair<std::size_t, std::size_t>> windows;
    windows.reserve(sticks.lines.size());
    std::size_t work = 0;
    for (const StickLine& line : sticks.lines) {
        windows.push_back(grid.window(line.field, reach));
        work += windows.back().second - windows.back().first + 1;
    }
    // The About window quotes this summation: keep it as written.
    // clang-format off
    auto sumLines = [&](std::size_t from, std::size_t to) {
        const DifGauEvaluator f = lineShapeOf;
        for (std::size_t k = 0; k < sticks.lines.size(); ++k) {
            const std::size_t first = std::max(windows[k].first, from);
            const std::size_t last = std::min(windows[k].second, to);
            const double field = sticks.lines[k].field;
            const long double intensity = sticks.lines[k].intensity;
            for (std::size_t i = first; i <= last && first <= last; ++i)
                sp.y_sum[i] = static_cast<double>(sp.y_sum[i] + static_cast<long double>(f(sp.x_real[i], field)) * intensity);
        }
    };
    // clang-format on
    splitBetweenThreads(sp.x_real.size(), work, sumLines);
}

// The broad derivative component of width sigma2 and factor yFactor, centred at 0 G.
void addBroadComponent(double sigma2, double yFactor, const OutputGrid& grid, Spectrum& sp)
{
    const DifGauEvaluator broadShape(sigma2);
    const auto [first, last] = grid.window(0.0, zeroDistance(sigma2));
    for (std::size_t i = first; i <= last; ++i)
        sp.y_sum[i] =
            static_cast<double>(sp.y_sum[i] + static_cast<long double>(yFactor) * broadShape(sp.x_real[i], 0));
}

// Scales the largest value to 100; false when no value is above zero.
bool normalise(Spectrum& sp, long double& scale)
{
    double dymax = -1e10;
    for (double y : sp.y_sum)
        if (y > dymax)
            dymax = y;
    if (!(dymax > 0))
        return false;
    scale = 100 / static_cast<long double>(dymax);
    for (double& y : sp.y_sum) {
        y = static_cast<double>(static_cast<long double>(y) * 100 / dymax);
        y = roundToDecimals(y, 12);
    }
    sp.dymin = -100;
    sp.dymax = 100;
    return true;
}

}  // namespace

namespace {

// The output grid filled by `addLines`, the broad component added, then normalised.
template <class AddLines>
LineShapeResult shapedSpectrum(const std::string& gaussMinText, const std::string& gaussMaxText,
                               const CalcSettings& settings, const AddLines& addLinesTo)
{
    LineShapeResult result;
    LineShapeValues v;
    if (auto error = readLineShapeValues(gaussMinText, gaussMaxText, settings, v)) {
        result.error = std::move(error);
        return result;
    }
    const OutputGrid grid{v.gmin, static_cast<double>(static_cast<long double>(v.gmax) - v.gmin), v.N};

    Spectrum sp;
    const auto points = static_cast<std::size_t>(v.N) + 1;
    sp.x_real.resize(points);
    sp.y_sum.assign(points, 0.0);
    for (int i = 0; i <= v.N; ++i)
        sp.x_real[static_cast<std::size_t>(i)] =
            static_cast<double>(v.gmin + static_cast<long double>(i) * grid.x_range / v.N);

    addLinesTo(v.sigma, grid, sp);
    if (settings.broad)
        addBroadComponent(*v.sigma2, *v.yFactor, grid, sp);
    sp.dxmin = sp.x_real.front();
    sp.dxmax = sp.x_real.back();

    if (!normalise(sp, result.scale)) {
        result.error = "Nothing to normalise: the calculated spectrum has no value above zero "
                       "(no line is left and no broad component is added).";
        result.nothingToNormalise = true;
        return result;
    }
    result.spectrum = std::move(sp);
    return result;
}

}  // namespace

LineShapeResult lineShape(const StickSpectrum& sticks, const std::string& gaussMinText, const std::string& gaussMaxText,
                          const CalcSettings& settings)
{
    return shapedSpectrum(
        gaussMinText, gaussMaxText, settings,
        [&](double sigma, const OutputGrid& grid, Spectrum& sp) { addLines(sticks, sigma, grid, sp); });
}

LineShapeResult lineShape(const ProjectedSticks& sticks, const std::string& gaussMinText,
                          const std::string& gaussMaxText, const CalcSettings& settings)
{
    return shapedSpectrum(gaussMinText, gaussMaxText, settings, [&](double sigma, const OutputGrid&, Spectrum& sp) {
        sp.y_sum = lineDerivativeSum(sticks, sp.x_real, sigma, settings.lineShape);
        sp.y_sum.resize(sp.x_real.size(), 0.0);
    });
}

namespace {

// From this many Gaussian lines on, lines off the lattice are summed through a fine grid.
constexpr std::size_t kBinnedLines = 2000;
// Points of that fine grid per sigma, and the most points it may have.
constexpr long double kBinsPerSigma = 400;
constexpr long double kMaxBins = 2e7L;

// Adds many Gaussian lines (increasing field) fast: each line goes to the nearest point of a
// fine grid that divides the output step (at most sigma / 400 apart), carrying its offset d as
// the terms of a Taylor expansion to d^3 (f(u - d) = f(u) - d f'(u) + d^2/2 f''(u) - ...); the
// shape and its derivatives are tabulated once on that grid, so no exponential is evaluated per
// line. With |d| <= sigma / 800 the neglected terms are below 1e-12 of a line's peak, and the
// normalised sum stays within 1e-9 of the direct one. False (nothing added)
// when the fine grid would be too large: the lines are then summed directly.
bool addLinesOnFineGrid(const std::vector<StickLine>& lines, double sigma, const OutputGrid& grid, Spectrum& sp)
{
    const long double step = static_cast<long double>(grid.x_range) / grid.N;
    const long double perStep = std::ceil(step * kBinsPerSigma / sigma);
    if (!(perStep >= 1) || perStep * grid.N > kMaxBins)
        return false;
    const auto k = static_cast<std::int64_t>(perStep);
    const long double h = step / static_cast<long double>(k);
    const auto M = static_cast<std::int64_t>(std::ceil(zeroDistance(sigma) / h)) + 2;

    // Tables of f, f' and f'' at u = m h, m = -M .. M.
    const long double s2 = static_cast<long double>(sigma) * sigma;
    const long double C = 1 / (std::sqrt(kLineShapeTwoPi) * s2 * sigma);
    const auto size = static_cast<std::size_t>(2 * M + 1);
    std::vector<double> f0(size), f1(size), f2(size), f3(size);
    for (std::int64_t m = -M; m <= M; ++m) {
        const long double u = static_cast<long double>(m) * h;
        const long double e = std::exp(-u * u / (2 * s2));
        const auto at = static_cast<std::size_t>(m + M);
        f0[at] = static_cast<double>(-C * u * e);
        f1[at] = static_cast<double>(-C * e * (1 - u * u / s2));
        f2[at] = static_cast<double>(C * e * (u / s2) * (3 - u * u / s2));
        f3[at] = static_cast<double>(C * e * (3 - 6 * u * u / s2 + u * u * u * u / (s2 * s2)) / s2);
    }

    // The occupied points of the fine grid with their Taylor terms, in increasing field.
    struct Bin {
        std::int64_t j;
        double a0, a1, a2, a3;
    };
    std::vector<Bin> bins;
    std::int64_t bin = 0;
    long double m0 = 0, m1 = 0, m2 = 0, m3 = 0;
    bool open = false;
    auto close = [&] {
        bins.push_back(
            {bin, static_cast<double>(m0), static_cast<double>(m1), static_cast<double>(m2), static_cast<double>(m3)});
        m0 = m1 = m2 = m3 = 0;
    };
    for (const StickLine& line : lines) {
        const long double t = (static_cast<long double>(line.field) - grid.gmin) / h;
        const auto j = static_cast<std::int64_t>(std::llround(t));
        if (open && j != bin)
            close();
        bin = j;
        open = true;
        const long double d = static_cast<long double>(line.field) - (grid.gmin + static_cast<long double>(j) * h);
        m0 += line.intensity;
        m1 += line.intensity * d;
        m2 += line.intensity * d * d / 2;
        m3 += line.intensity * d * d * d / 6;
    }
    if (open)
        close();

    // Each output point sums the bins in increasing field, whatever the split between threads.
    std::vector<double> y(sp.y_sum.size(), 0.0);
    const std::size_t work = bins.size() * static_cast<std::size_t>(2 * M / k + 1);
    splitBetweenThreads(y.size(), work, [&](std::size_t from, std::size_t to) {
        for (const Bin& b : bins) {
            // Output points i with |i k - j| <= M, within from .. to.
            const std::int64_t first =
                std::max<std::int64_t>(static_cast<std::int64_t>(from), (b.j - M + k - 1 + k * (M + 1)) / k - (M + 1));
            const std::int64_t last =
                std::min<std::int64_t>(static_cast<std::int64_t>(to), (b.j + M + k * (M + 1)) / k - (M + 1));
            for (std::int64_t i = first; i <= last; ++i) {
                const auto at = static_cast<std::size_t>(i * k - b.j + M);
                y[static_cast<std::size_t>(i)] += b.a0 * f0[at] - b.a1 * f1[at] + b.a2 * f2[at] - b.a3 * f3[at];
            }
        }
    });
    for (std::size_t i = 0; i < y.size(); ++i)
        sp.y_sum[i] = static_cast<double>(sp.y_sum[i] + static_cast<long double>(y[i]));
    return true;
}

// Lines of one width broadened on the output grid and added to sp.y_sum: Gaussian lines as the
// one-table command broadens them (many of them through the fine grid), the other shapes by the
// line-sum of their shape (lines off the lattice summed directly).
void addShapedLines(std::vector<StickLine> lines, double sigma, const LineShapeSettings& shape, const OutputGrid& grid,
                    Spectrum& sp)
{
    if (shape.shape == LineShape::Gaussian) {
        if (lines.size() >= kBinnedLines && addLinesOnFineGrid(lines, sigma, grid, sp))
            return;
        StickSpectrum sticks;
        sticks.lines = std::move(lines);
        addLines(sticks, sigma, grid, sp);
        return;
    }
    ProjectedSticks projected;
    projected.gaussMin = grid.gmin;
    projected.n = roundHalfEven(static_cast<long double>(grid.x_range) * 200).value_or(0);
    projected.lines.reserve(lines.size());
    for (const StickLine& line : lines)
        projected.lines.push_back({line.field, line.intensity, 0.0});
    const std::vector<double> y = lineDerivativeSum(projected, sp.x_real, sigma, shape);
    for (std::size_t i = 0; i < y.size() && i < sp.y_sum.size(); ++i)
        sp.y_sum[i] = static_cast<double>(sp.y_sum[i] + static_cast<long double>(y[i]));
}

// Each species' share of the sum on the output grid of `sum`, scaled as the sum was.
std::vector<Spectrum> speciesComponents(const std::vector<SpeciesSticks>& species, const Spectrum& sum, double gmin,
                                        double gmax, double sigma, const LineShapeSettings& shape, long double scale)
{
    const OutputGrid grid{gmin, static_cast<double>(static_cast<long double>(gmax) - gmin), sum.no_points()};
    long double weights = 0;
    for (const SpeciesSticks& s : species)
        weights += s.weight;
    std::vector<Spectrum> components;
    for (const SpeciesSticks& s : species) {
        Spectrum c = sum;
        c.y_sum.assign(sum.x_real.size(), 0.0);
        if (s.weight > 0) {
            std::vector<StickLine> lines;
            lines.reserve(s.lines.size());
            const long double share = s.weight / weights;
            for (const StickLine& line : s.lines)
                lines.push_back(
                    {static_cast<double>(line.field + s.shift), static_cast<double>(line.intensity * share)});
            addShapedLines(std::move(lines), s.sigma.value_or(sigma), shape, grid, c);
            for (double& y : c.y_sum)
                y = static_cast<double>(static_cast<long double>(y) * scale);
        }
        components.push_back(std::move(c));
    }
    return components;
}

// The CalcStop of a message that stops the command.
CalcStop stopOf(bool rangeTooWide)
{
    return rangeTooWide ? CalcStop::RangeTooWide : CalcStop::InvalidNumber;
}

}  // namespace

CalcOutcome Calculator::calculate(std::vector<Species>& species, const CalcSettings& settings)
{
    if (species.empty()) {
        std::vector<Species> none(1);
        return calculate(none.front().table, settings);
    }
    const SpeciesSetup setup = readSpecies(species, settings.frequency);
    const bool exact = settings.positions == LinePositions::Exact;
    // One species on the lattice needs nothing beyond the one-table command: its own shift is 0
    // (with a frequency, its centre is the origin), only its own sigma may replace the common one.
    if (!setup.error && species.size() == 1 && !exact && setup.species.front().shift == 0) {
        CalcSettings own = settings;
        if (setup.species.front().sigma)
            own.sigma = trimmed(species.front().sigma);
        CalcOutcome out = calculate(species.front().table, own);
        centreField_ = setup.species.front().b0;
        if (out.drawn)
            components_ = {spectrum_};
        return out;
    }

    CalcOutcome out;
    SpeciesSticksResult sticks = speciesSticks(species, settings.frequency, settings.positions, settings.xScaleDisp);
    ncheck_ = sticks.ncheck;
    out.messages = std::move(sticks.messages);
    out.peakNotFound = sticks.peakNotFound;
    if (sticks.error) {
        out.stop = stopOf(sticks.rangeTooWide);
        out.messages.push_back(*sticks.error);
        return out;
    }
    if (ncheck_ == 0) {
        out.stop = CalcStop::NoCoupling;
        out.messages.emplace_back(kNoCouplingMessage);
        return out;
    }
    out.gauss_min = sticks.gauss_min;
    out.gauss_max = sticks.gauss_max;

    const LineShapeSettings& shape = settings.lineShape;
    std::optional<std::string> refusal = lineShapeError(shape, species.front().table);
    if (!refusal && shape.varies())
        refusal = kWidthVariationSpeciesMessage;
    if (refusal) {
        out.stop = CalcStop::LineShapeRefused;
        out.messages.push_back(std::move(*refusal));
        return out;
    }

    // The groups' shapes summed without normalising, each with its own width; one
    // normalisation of the sum follows.
    LineShapeResult shaped = shapedSpectrum(
        *sticks.gauss_min, *sticks.gauss_max, settings, [&](double sigma, const OutputGrid& grid, Spectrum& sp) {
            for (const StickGroup& group : sticks.groups)
                addShapedLines(group.lines, group.sigma.value_or(sigma), shape, grid, sp);
        });

    StickSpectrum merged;
    merged.gaussMin = parseReal(*sticks.gauss_min).value_or(0);
    merged.n =
        roundHalfEven((static_cast<long double>(parseReal(*sticks.gauss_max).value_or(0)) - merged.gaussMin) * 200)
            .value_or(0);
    for (const StickGroup& group : sticks.groups)
        merged.lines.insert(merged.lines.end(), group.lines.begin(), group.lines.end());
    std::stable_sort(merged.lines.begin(), merged.lines.end(),
                     [](const StickLine& a, const StickLine& b) { return a.field < b.field; });

    if (!shaped.spectrum) {
        out.stop = shaped.nothingToNormalise ? CalcStop::NothingToNormalise : CalcStop::InvalidNumber;
        out.messages.push_back(*shaped.error);
        if (shaped.nothingToNormalise) {
            spectrum_ = Spectrum{};
            sticks_ = std::move(merged);
            components_.clear();
            centreField_ = sticks.centreField;
        }
        return out;
    }
    spectrum_ = std::move(*shaped.spectrum);
    sticks_ = std::move(merged);
    lineShape_ = shape;
    centreField_ = sticks.centreField;
    components_ = speciesComponents(sticks.species, spectrum_, parseReal(*sticks.gauss_min).value_or(0),
                                    parseReal(*sticks.gauss_max).value_or(0), parseReal(settings.sigma).value_or(1),
                                    shape, shaped.scale);
    out.drawn = true;
    return out;
}

CalcOutcome Calculator::calculate(CouplingTable& table, const CalcSettings& settings)
{
    CalcOutcome out;
    centreField_.reset();
    components_.clear();
    RangePassResult range = rangePass(table, settings.xScaleDisp);
    ncheck_ = range.ncheck;
    if (range.error) {
        out.stop = range.rangeTooWide ? CalcStop::RangeTooWide : CalcStop::InvalidNumber;
        out.messages.push_back(*range.error);
        return out;
    }
    if (ncheck_ == 0) {
        out.stop = CalcStop::NoCoupling;
        out.messages.emplace_back(kNoCouplingMessage);
        return out;
    }
    const ResolvedFieldRange fields = resolveFieldRange(settings.fieldRange, *range.gauss_min, *range.gauss_max);
    if (fields.error) {
        out.stop = fields.tooWide ? CalcStop::RangeTooWide : CalcStop::InvalidNumber;
        out.messages.push_back(*fields.error);
        return out;
    }
    out.gauss_min = fields.gaussMin;
    out.gauss_max = fields.gaussMax;

    const LineShapeSettings& shape = settings.lineShape;
    if (auto refusal = lineShapeError(shape, table)) {
        out.stop = CalcStop::LineShapeRefused;
        out.messages.push_back(std::move(*refusal));
        return out;
    }

    // Gaussian lines keep the stick spectrum merged by field; the other shapes keep lines that
    // differ in the followed row's projection apart, so each can have its own width.
    StickResult sticks;
    std::optional<ProjectedSticks> projected;
    if (shape.shape == LineShape::Gaussian) {
        sticks = stickSpectrum(table, fields.latticeMin, fields.latticeMax);
    } else {
        ProjectedStickResult p = projectedStickSpectrum(table, fields.latticeMin, fields.latticeMax,
                                                        shape.varies() ? shape.widthVariation.row : 0);
        sticks.messages = std::move(p.messages);
        sticks.error = std::move(p.error);
        sticks.rangeTooWide = p.rangeTooWide;
        if (!sticks.error) {
            sticks.sticks = mergedByField(p.sticks);
            projected = std::move(p.sticks);
        }
    }
    out.messages.insert(out.messages.end(), sticks.messages.begin(), sticks.messages.end());
    out.peakNotFound = sticks.peakNotFound;
    if (sticks.error) {
        out.stop = sticks.rangeTooWide ? CalcStop::RangeTooWide : CalcStop::InvalidNumber;
        out.messages.push_back(*sticks.error);
        return out;
    }

    LineShapeResult shaped = projected ? lineShape(*projected, fields.gaussMin, fields.gaussMax, settings)
                                       : lineShape(sticks.sticks, fields.gaussMin, fields.gaussMax, settings);
    if (!shaped.spectrum) {
        out.stop = shaped.nothingToNormalise ? CalcStop::NothingToNormalise : CalcStop::InvalidNumber;
        out.messages.push_back(*shaped.error);
        // A spectrum that could not be normalised must not be drawn or saved in its place.
        if (shaped.nothingToNormalise) {
            spectrum_ = Spectrum{};
            sticks_ = std::move(sticks.sticks);
        }
        return out;
    }
    spectrum_ = std::move(*shaped.spectrum);
    sticks_ = std::move(sticks.sticks);
    lineShape_ = shape;
    out.drawn = true;
    return out;
}

}  // namespace velmora
