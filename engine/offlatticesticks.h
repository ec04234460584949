#pragma once
// First-order lines of a table whose couplings the 0.005 G lattice cannot hold (more decimals
// than hundredths, a value read from single precision): the same splitting nucleus by nucleus,
// with the same shares of intensity, but every line kept at its own field, the sum of m_I a_I,
// and lines closer than 1e-9 G joined. The lattice splitter hands such tables over to this one.

#include "engine/spectrum.h"
#include "engine/tablecells.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// Lines off the lattice are not merged by its points, so their number is bounded on its own:
// a table that could give more is refused before it is split.
inline constexpr std::int64_t kMaxOffLatticeLines = 2'000'000;
// Lines closer than this are one line, gauss.
inline constexpr long double kSameFirstOrderLine = 1e-9L;

// True when every split position of every usable row is a whole number of lattice pitches from
// the line it splits (to 1e-9 G), so that the lattice holds every line: couplings in hundredths
// of a gauss, or in half hundredths for an integer spin. Rows whose cells cannot be read do not
// count (the splitting reports them).
bool splitsOnLattice(const TableCells& cells);

// Why the table would be refused before its splitting off the lattice: more lines than
// kMaxOffLatticeLines, or more split positions than the lattice's work limit, counted as if
// couplings of different values never made lines meet (the lines of row `followedRow` apart by
// their projections). Empty when it may be split, and when a cell cannot be used (the splitting
// reports it).
std::optional<std::string> offLatticeRefusal(const TableCells& cells, int followedRow = 0);
// The bound of the lines that offLatticeRefusal counts.
long double offLatticeLineBound(const TableCells& cells, int followedRow = 0);

struct OffLatticeSticks {
    std::vector<ProjectedLine> lines;   // increasing field, lines of one field by increasing m
    std::vector<std::string> messages;  // kPeakNotFoundMessage per lost position, up to kMaxPeakMessages
    std::int64_t peakNotFound = 0;      // all lost positions, shown or not
    std::optional<std::string> error;   // a cell that cannot be used; lines invalid
    bool cancelled = false;             // *cancel was set; lines invalid
};

// Splits the centre line of intensity 100 by every usable row in turn, reading the cells when
// the lattice splitter would, following row `followedRow` (0: none, every m 0). A position
// outside gaussMin..gaussMax (gauss) is lost and reported as the lattice splitter reports one
// that is off its lattice. `cancel` (may be null) is polled once per nucleus.
OffLatticeSticks offLatticeSticks(const TableCells& cells, double gaussMin, double gaussMax, int followedRow,
                                  const std::atomic<bool>* cancel = nullptr);

}  // namespace velmora
