#include "engine/latticesticks.h"

#include "engine/numtext.h"
#include "engine/offlatticesticks.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>
#include <utility>

namespace velmora {

namespace {

// The bound of the lines, or the refusal, of the lattice splitting.
struct SplitEstimate {
    long double lines = 1;
    std::optional<std::string> refusal;
};

SplitEstimate latticeEstimate(const TableCells& cells, std::int64_t n)
{
    SplitEstimate estimate;
    auto refusal = [](int r, const std::string& why) { return "Row " + std::to_string(r) + ": " + why; };
    // An upper bound of the lines and of the split positions the splitting visits. Lines merge
    // on the lattice, so there are never more lines than lattice points. Every split moves a
    // line by a multiple of half its coupling, so when the couplings are whole multiples of
    // the lattice pitch the lines also sit on multiples of their greatest common divisor
    // within the reach of the nuclei so far (in half pitches); equal couplings in several rows
    // then count as the few lines they make.
    const long double latticePoints = static_cast<long double>(n) + 1;
    long double& lines = estimate.lines;
    long double work = 0;
    bool onCommonSteps = true;
    std::int64_t step = 0;  // greatest common divisor of the couplings, in lattice pitches
    long double reach = 0;  // farthest offset from the centre so far, in half pitches
    for (const RowCells& row : cells.rows) {
        if (row.countEmpty)
            continue;
        // A cell that cannot be used is the splitting's to report, at its own moment.
        if (!row.count)
            return estimate;
        if (*row.count <= 0)
            continue;
        if (!row.abundance || !row.spin2 || !row.coupling)
            return estimate;
        const std::int64_t D = *row.spin2, count = *row.count;
        const int r = row.row;
        if (D > kMaxTableSpin2)
            return {lines, refusal(r, "a nuclear spin x 2 of " + std::to_string(D) +
                                          " is beyond any nucleus (at most " + std::to_string(kMaxTableSpin2) + ").")};
        if (count > kMaxTableCount)
            return {lines, refusal(r, std::to_string(count) + " coupled nuclei are more than " +
                                          std::to_string(kMaxTableCount) + ", far beyond any radical.")};
        const bool keepsShare = static_cast<double>(static_cast<long double>(*row.abundance) / 100) != 1;
        const std::int64_t spread = D < 0 ? 0 : D;
        const long double positions = D < 0 ? 0 : static_cast<long double>(D) + 1;
        // After k nuclei of one group a line has spread over k * 2I + 1 places (twice as many
        // when the share that stays in place sits between them, for odd 2I).
        const long double perNucleus = static_cast<long double>(spread) * (keepsShare && spread % 2 ? 2 : 1);
        const long double pitches = std::fabs(static_cast<long double>(*row.coupling) * 200);
        const auto whole = roundHalfEven(pitches);
        if (!whole || std::fabs(pitches - static_cast<long double>(*whole)) > 1e-6L)
            onCommonSteps = false;
        else if (*whole > 0 && spread > 0)
            step = std::gcd(step, *whole);
        const long double linesBefore = lines;
        for (std::int64_t k = 1; k <= count; ++k) {
            work += lines * (positions + 1);
            if (work > kMaxSplitWork)
                return {lines, refusal(r, "the table needs more than " + formatGeneral(kMaxSplitWork) +
                                              " line splittings, far beyond any radical.")};
            lines = std::min(latticePoints, linesBefore * (perNucleus * static_cast<long double>(k) + 1));
            reach += static_cast<long double>(spread) * pitches;
            if (onCommonSteps)
                lines = std::min(lines, step > 0 ? 2 * reach / static_cast<long double>(step) + 1 : 1.0L);
        }
    }
    return estimate;
}

}  // namespace

std::optional<std::string> splittingRefusal(const TableCells& cells, std::int64_t n)
{
    return splitsOnLattice(cells) ? latticeEstimate(cells, n).refusal : offLatticeRefusal(cells);
}

long double splitLineBound(const TableCells& cells, std::int64_t n, int followedRow)
{
    if (!splitsOnLattice(cells))
        return offLatticeLineBound(cells, followedRow);
    // Lines of one point but another projection of the followed row stay apart.
    long double projections = 0;
    for (double limit : projectionLimits(cells, followedRow))
        projections += 2 * static_cast<long double>(limit) + 1;
    return latticeEstimate(cells, n).lines * projections;
}

namespace {

// Lattice and split positions are compared after rounding to 1e-7 G, so that last-bit errors
// of the arithmetic cannot decide whether a line lands on a lattice point.
double roundLattice(long double x)
{
    return roundToDecimals(x, 7);
}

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

