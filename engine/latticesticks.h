#pragma once
// The first-order stick spectrum of one coupling table: a single line of intensity 100 at the
// centre, split nucleus by nucleus over the 0.005 G field lattice, following the total spin
// projection m of one chosen row. Lines that land on one lattice point but differ in that m stay
// apart, so that each can get its own width; with no row followed every point holds one line,
// which is the stick spectrum merged by field.

#include "engine/spectrum.h"
#include "engine/tablecells.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

inline constexpr const char* kPeakNotFoundMessage =
    "ERROR: the peak position has not been found!! Perhaps, too small X-axix scale!!";
// The peak-not-found messages kept in order; further failures are only counted.
inline constexpr std::int64_t kMaxPeakMessages = 10000;

// Bounds far above any real radical (no nucleus has 2I above 18, no group 1000 nuclei), so that
// a table typed or read by mistake is refused at once instead of running for hours or filling
// the memory. The work counts the split positions that the splitting would visit at most:
// eighteen groups of thirty spin-5/2 nuclei with couplings from 0.10 to 0.27 G, whose lines
// fill the lattice, stay below the limit and take a few seconds.
inline constexpr std::int64_t kMaxTableSpin2 = 40;
inline constexpr std::int64_t kMaxTableCount = 1000;
inline constexpr long double kMaxSplitWork = 2e8L;

// Why the rows would be refused before their splitting on a lattice of points 0..n: a row whose
// 2I or count is beyond the bounds, or a table whose splitting would take more work than
// kMaxSplitWork; the message names the row. A table off the lattice is counted as
// offLatticeRefusal counts it. Empty when the splitting may run (and also when a cell cannot be
// used, which the splitting itself reports).
std::optional<std::string> splittingRefusal(const TableCells& cells, std::int64_t n);

// An upper bound of the lines latticeSticks gives for the cells on a lattice of points 0..n
// following row followedRow (lines of one point apart by their projections counted apart), for
// the calculation's estimate of its work. Rows after a cell that cannot be used are not counted.
long double splitLineBound(const TableCells& cells, std::int64_t n, int followedRow);

struct LatticeSticks {
    ProjectedSticks sticks;             // increasing field, lines of one field by increasing m
    std::vector<std::string> messages;  // kPeakNotFoundMessage per lost split position, up to kMaxPeakMessages
    std::int64_t peakNotFound = 0;      // all split failures, shown or not
    std::optional<std::string> error;   // a cell that cannot be used, or the refusal; sticks invalid
    bool refused = false;               // the error is splittingRefusal's
    bool cancelled = false;             // *cancel was set; sticks invalid
};

// Splits the centre line over the lattice from gaussMin to gaussMax (gauss; a whole number of
// pitches wide, which the callers have bounded), following row `followedRow` (0 or a row that
// splits nothing: every m is 0). Cells are read when the splitting first needs them: the count
// and abundance of each row in turn, its spin and coupling when its first line is split. With
// no row followed the lines, and every bit of their intensities, are those of the lattice walk
// that the About window quotes. A table whose positions are not all on the lattice
// (splitsOnLattice) has its lines at their own fields instead (offLatticeSticks): a position is
// then lost only beyond gaussMin..gaussMax. `cancel` (may be null) is polled once per nucleus.
LatticeSticks latticeSticks(const TableCells& cells, double gaussMin, double gaussMax, int followedRow,
                            const std::atomic<bool>* cancel = nullptr);

}  // namespace velmora
