#include "engine/offlatticesticks.h"

#include "engine/latticesticks.h"
#include "engine/numtext.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <queue>

namespace velmora {

namespace {

constexpr long double kPitchesPerGauss = 200;
constexpr long double kOnPitch = 1e-9L * kPitchesPerGauss;  // 1e-9 G in pitches

// A row that splits, as numbers; empty when it takes no part or a cell cannot be read.
struct SplitRow {
    int row;
    std::int64_t spin2, count;
    double coupling, abundance;  // abundance as a share, 0 to 1
};

std::optional<SplitRow> splitRow(const RowCells& row)
{
    if (row.countEmpty || !row.count || *row.count <= 0 || !row.abundance || !row.spin2 || !row.coupling)
        return std::nullopt;
    return SplitRow{row.row, *row.spin2, *row.count, *row.coupling,
                    static_cast<double>(static_cast<long double>(*row.abundance) / 100)};
}

bool unusable(const RowCells& row)
{
    return !row.countEmpty && (!row.count || (*row.count > 0 && (!row.abundance || !row.spin2 || !row.coupling)));
}

bool rowOnLattice(const SplitRow& r)
{
    if (r.spin2 <= 0)
        return true;
    // Offsets a (j - D/2): multiples of a, or of a / 2 for odd D.
    const long double step = static_cast<long double>(r.coupling) * kPitchesPerGauss / (r.spin2 % 2 ? 2 : 1);
    return std::isfinite(step) && std::fabs(step - std::nearbyint(step)) <= kOnPitch;
}

}  // namespace

bool splitsOnLattice(const TableCells& cells)
{
    return std::all_of(cells.rows.begin(), cells.rows.end(), [](const RowCells& row) {
        const std::optional<SplitRow> r = splitRow(row);
        return !r || rowOnLattice(*r);
    });
}

namespace {

// The bound of the lines, or the refusal, of the splitting off the lattice.
struct OffLatticeEstimate {
    long double lines = 1;
    std::optional<std::string> refusal;
};

OffLatticeEstimate offLatticeEstimate(const TableCells& cells, int followedRow)
{
    OffLatticeEstimate estimate;
    // Rows of one coupling value put their lines on multiples of half of it, within the reach
    // of their nuclei: K half couplings either side, every other one unless a share of
    // non-magnetic isotope with an odd 2I mixes the two kinds. Different values are counted as
    // if their lines never met; the followed row keeps its projections apart, so it counts alone.
    struct Reach {
        long double halves = 0;
        bool mixed = false;
        long double positions() const { return (mixed ? 2 * halves : halves) + 1; }
    };
    std::map<std::pair<double, bool>, Reach> reach;
    long double& lines = estimate.lines;
    long double work = 0;
    for (const RowCells& cell : cells.rows) {
        if (unusable(cell))
            return estimate;
        const std::optional<SplitRow> row = splitRow(cell);
        if (!row)
            continue;
        const SplitRow& r = *row;
        auto refusal = [&](const std::string& why) {
            return OffLatticeEstimate{lines, "Row " + std::to_string(r.row) + ": " + why};
        };
        if (r.spin2 > kMaxTableSpin2)
            return refusal("a nuclear spin x 2 of " + std::to_string(r.spin2) + " is beyond any nucleus (at most " +
                           std::to_string(kMaxTableSpin2) + ").");
        if (r.count > kMaxTableCount)
            return refusal(std::to_string(r.count) + " coupled nuclei are more than " + std::to_string(kMaxTableCount) +
                           ", far beyond any radical.");
        const std::int64_t spread = r.coupling == 0 ? 0 : std::max<std::int64_t>(r.spin2, 0);
        Reach& group = reach[{std::fabs(r.coupling), r.row == followedRow}];
        const long double unmixed = group.positions();
        group.mixed = group.mixed || (r.abundance != 1 && spread % 2 == 1);
        lines = lines / unmixed * group.positions();
        for (std::int64_t k = 1; k <= r.count; ++k) {
            work += lines * static_cast<long double>(std::max<std::int64_t>(r.spin2, 0) + 2);
            const long double before = group.positions();
            group.halves += static_cast<long double>(spread);
            lines = lines / before * group.positions();
            if (lines > static_cast<long double>(kMaxOffLatticeLines))
                return refusal("the couplings off the 0.005 G lattice give more than " +
                               std::to_string(kMaxOffLatticeLines) +
                               " lines at their own fields; couplings in hundredths of a gauss keep them on it.");
            if (work > kMaxSplitWork)
                return refusal("the table needs more than " + formatGeneral(kMaxSplitWork) +
                               " line splittings, far beyond any radical.");
        }
    }
    return estimate;
}

}  // namespace

std::optional<std::string> offLatticeRefusal(const TableCells& cells, int followedRow)
{
    return offLatticeEstimate(cells, followedRow).refusal;
}

long double offLatticeLineBound(const TableCells& cells, int followedRow)
{
    return offLatticeEstimate(cells, followedRow).lines;
}

namespace {

// A line while the rows split it: its field from the centre, twice its projection m, and its
// intensity.
struct Line {
    long double field;
    std::int64_t m2;
    double intensity;
};

// One share on its way to a line: the source line, and the sequence that made it.
struct Share {
    long double field;
    std::size_t line;
    std::size_t sequence;
};
struct LaterShare {
    bool operator()(const Share& x, const Share& y) const
    {
        return x.field != y.field ? x.field > y.field : x.sequence > y.sequence;
    }
};

class Splitter {
public:
    Splitter(double gmin, double gmax, OffLatticeSticks& out, const std::atomic<bool>* cancelFlag)
        : low(gmin), high(gmax), result(out), cancel(cancelFlag)
    {
    }

