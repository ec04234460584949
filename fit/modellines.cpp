/*
 * Turns a coupling table into rows of line states, combines them into the lines of one species,
 * and gives each state's field offset for changing couplings and g. modelRows fills every row with
 * its states, and SpeciesPattern::build takes those rows over and fixes intensities and state
 * indices once. After that only offsets has to run again when a value moves: it returns numbers
 * per row and state, and the indices stored by build say which of them add up to a line.
 */
#include "fit/modellines.h"

#include "engine/exactsticks.h"
#include "engine/resonance.h"
#include "engine/tablecells.h"

#include <cmath>
#include <limits>

namespace velmora {

namespace {

// Most states one row may have in the fit: far beyond any radical, small enough to list.
constexpr std::int64_t kMaxRowStates = 20000;
// Step of the central differences of exact fields: a share of the coupling, at least this many
// gauss; the fields are solved to about 1e-11 G, so the slopes keep eight digits or more.
constexpr double kCouplingStep = 1e-4;
constexpr double kRelativeGStep = 1e-7;

// The first-order states of `count` nuclei of spin spin2 / 2, a share `abundance` (0 to 1)
// magnetic: the distribution of their total projection m.
std::vector<RowState> firstOrderStates(int spin2, int count, double abundance)
{
    const auto d = static_cast<std::size_t>(spin2);
    // Index v of a pattern stands for m = (v - n * spin2) / 2 after n nuclei.
    std::vector<double> nucleus(2 * d + 1, 0.0);
    for (std::size_t j = 0; j <= d; ++j)
        nucleus[2 * j] += abundance / static_cast<double>(d + 1);
    // A nucleus that is not magnetic has m = 0, which is index d here; the half steps of the index
    // exist for it. With spin 1/2 and an abundance a the entries are a/2, 1 - a, a/2 for m = -1/2,
    // 0, +1/2.
    nucleus[d] += 1.0 - abundance;
    std::vector<double> pattern{1.0};
    for (int n = 0; n < count; ++n) {
        std::vector<double> next(pattern.size() + nucleus.size() - 1, 0.0);
        for (std::size_t a = 0; a < pattern.size(); ++a)
            if (pattern[a] != 0.0)
                for (std::size_t b = 0; b < nucleus.size(); ++b)
                    next[a + b] += pattern[a] * nucleus[b];
        pattern = std::move(next);
    }
    std::vector<RowState> states;
    // Two spin-1/2 nuclei at full abundance leave the pattern 0.25, 0, 0.5, 0, 0.25; with middle =
    // 2 the states are m = -1, 0, 1. The empty entries between them are dropped, as each would
    // multiply the lines of the species.
    const double middle = static_cast<double>(count) * spin2;
    for (std::size_t v = 0; v < pattern.size(); ++v)
        if (pattern[v] != 0.0)
            states.push_back({pattern[v], 0.5 * (static_cast<double>(v) - middle), 0, 0});
    return states;
}

std::optional<std::string> rowStates(const ExactRow& exact, LinePositions positions, ModelRow& row)
{
    const std::int64_t reach = static_cast<std::int64_t>(exact.count) * exact.spin2;
    // Checked before any state is listed. The exact count is the sum of 2F + 1 over 2F = reach,
    // reach - 2 and so on: a reach of 4 gives 36 / 4 = 9 = 5 + 3 + 1.
    const std::int64_t needed = positions == LinePositions::Exact ? (reach + 2) * (reach + 2) / 4 : reach + 1;
    if (needed > kMaxRowStates)
        return "Row " + std::to_string(exact.row) + " holds too many nuclei for the fit.";
    if (positions == LinePositions::FirstOrder) {
        row.states = firstOrderStates(exact.spin2, exact.count, static_cast<double>(exact.abundance));
        return std::nullopt;
    }
    ExactRowStates states = exactRowStates(exact);
    if (states.error)
        return states.error;
    for (const ExactRowState& s : states.states)
        row.states.push_back({static_cast<double>(s.share), -s.twiceM / 2.0, s.twiceF, s.twiceM});
    return std::nullopt;
}

// Field of one exact transition less the centre field, or nothing without a resonance.
std::optional<long double> exactOffset(const ModelRow& row, const RowState& state, long double coupling, long double g,
                                       long double frequencyGHz)
{
    const long double b0 = centreField(g, frequencyGHz);
    const auto field = breitRabiField({state.twiceF, coupling, row.g_n}, state.twiceM, g, b0);
    if (!field)
        return std::nullopt;
    return *field - b0;
}

// Appends one offset per state, so `out` must start empty; a false return leaves it partly filled.
// `size` is the coupling without its sign, and byCoupling is the slope in that size, not in the
// signed coupling. Without `slopes` only out.offset lines up with the states.
bool exactOffsets(const ModelRow& row, double size, double g, double frequencyGHz, bool slopes, RowOffsets& out)
{
    const long double sign = row.coupling < 0 ? -1 : 1;
    const long double a = sign * size;
    const long double hA = std::max<long double>(kCouplingStep, kCouplingStep * size);
    const long double hG = kRelativeGStep * g;
    for (const RowState& state : row.states) {
        if (state.twiceF == 0 || !row.splits) {
            out.offset.push_back(0);
            out.byCoupling.push_back(0);
            out.byG.push_back(0);
            continue;
        }
        const auto at = exactOffset(row, state, a, g, frequencyGHz);
        if (!at)
            return false;
        out.offset.push_back(static_cast<double>(*at));
        if (!slopes)
            continue;
        // Central differences; one-sided at a coupling of 0, whose sign would change.
        const long double below = size - hA >= 0 ? size - hA : size;
        const auto up = exactOffset(row, state, sign * (size + hA), g, frequencyGHz);
        const auto down = exactOffset(row, state, sign * below, g, frequencyGHz);
        const auto gUp = exactOffset(row, state, a, g + hG, frequencyGHz);
        const auto gDown = exactOffset(row, state, a, g - hG, frequencyGHz);
        if (!up || !down || !gUp || !gDown)
            return false;
        // Dividing by the real distance serves both cases: at size 15 it is 2 * 0.0015 = 0.003 G,
        // at size 0 just the 0.0001 G of the upper step.
        out.byCoupling.push_back(static_cast<double>((*up - *down) / (size + hA - below)));
        out.byG.push_back(static_cast<double>((*gUp - *gDown) / (2 * hG)));
    }
    return true;
}

}  // namespace

// Stops at the first row that fails; rows read before it may still be in the result, so error has
// to be looked at first.
ModelRowsRead modelRows(const CouplingTable& table, LinePositions positions)
{
    ModelRowsRead result;
    const ExactRowsRead read = exactRows(readTableCells(table));
    if (read.error) {
        result.error = read.error;
        return result;
    }
    for (const ExactRow& exact : read.rows) {
        ModelRow row;
        row.row = exact.row;
        row.coupling = static_cast<double>(exact.coupling);
        row.g_n = exact.g_n.value_or(0);
        row.splits = exact.spin2 > 0 && exact.abundance > 0;
        row.spin2 = exact.spin2;
        row.count = exact.count;
        row.abundance = static_cast<double>(exact.abundance);
        if (auto error = rowStates(exact, positions, row)) {
            result.error = std::move(error);
            return result;
        }
        result.rows.push_back(std::move(row));
    }
    return result;
}

std::size_t SpeciesPattern::countLines(const std::vector<ModelRow>& rows)
{
    std::size_t lines = 1;
    for (const ModelRow& r : rows) {
        const std::size_t n = std::max<std::size_t>(1, r.states.size());
        // Dividing first detects an overflow before the product could wrap round to a small count
        // that would pass the limit in build.
        if (lines > std::numeric_limits<std::size_t>::max() / n)
            return std::numeric_limits<std::size_t>::max();
        lines *= n;
    }
    return lines;
}

std::optional<SpeciesPattern> SpeciesPattern::build(std::vector<ModelRow> rows, int followedRow, std::size_t maxLines)
{
    const std::size_t lines = countLines(rows);
    if (lines > maxLines)
        return std::nullopt;
    SpeciesPattern s;
    s.rows_ = std::move(rows);
    const std::size_t n = s.rows_.size();
    for (std::size_t r = 0; r < n; ++r)
        if (s.rows_[r].row == followedRow)
            s.followed_ = static_cast<int>(r);
    s.intensity_.assign(lines, 100.0);
    s.states_.assign(lines * n, 0);
    // Line l takes state (l / stride) % size of every row: a mixed-radix count.
    std::size_t stride = 1;
    for (std::size_t r = 0; r < n; ++r) {
        const std::vector<RowState>& states = s.rows_[r].states;
        const std::size_t size = states.size();
        for (std::size_t l = 0; l < lines; ++l) {
            const std::size_t k = (l / stride) % size;
            s.intensity_[l] *= states[k].share;
            s.states_[l * n + r] = static_cast<std::int32_t>(k);
        }
        stride *= size;
    }
    return s;
}

// `sizes` holds one value per row, in the order of rows(). First-order offsets do not depend on g,
// so byG stays empty for them.
bool SpeciesPattern::offsets(const std::vector<double>& sizes, LinePositions positions, double g, double frequencyGHz,
                             bool slopes, std::vector<RowOffsets>& out) const
{
    out.assign(rows_.size(), RowOffsets{});
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        const ModelRow& row = rows_[r];
        RowOffsets& o = out[r];
        if (positions == LinePositions::Exact) {
            if (!exactOffsets(row, sizes[r], g, frequencyGHz, slopes, o))
                return false;
            continue;
        }
        for (const RowState& state : row.states) {
            o.offset.push_back(sizes[r] * state.m);
            o.byCoupling.push_back(state.m);
        }
    }
    return true;
}

}  // namespace velmora