    // Puts lines (increasing, distinct points) onto the cleared lattice.
    void place(const std::vector<std::int64_t>& pos, const std::vector<double>& intensity)
    {
        for (std::size_t k = 0; k < pos.size(); ++k) {
            const auto at = static_cast<std::size_t>(pos[k]);
            x_pos[at] = 1;
            y_int[at] = intensity[k];
        }
        list = pos;
    }
};

// A line while a followed row splits: its lattice point, twice its projection, its intensity.
struct Line {
    std::int64_t index;
    std::int64_t m2;
    double intensity;
};

// One share of intensity on its way to a lattice point; added up in the order made.
struct Share {
    std::int64_t index;
    std::int64_t m2;
    long double amount;
};

// The lines of one projection once a followed row has split them.
struct Layer {
    std::int64_t m2 = 0;
    std::vector<std::int64_t> pos;
    std::vector<double> intensity;
};

// The lattice: its points' fields, and the lines on it (x_pos marks a point holding one).
struct Lattice {
    double gmin;
    std::int64_t n;
    std::vector<double>& x_gau;
    std::vector<char>& x_pos;
    std::vector<double>& y_int;
};

class Splitter {
public:
    // Starts from the lines on the lattice, at the points listed.
    Splitter(const Lattice& lattice, std::vector<std::int64_t> occupiedPoints, LatticeSticks& out,
             const std::atomic<bool>* cancelFlag)
        : gmin(lattice.gmin), n(lattice.n), x_gau(lattice.x_gau), x_pos(lattice.x_pos), y_int(lattice.y_int),
          result(out), cancel(cancelFlag)
    {
        occupied.list = std::move(occupiedPoints);
    }

    // Every usable row in turn; false when a cell or the cancel flag stopped the splitting.
    bool splitRows(const TableCells& cells, int followedRow);
    void collect();

private:
    bool stopped() const { return cancel && cancel->load(std::memory_order_relaxed); }
    bool splitNuclei(const RowCells& row, std::int64_t nuclei, double abundance);
    bool splitLayers(const RowCells& row, double abundance);
    bool splitFollowed(const RowCells& row, double abundance);
    std::vector<Line> currentLines();
    void lost(std::int64_t p);

    const double gmin;
    const std::int64_t n;
    std::vector<double>& x_gau;
    std::vector<char>& x_pos;
    std::vector<double>& y_int;
    LatticeSticks& result;
    const std::atomic<bool>* cancel;