    bool splitRows(const TableCells& cells, int followedRow);
    std::vector<Line> lines{{0.0L, 0, 100.0}};

private:
    bool stopped() const { return cancel && cancel->load(std::memory_order_relaxed); }
    bool inRange(long double x) const { return x >= low - kSameFirstOrderLine && x <= high + kSameFirstOrderLine; }
    void reportLost(const std::vector<long double>& offsets);
    void splitNucleus(const std::vector<long double>& offsets, std::int64_t D, double abundance, bool follow);
    void flush(std::vector<std::pair<std::int64_t, long double>>& cluster, long double field, std::vector<Line>& next);

    const long double low, high;
    OffLatticeSticks& result;
    const std::atomic<bool>* cancel;
};

// Lines of one field are one line of the spectrum: each reports the positions it loses before
// its first placed one, as the lattice splitter does.
void Splitter::reportLost(const std::vector<long double>& offsets)
{
    for (std::size_t first = 0; first < lines.size();) {
        std::size_t last = first;
        while (last + 1 < lines.size() && lines[last + 1].field == lines[first].field)
            ++last;
        bool find_check = false;
        for (long double offset : offsets) {
            find_check = find_check || inRange(lines[first].field + offset);
            if (!find_check) {
                if (result.peakNotFound < kMaxPeakMessages)
                    result.messages.emplace_back(kPeakNotFoundMessage);
                ++result.peakNotFound;
            }
        }
        first = last + 1;
    }
}

// The shares of one joined field, by projection, into the next lines.
void Splitter::flush(std::vector<std::pair<std::int64_t, long double>>& cluster, long double field,
                     std::vector<Line>& next)
{
    std::stable_sort(cluster.begin(), cluster.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (const auto& [m2, amount] : cluster) {
        if (next.empty() || next.back().field != field || next.back().m2 != m2)
            next.push_back({field, m2, 0.0});
        next.back().intensity = static_cast<double>(next.back().intensity + amount);
    }
    cluster.clear();
}

// Every line split by one nucleus: sequence j holds the lines moved by offsets[j] (in increasing
// field, as the lines are), the last one the unsplit share; all are merged by field and joined
// within kSameFirstOrderLine of the first of a run.
void Splitter::splitNucleus(const std::vector<long double>& offsets, std::int64_t D, double abundance, bool follow)
{
    const std::size_t sequences = offsets.size() + (abundance != 1 ? 1 : 0);
    std::vector<std::size_t> at(sequences, 0);
    std::priority_queue<Share, std::vector<Share>, LaterShare> queue;
    auto push = [&](std::size_t s) {
        for (std::size_t& l = at[s]; l < lines.size(); ++l) {
            const long double field = lines[l].field + (s < offsets.size() ? offsets[s] : 0.0L);
            if (s == offsets.size() || inRange(field)) {
                queue.push({field, l++, s});
                return;
            }
        }
    };
    for (std::size_t s = 0; s < sequences; ++s)
        push(s);
    std::vector<Line> next;
    next.reserve(lines.size());
    std::vector<std::pair<std::int64_t, long double>> cluster;
    long double start = 0;
    while (!queue.empty()) {
        const Share share = queue.top();
        queue.pop();
        push(share.sequence);
        const Line& from = lines[share.line];
        const bool split = share.sequence < offsets.size();
        const std::int64_t j = static_cast<std::int64_t>(share.sequence);
        const long double amount = split ? static_cast<long double>(from.intensity) * abundance / (D + 1)
                                         : (1 - static_cast<long double>(abundance)) * from.intensity;
        const std::int64_t m2 = from.m2 + (split && follow ? D - 2 * j : 0);
        if (!cluster.empty() && share.field - start >= kSameFirstOrderLine)
            flush(cluster, start, next);
        if (cluster.empty())
            start = share.field;
        cluster.emplace_back(m2, amount);
    }
    if (!cluster.empty())
        flush(cluster, start, next);
    lines.swap(next);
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
        std::vector<long double> offsets;
        std::int64_t D = 0;
        for (std::int64_t nucleus = 0; nucleus < *row.count; ++nucleus) {
            if (stopped()) {
                result.cancelled = true;
                return false;
            }
            if (lines.empty())
                break;
            if (offsets.empty() && D >= 0) {
                // Spin and coupling are read when the row's first line is split.
                if (!row.spin2 || !row.coupling) {
                    result.error = !row.spin2 ? row.spin2Error : row.couplingError;
                    return false;
                }
                D = *row.spin2;
                for (std::int64_t j = 0; j <= D; ++j)
                    offsets.push_back(static_cast<long double>(*row.coupling) *
                                      (static_cast<long double>(j) - static_cast<long double>(D) / 2));
            }
            reportLost(offsets);
            splitNucleus(offsets, D, abundance, row.row == followedRow);
        }
    }
    return true;
}

}  // namespace

OffLatticeSticks offLatticeSticks(const TableCells& cells, double gaussMin, double gaussMax, int followedRow,
                                  const std::atomic<bool>* cancel)
{
    OffLatticeSticks result;
    Splitter splitter(gaussMin, gaussMax, result, cancel);
    if (!splitter.splitRows(cells, followedRow))
        return result;
    result.lines.reserve(splitter.lines.size());
    for (const Line& l : splitter.lines)
        result.lines.push_back({static_cast<double>(l.field), l.intensity, static_cast<double>(l.m2) / 2});
    return result;
}

}  // namespace velmora
