/*
 * Computes stick spectra at exact line positions, as shifts in gauss from the centre field b0.
 * Table cells become checked rows, each row is resolved into its (2F, 2M_F) states with their
 * shares of the intensity, and each state is solved for its resonance field. Rows are then
 * combined one after another: shifts add, intensities multiply, and coincident lines are joined
 * after each row to keep the list short. The projection m is carried through only for a followed
 * row; elsewhere it is set to 0 so that it cannot keep lines apart.
 */
#include "engine/exactsticks.h"

#include "engine/isotopes.h"
#include "engine/manifolds.h"
#include "engine/numtext.h"
#include "engine/resonance.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace velmora {

namespace {

constexpr long double kSameLine = 1e-9L;  // gauss: the accuracy of the solved fields

std::string rowText(int row)
{
    return "row " + std::to_string(row);
}

// Joins lines of equal m closer than kSameLine to the first line of their group; the result is
// in increasing field, lines of one field by increasing m.
void joinCoincident(std::vector<ProjectedLine>& lines, bool followed)
{
    // Sorting by m first puts lines that may join next to each other, in increasing field.
    std::sort(lines.begin(), lines.end(), [](const ProjectedLine& x, const ProjectedLine& y) {
        return x.m != y.m ? x.m < y.m : x.field < y.field;
    });
    std::size_t out = 0;
    for (std::size_t i = 0; i < lines.size();) {
        ProjectedLine joined = lines[i];
        long double intensity = joined.intensity;
        std::size_t j = i + 1;
        // The distance is taken from the first line of the group, not the previous one, so a chain
        // of close lines cannot drift: of fields 0, 0.6e-9 and 1.2e-9 the first two join and the
        // third starts a new group.
        for (; j < lines.size() && lines[j].m == joined.m && lines[j].field - joined.field < kSameLine; ++j)
            intensity += lines[j].intensity;
        joined.intensity = static_cast<double>(intensity);
        // `out` never passes i, so writing in place overwrites no line still to be read.
        lines[out++] = joined;
        i = j;
    }
    lines.resize(out);
    // When no row is followed every m is 0, and the first sort has already left the lines in field
    // order.
    if (followed)
        std::sort(lines.begin(), lines.end(), [](const ProjectedLine& x, const ProjectedLine& y) {
            return x.field != y.field ? x.field < y.field : x.m < y.m;
        });
}

std::vector<StickLine> withoutProjection(const std::vector<ProjectedLine>& lines)
{
    std::vector<StickLine> out;
    out.reserve(lines.size());
    for (const ProjectedLine& l : lines)
        out.push_back({l.field, l.intensity});
    return out;
}

long double binomial(int n, int k)
{
    long double c = 1;
    // After step i, c is C(n-k+i, i), a whole number, because the product is taken before the
    // division: C(5,2) runs 1, 4, 10.
    for (int i = 1; i <= k; ++i)
        c = c * (n - k + i) / i;
    return c;
}

}  // namespace

// Rows with an empty count or a count not above 0 are skipped before their other cells are looked
// at, so a bad text there does no harm. The first unusable cell in a row that counts ends the
// reading with its error; rows read before it stay in the result, but no note is made.
ExactRowsRead exactRows(const TableCells& cells)
{
    ExactRowsRead result;
    for (const RowCells& cell : cells.rows) {
        const int r = cell.row;
        if (cell.countEmpty)
            continue;
        if (!cell.count) {
            result.error = cell.countError;
            return result;
        }
        if (*cell.count <= 0)
            continue;
        if (!cell.abundance || !cell.spin2 || !cell.coupling) {
            result.error = !cell.abundance ? cell.abundanceError : !cell.spin2 ? cell.spin2Error : cell.couplingError;
            return result;
        }
        // Tested before the casts to int below, and it bounds the work of the state counting.
        if (*cell.count > 1000 || *cell.spin2 > 1000 || *cell.spin2 < 0) {
            result.error = "Row " + std::to_string(r) + " holds more nuclear states than exact positions can take.";
            return result;
        }
        ExactRow row;
        row.row = r;
        row.spin2 = static_cast<int>(*cell.spin2);
        row.count = static_cast<int>(*cell.count);
        row.coupling = *cell.coupling;
        row.abundance = static_cast<long double>(*cell.abundance) / 100;
        if (const Isotope* iso = isotopeFromLabel(cell.label))
            row.g_n = iso->g_n;
        else {
            // An unknown isotope is no error: g_n stays unset and the label is noted once, however
            // many rows carry it. A blank label is named by its row instead.
            const std::string label(trimmed(cell.label));
            const std::string name = label.empty() ? rowText(r) : "\"" + label + "\"";
            if (std::find(result.unknownLabels.begin(), result.unknownLabels.end(), name) == result.unknownLabels.end())
                result.unknownLabels.push_back(name);
        }
        result.rows.push_back(row);
    }
    if (!result.unknownLabels.empty())
        result.notes.push_back(unknownIsotopeNote(result.unknownLabels));
    return result;
}