    OccupiedPoints occupied{x_pos, y_int, {}};
    std::vector<std::int64_t> peak_pos;
    std::vector<double> peak_int;
    std::vector<long double> offsets;
    // Empty while every line has m 0 and lives in the lattice arrays.
    std::vector<Layer> layers;
    // Per point, the nucleus step and the layer that reported a lost position there: lines of
    // one point in several layers are one line of the lattice, reported once. Kept for lost
    // positions only, which are rare.
    std::unordered_map<std::int64_t, std::pair<std::int64_t, std::int64_t>> reported;
    std::int64_t step = 0, layer = 0;
};

void Splitter::lost(std::int64_t p)
{
    if (!layers.empty()) {
        auto [by, first] = reported.try_emplace(p, step, layer);
        if (!first && by->second.first == step && by->second.second != layer)
            return;
        by->second = {step, layer};
    }
    if (result.peakNotFound < kMaxPeakMessages)
        result.messages.emplace_back(kPeakNotFoundMessage);
    ++result.peakNotFound;
}

// Splits every line in the arrays by `nuclei` nuclei of one row; the lines stay in the arrays.
bool Splitter::splitNuclei(const RowCells& row, std::int64_t nuclei, double abundance)
{
    const std::optional<std::int64_t> count = nuclei;
    const LatticePointFinder findPoint{x_gau, gmin, n};
    // Spin and coupling are read when the first line is split (not at all when none is left).
    std::optional<std::int64_t> D;
    std::optional<double> a;

    // The About window quotes this loop line by line: keep it as written.
    // clang-format off
    for (std::int64_t nucleus = 0; nucleus < *count; ++nucleus) {
        occupied.collectAndClear(peak_pos, peak_int);
        if (stopped())
            return false;
        if (!peak_pos.empty() && !D) {
            if (!row.spin2 || !row.coupling) {
                result.error = !row.spin2 ? row.spin2Error : row.couplingError;
                return false;
            }
            D = row.spin2;
            a = row.coupling;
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
                    lost(p);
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
    return true;
}

// A row that keeps the projections splits each layer apart, nucleus by nucleus, on the arrays.
bool Splitter::splitLayers(const RowCells& row, double abundance)
{
    for (std::int64_t nucleus = 0; nucleus < *row.count; ++nucleus) {
        ++step;
        for (std::size_t l = 0; l < layers.size(); ++l) {
            layer = static_cast<std::int64_t>(l);
            occupied.place(layers[l].pos, layers[l].intensity);
            if (!splitNuclei(row, 1, abundance))
                return false;
            occupied.collectAndClear(layers[l].pos, layers[l].intensity);
        }
        std::erase_if(layers, [](const Layer& l) { return l.pos.empty(); });
    }
    return true;
}

// Every current line with its projection, by lattice point and then projection.
std::vector<Line> Splitter::currentLines()
{
    std::vector<Line> lines;
    if (layers.empty()) {
        occupied.collectAndClear(peak_pos, peak_int);
        for (std::size_t k = 0; k < peak_pos.size(); ++k)
            lines.push_back({peak_pos[k], 0, peak_int[k]});
        return lines;
    }
    for (const Layer& l : layers)
        for (std::size_t k = 0; k < l.pos.size(); ++k)
            lines.push_back({l.pos[k], l.m2, l.intensity[k]});
    std::sort(lines.begin(), lines.end(),
              [](const Line& x, const Line& y) { return x.index != y.index ? x.index < y.index : x.m2 < y.m2; });
    return lines;
}

// The followed row: each split position adds its share of m to the line's projection, m_I = +I
// at the lowest field (offset -a I, as B = B0 - a m_I). Lines of
// one lattice point split alike (they are one line of the lattice); shares of one line of one
// projection add up in the order they were made, as on the lattice.
bool Splitter::splitFollowed(const RowCells& row, double abundance)
{
    const LatticePointFinder findPoint{x_gau, gmin, n};
    std::vector<Line> lines = currentLines();
    std::vector<Share> shares;
    for (std::int64_t nucleus = 0; nucleus < *row.count; ++nucleus) {
        if (stopped())
            return false;
        shares.clear();
        for (std::size_t first = 0; first < lines.size();) {
            std::size_t last = first;
            while (last + 1 < lines.size() && lines[last + 1].index == lines[first].index)
                ++last;
            if (!row.spin2 || !row.coupling) {
                result.error = !row.spin2 ? row.spin2Error : row.couplingError;
                return false;
            }
            const std::int64_t D = *row.spin2, p = lines[first].index;
            bool find_check = false;
            for (std::int64_t j = 0; j <= D; ++j) {
                const long double offset = static_cast<long double>(*row.coupling) *
                                           (static_cast<long double>(j) - static_cast<long double>(D) / 2);
                const std::int64_t i = findPoint(roundLattice(offset + x_gau[static_cast<std::size_t>(p)]));
                if (i >= 0) {
                    for (std::size_t k = first; k <= last; ++k)
                        shares.push_back({i, lines[k].m2 + D - 2 * j,
                                          static_cast<long double>(lines[k].intensity) * abundance / (D + 1)});
                    find_check = true;
                }
                if (!find_check)
                    lost(p);
            }
            if (abundance != 1)
                for (std::size_t k = first; k <= last; ++k)
                    shares.push_back({p, lines[k].m2, (1 - static_cast<long double>(abundance)) * lines[k].intensity});
            first = last + 1;
        }
        std::stable_sort(shares.begin(), shares.end(), [](const Share& x, const Share& y) {
            return x.index != y.index ? x.index < y.index : x.m2 < y.m2;
        });
        lines.clear();
        for (const Share& s : shares) {
            if (lines.empty() || lines.back().index != s.index || lines.back().m2 != s.m2)
                lines.push_back({s.index, s.m2, 0.0});
            lines.back().intensity = static_cast<double>(lines.back().intensity + s.amount);
        }
    }
    // One layer per projection, each in increasing lattice order.
    layers.clear();
    std::vector<std::int64_t> projections;
    for (const Line& l : lines)
        projections.push_back(l.m2);
    std::sort(projections.begin(), projections.end());
    projections.erase(std::unique(projections.begin(), projections.end()), projections.end());
    for (std::int64_t m2 : projections)
        layers.push_back({m2, {}, {}});
    for (const Line& l : lines) {
        Layer& to = layers[static_cast<std::size_t>(std::lower_bound(projections.begin(), projections.end(), l.m2) -
                                                    projections.begin())];
        to.pos.push_back(l.index);
        to.intensity.push_back(l.intensity);
    }
    return true;
}

bool Splitter::splitRows(const TableCells& cells, int followedRow)
{
    for (const RowCells& row : cells.rows) {
        if (row.countEmpty)
            continue;
        if (!row.count) {
            result.error = row.countError;
            return false;
        }
        if (*row.count <= 0)
            continue;
        if (!row.abundance) {
            result.error = row.abundanceError;
            return false;
        }
        const double abundance = static_cast<double>(static_cast<long double>(*row.abundance) / 100);
        const bool ok = row.row == followedRow ? splitFollowed(row, abundance)
                        : layers.empty()       ? splitNuclei(row, *row.count, abundance)
                                               : splitLayers(row, abundance);
        if (!ok)
            return false;
    }
    return true;
}

void Splitter::collect()
{
    ProjectedSticks& sticks = result.sticks;
    sticks.gaussMin = gmin;
    sticks.n = n;
    for (const Line& l : currentLines())
        sticks.lines.push_back({x_gau[static_cast<std::size_t>(l.index)], l.intensity, static_cast<double>(l.m2) / 2});
}

// A table whose positions the lattice cannot hold: its lines at their own fields.
LatticeSticks offLattice(const TableCells& cells, double gaussMin, double gaussMax, std::int64_t n, int followedRow,
                         const std::atomic<bool>* cancel)
{
    LatticeSticks result;
    if (auto refusal = offLatticeRefusal(cells, followedRow)) {
        result.error = std::move(refusal);
        result.refused = true;
        return result;
    }
    OffLatticeSticks off = offLatticeSticks(cells, gaussMin, gaussMax, followedRow, cancel);
    result.messages = std::move(off.messages);
    result.peakNotFound = off.peakNotFound;
    result.error = std::move(off.error);
    result.cancelled = off.cancelled;
    result.sticks.gaussMin = gaussMin;
    result.sticks.n = n;
    result.sticks.lines = std::move(off.lines);
    return result;
}

}  // namespace

LatticeSticks latticeSticks(const TableCells& cells, double gaussMin, double gaussMax, int followedRow,
                            const std::atomic<bool>* cancel)
{
    LatticeSticks result;
    const double x_range = static_cast<double>(static_cast<long double>(gaussMax) - gaussMin);
    const std::int64_t n = roundHalfEven(static_cast<long double>(x_range) * 200).value_or(0);
    if (!splitsOnLattice(cells))
        return offLattice(cells, gaussMin, gaussMax, n, followedRow, cancel);
    if (auto refusal = latticeEstimate(cells, n).refusal) {
        result.error = std::move(refusal);
        result.refused = true;
        return result;
    }
    const std::optional<double> gmin = gaussMin;
    const auto size = static_cast<std::size_t>(n + 1);

    // The About window quotes the lattice and its set-up: keep them as written.
    // clang-format off
    std::vector<double> x_gau(size);
    std::vector<char> x_pos(size, 0);
    std::vector<double> y_int(size, 0.0);
    for (std::int64_t i = 0; i <= n; ++i)
        x_gau[static_cast<std::size_t>(i)] =
            roundLattice(*gmin + static_cast<long double>(i) * x_range / (200.0L * x_range));

    const std::int64_t c = roundHalfEven(static_cast<long double>(x_range) * 100).value_or(0);
    x_pos[static_cast<std::size_t>(c)] = 1;
    y_int[static_cast<std::size_t>(c)] = 100;
    // clang-format on

    Splitter splitter(Lattice{gaussMin, n, x_gau, x_pos, y_int}, {c}, result, cancel);
    if (!splitter.splitRows(cells, followedRow)) {
        result.cancelled = !result.error;
        return result;
    }
    splitter.collect();
    return result;
}

}  // namespace velmora
