#pragma once
// The lines of one species as the fit moves them: each usable row of its table resolved into
// states (first order: the total projection of its nuclei; exact positions: the (F, M_F)
// transitions of its manifolds), every combination of one state per row a line. A line's field
// is the species' centre plus the offsets of its states, so the fit gets every field, and its
// slope in every coupling and in g, from a few numbers per row.

#include "engine/couplingtable.h"
#include "engine/request.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// One state of a row: the lines of that row alone.
struct RowState {
    double share = 1;  // of the row's intensity; a row's shares add up to 1
    double m = 0;      // total projection of the row's nuclei, signed as in the lattice spectrum (+a m)
    int twiceF = 0;    // exact positions: the manifold's 2F
    int twiceM = 0;    // exact positions: the transition's 2 M_F
};

// One usable row of a species' table.
struct ModelRow {
    int row = 0;           // table row, from 1
    double coupling = 0;   // gauss, as typed (the fit varies its size)
    long double g_n = 0;   // exact positions: nuclear g of the row's isotope; 0 for none
    bool splits = false;   // its coupling moves lines: 2I above 0 and a magnetic share
    int spin2 = 0;         // 2I
    int count = 0;         // equivalent nuclei
    double abundance = 1;  // magnetic share, 0 to 1
    std::vector<RowState> states;
};

// The rows of a species' table as the fit reads them (count empty or not above 0: skipped),
// or the reason they cannot be read (the cell's message, or too many states for exact positions).
struct ModelRowsRead {
    std::vector<ModelRow> rows;
    std::optional<std::string> error;
};
ModelRowsRead modelRows(const CouplingTable& table, LinePositions positions);

// Field offsets of a row's states from the species' centre at one coupling (and g, for exact
// positions), with their slopes when asked for.
struct RowOffsets {
    std::vector<double> offset;      // gauss, one per state
    std::vector<double> byCoupling;  // d offset / d coupling size
    std::vector<double> byG;         // exact positions: d offset / d g at a fixed frequency
};

// The lines of one species.
class SpeciesPattern {
public:
    // Every combination of one state per row, with intensities adding up to 100; `followedRow`
    // (table row, 0 for none) gives each line the projection m of that row's state. Empty when
    // there would be more than maxLines lines.
    static std::optional<SpeciesPattern> build(std::vector<ModelRow> rows, int followedRow, std::size_t maxLines);
    // The number of lines build would give, without building them (saturating at SIZE_MAX).
    static std::size_t countLines(const std::vector<ModelRow>& rows);

    std::size_t lineCount() const { return intensity_.size(); }
    std::size_t rowCount() const { return rows_.size(); }
    const std::vector<ModelRow>& rows() const { return rows_; }
    const std::vector<double>& intensities() const { return intensity_; }
    // Projection of the followed row in line l as width variation counts it, m_I = +I at low
    // field (B = B0 - a m_I): the states' m places a line at +a m, hence the sign. 0 when no
    // row is followed.
    double followedM(std::size_t line) const { return followed_ < 0 ? 0.0 : -m(line); }
    // State of row r in line l.
    std::int32_t stateOf(std::size_t line, std::size_t row) const { return states_[line * rows_.size() + row]; }

    // Offsets of every row's states: first order, coupling * m; exact positions, the
    // Breit-Rabi field of each transition at g and frequencyGHz less the centre field. sizes[r]
    // is row r's coupling size (gauss); the sign typed in the table is kept. False when a
    // transition has no resonance.
    bool offsets(const std::vector<double>& sizes, LinePositions positions, double g, double frequencyGHz, bool slopes,
                 std::vector<RowOffsets>& out) const;

private:
    double m(std::size_t line) const
    {
        const auto r = static_cast<std::size_t>(followed_);
        return rows_[r].states[static_cast<std::size_t>(stateOf(line, r))].m;
    }

    std::vector<ModelRow> rows_;
    int followed_ = -1;                 // index into rows_ of the followed row
    std::vector<double> intensity_;     // per line
    std::vector<std::int32_t> states_;  // per line and row
};

}  // namespace velmora