ExactRowsRead exactRows(const CouplingTable& table)
{
    return exactRows(readTableCells(table));
}

// Multiplies, over the rows, the number of distinct (2F, 2M_F) pairs each can have. Joining only
// lowers the count, so this is an upper bound, found without building a line. Three nuclei of 2I =
// 1 at full abundance give 2F = 1 and 3, so 2 + 4 = 6; at partial abundance 2F = 0 and 2 add 1 +
// 3, making 10.
long double exactLineBound(const std::vector<ExactRow>& rows)
{
    long double lines = 1;
    for (const ExactRow& row : rows) {
        // k magnetic nuclei (k of count, or all of them) give every 2F of the parity of k 2I up to
        // k 2I from k = 2 on; one gives 2I alone, none 0.
        const long double D = row.spin2;
        const int from = row.abundance == 1 ? row.count : 0;
        long double highest[2] = {-1, -1};
        // The two largest k suffice: for odd 2I they cover both parities, for even 2I there is
        // only one, and a smaller k adds no higher 2F.
        for (int k = row.count; k >= std::max(from, 2) && k >= row.count - 1; --k)
            highest[(row.spin2 * k) % 2] = std::max(highest[(row.spin2 * k) % 2], D * k);
        long double pairs = 0;
        for (int parity = 0; parity < 2; ++parity)
            if (highest[parity] >= 0) {
                // sum of (2F + 1) over 2F = parity, parity + 2, ..., highest
                const long double terms = (highest[parity] - parity) / 2 + 1;
                pairs += terms * (parity + 1) + terms * (terms - 1);
            }
        // A single magnetic nucleus has only 2F = 2I, so it is counted apart unless the larger
        // groups already include that value.
        if (from <= 1 && row.count >= 1 && !(highest[row.spin2 % 2] >= D))
            pairs += D + 1;
        // No magnetic nucleus at all gives the one state 2F = 0, again only if not yet counted.
        if (from == 0 && !(highest[0] >= 0))
            pairs += 1;
        lines *= std::max(pairs, 1.0L);
    }
    return lines;
}

std::string unknownIsotopeNote(const std::vector<std::string>& unknownLabels)
{
    std::string names;
    for (const std::string& label : unknownLabels)
        names += (names.empty() ? "" : ", ") + label;
    return "Note: no isotope is known for " + names + ": exact positions leave out the nuclear Zeeman term there.";
}

namespace {

// The lines of one row alone, each with its projection m.
std::optional<std::string> rowLines(const ExactRow& row, long double g, long double b0,
                                    std::vector<ProjectedLine>& lines)
{
    lines.clear();
    ExactRowStates states = exactRowStates(row);
    if (states.error)
        return states.error;
    // A missing g_n becomes 0, which removes the nuclear Zeeman term for this row.
    const ManifoldCoupling base{0, row.coupling, row.g_n.value_or(0)};
    for (const ExactRowState& state : states.states) {
        ManifoldCoupling mc = base;
        mc.twiceF = state.twiceF;
        const auto field = breitRabiField(mc, state.twiceM, g, b0);
        if (!field) {
            // Drops the lines solved so far, so that a failed row leaves no partial list.
            lines.clear();
            return "Exact line positions: the coupling of " + rowText(row.row) +
                   " is too large for a resonance at this frequency.";
        }
        // The transition of M_F lies near b0 - a M_F: m = M_F, as in B = B0 - a m.
        lines.push_back({static_cast<double>(*field - b0), static_cast<double>(state.share), state.twiceM / 2.0});
    }
    joinCoincident(lines, true);
    return std::nullopt;
}

}  // namespace

ExactRowStates exactRowStates(const ExactRow& row)
{
    ExactRowStates result;
    // Checked for the full count before the loop, which dereferences the results for k up to that
    // count without testing them.
    if (!nuclearStates(row.spin2, row.count)) {
        result.error = "Exact line positions: " + rowText(row.row) + " holds more nuclear states than can be counted.";
        return result;
    }
    // Of the n nuclei, k are magnetic with probability C(n,k) p^k (1-p)^(n-k); the k resolve
    // into manifolds, each of whose 2F + 1 lines has the share (manifolds of F) / (2I + 1)^k.
    const long double p = row.abundance;
    // The same pair can arise from several k, and the map adds those shares. One nucleus of 2I = 1
    // at abundance 0.25 gives 0.75 to (0, 0) and 0.125 each to (1, -1) and (1, 1), together 1.
    std::map<std::pair<int, int>, long double> shares;  // (2F, 2M_F) -> intensity
    // At full abundance only k = count has any probability, so the other terms are skipped.
    for (int k = p == 1 ? row.count : 0; k <= row.count; ++k) {
        const long double chance = binomial(row.count, k) * std::pow(p, k) * std::pow(1 - p, row.count - k);
        if (chance == 0)
            continue;
        const auto ms = manifolds(row.spin2, k);
        const long double states = static_cast<long double>(*nuclearStates(row.spin2, k));
        for (const Manifold& m : *ms)
            for (int twiceM = -m.twiceF; twiceM <= m.twiceF; twiceM += 2)
                shares[{m.twiceF, twiceM}] += chance * static_cast<long double>(m.times) / states;
    }
    for (const auto& [key, share] : shares)
        result.states.push_back({key.first, key.second, share});
    return result;
}

