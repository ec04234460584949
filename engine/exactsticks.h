#pragma once
// Exact line positions of one coupling table at a microwave frequency: every row's equivalent
// nuclei resolved into manifolds, each manifold's lines at their Breit-Rabi fields, the shifts
// of different rows added. The lines are not rounded to the field lattice.

#include "engine/couplingtable.h"
#include "engine/spectrum.h"
#include "engine/tablecells.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// More lines than this are refused before they are built.
inline constexpr std::size_t kMaxExactLines = 2'000'000;

// One usable row of the table, as numbers.
struct ExactRow {
    int row = 0;                     // table row, for messages
    int spin2 = 0;                   // 2I
    int count = 0;                   // equivalent nuclei
    long double coupling = 0;        // gauss
    long double abundance = 1;       // share of magnetic nuclei, abundance cell / 100
    std::optional<long double> g_n;  // the row's isotope; none: no nuclear Zeeman term
};

// The usable rows, read with the cells and skip rules of the lattice stick spectrum (count
// empty or not above 0: skipped). Rows whose label names no known isotope are named in one
// note, once.
struct ExactRowsRead {
    std::vector<ExactRow> rows;
    std::vector<std::string> unknownLabels;  // "\"Xx\"", or "row 3" for an empty label
    std::vector<std::string> notes;          // unknownIsotopeNote(unknownLabels), when any
    std::optional<std::string> error;        // a cell that cannot be used
};
ExactRowsRead exactRows(const TableCells& cells);
ExactRowsRead exactRows(const CouplingTable& table);

// An upper bound of the lines exactProjectedSticks gives for the rows, before any is built: the
// product over the rows of their pairs (F, M_F).
long double exactLineBound(const std::vector<ExactRow>& rows);

// The one note naming every row label without a known isotope.
std::string unknownIsotopeNote(const std::vector<std::string>& unknownLabels);

// The lines of the rows at the centre field of g at frequencyGHz: field relative to that centre
// field (gauss), intensities adding up to 1, in increasing field. A row with abundance below
// 100 % leaves the non-magnetic share of every line where it was, as the lattice spectrum
// does. No rows: one line at 0 with intensity 1. Lines closer than 1e-9 G are one line.
struct ExactSticks {
    std::vector<StickLine> lines;
    std::optional<std::string> error;  // no resonance, too many nuclei or too many lines
};
ExactSticks exactSticks(const std::vector<ExactRow>& rows, long double g, long double frequencyGHz);

// The same lines with, for each, the total projection m over the nuclei of table row
// followRow, for widths that vary with m, signed as in the lattice spectrum (m = M_F, whose
// line lies near B0 - a m; see lineshapes.h). Lines of one field but different m stay apart
// (in increasing m). followRow naming no usable row: every m is 0 and
// the lines are those of exactSticks. `cancel` (may be null) is polled once per row.
struct ExactProjectedSticks {
    std::vector<ProjectedLine> lines;  // field relative to the centre field, intensities adding up to 1
    std::optional<std::string> error;
    bool cancelled = false;  // *cancel was set; lines invalid
};
ExactProjectedSticks exactProjectedSticks(const std::vector<ExactRow>& rows, long double g, long double frequencyGHz,
                                          int followRow, const std::atomic<bool>* cancel = nullptr);

// Both steps on a table; notes and the error as above.
struct ExactStickList {
    std::vector<StickLine> lines;
    std::vector<std::string> notes;
    std::optional<std::string> error;
};
ExactStickList exactStickList(const CouplingTable& table, long double g, long double frequencyGHz);

// The lines of one row alone (shifts from the centre field and intensities adding up to 1);
// exposed for the tests and the benchmark.
ExactSticks exactRowLines(const ExactRow& row, long double g, long double b0);

// The nuclear states of one row that give its lines: each transition of total nuclear spin
// twiceF / 2 and projection twiceM / 2, with its share of the intensity (all adding up to 1),
// ordered by (twiceF, twiceM). Its field is breitRabiField({twiceF, coupling, g_n}, twiceM, g,
// b0); the fit moves these lines itself as the coupling and g change. Empty, with the reason,
// when the nuclear states cannot be counted.
struct ExactRowState {
    int twiceF = 0;
    int twiceM = 0;
    long double share = 0;
};
struct ExactRowStates {
    std::vector<ExactRowState> states;
    std::optional<std::string> error;
};
ExactRowStates exactRowStates(const ExactRow& row);

}  // namespace velmora