ExactSticks exactRowLines(const ExactRow& row, long double g, long double b0)
{
    ExactSticks result;
    std::vector<ProjectedLine> lines;
    // No early return is needed: on an error the list is empty and the steps below do nothing.
    result.error = rowLines(row, g, b0, lines);
    // Lines of one field but different M_F are one line here.
    for (ProjectedLine& l : lines)
        l.m = 0;
    joinCoincident(lines, false);
    result.lines = withoutProjection(lines);
    return result;
}

ExactProjectedSticks exactProjectedSticks(const std::vector<ExactRow>& rows, long double g, long double frequencyGHz,
                                          int followRow, const std::atomic<bool>* cancel)
{
    ExactProjectedSticks result;
    // Written as negations so that a NaN is refused too.
    if (!(g > 0) || !(frequencyGHz > 0)) {
        result.error = "Exact line positions need a g-value and a microwave frequency above 0.";
        return result;
    }
    const long double b0 = centreField(g, frequencyGHz);
    const bool followed = std::any_of(rows.begin(), rows.end(), [&](const ExactRow& r) { return r.row == followRow; });
    // One line of shift 0 and intensity 1 is the neutral start of the combination; it is also the
    // result when there are no rows.
    std::vector<ProjectedLine> lines{{0.0, 1.0, 0.0}};
    std::vector<ProjectedLine> own, next;
    for (const ExactRow& row : rows) {
        // Polled once per row, so a cancel waits until the row in hand is combined.
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            result.cancelled = true;
            return result;
        }
        if (auto error = rowLines(row, g, b0, own)) {
            result.error = std::move(error);
            return result;
        }
        const bool follow = row.row == followRow;
        if (!follow) {
            // Cleared before joining, so lines of this row at one field merge whatever their M_F,
            // which shortens the product below.
            for (ProjectedLine& l : own)
                l.m = 0;
            joinCoincident(own, false);
        }
        // Dividing the limit avoids an overflowing product, and the test comes before the reserve.
        // It counts lines before joining: with a limit of 10 and 3 own lines, 3 lines pass and 4
        // are refused.
        if (lines.size() > kMaxExactLines / own.size()) {
            result.error =
                "Exact line positions: the table gives more than " + std::to_string(kMaxExactLines) + " lines.";
            return result;
        }
        // Shifts of different rows add.
        next.clear();
        next.reserve(lines.size() * own.size());
        // Two rows that each had lines at -5 and 5 of intensity 0.5 would give -10, 0, 0 and 10 at
        // 0.25 each; the join turns the middle pair into one line of 0.5.
        for (const ProjectedLine& x : lines)
            for (const ProjectedLine& y : own)
                next.push_back({static_cast<double>(static_cast<long double>(x.field) + y.field),
                                static_cast<double>(static_cast<long double>(x.intensity) * y.intensity), x.m + y.m});
        joinCoincident(next, followed);
        lines.swap(next);
    }
    result.lines = std::move(lines);
    return result;
}

ExactSticks exactSticks(const std::vector<ExactRow>& rows, long double g, long double frequencyGHz)
{
    // Row 0 is the heading, so no data row is followed, every m is 0 and dropping it loses
    // nothing.
    ExactProjectedSticks projected = exactProjectedSticks(rows, g, frequencyGHz, 0);
    return {withoutProjection(projected.lines), std::move(projected.error)};
}

ExactStickList exactStickList(const CouplingTable& table, long double g, long double frequencyGHz)
{
    ExactStickList result;
    ExactRowsRead read = exactRows(table);
    // Taken over before the positions are solved, so the notes reach the caller even if that
    // fails.
    result.notes = std::move(read.notes);
    if (read.error) {
        result.error = read.error;
        return result;
    }
    ExactSticks sticks = exactSticks(read.rows, g, frequencyGHz);
    result.lines = std::move(sticks.lines);
    result.error = std::move(sticks.error);
    return result;
}

}  // namespace velmora
