#pragma once
// The cells of a coupling table read as numbers, once per calculation. Every stage that needs a
// row reads it from here. A cell that cannot be used keeps the message that names it, and each
// stage raises that message at the moment it first needs the cell, so what the user is told,
// and in which order, does not depend on which stage meets the cell first.

#include "engine/couplingtable.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// One data row. A value is absent when its cell cannot be used; the message beside it says why.
struct RowCells {
    int row = 0;                        // table row, from 1
    std::string label;                  // the nucleus cell as typed
    bool countEmpty = false;            // a row without a count takes no part in the splitting
    std::optional<double> countValue;   // the count read as a real number (the range pass)
    std::optional<std::int64_t> count;  // the count as a whole number (the splitting)
    std::optional<double> spin2Value;   // 2I as a real number (the range pass)
    std::optional<std::int64_t> spin2;  // 2I as a whole number
    std::optional<double> coupling;     // gauss
    std::optional<double> abundance;    // percent, from 0 to 100
    bool abundanceBeyond = false;       // the abundance is a number outside 0 to 100
    std::string countError, spin2Error, couplingError, abundanceError;
};

struct TableCells {
    std::vector<RowCells> rows;  // every data row, in table order
    int rowCount = 1;            // rows of the table, the heading row included

    // Row r (from 1), or nothing when the table has no such row.
    const RowCells* row(int r) const;
};

// Reads every data row. An abundance outside 0 to 100 % (which would give negative
// intensities) is refused like a cell that is not a number, with a message naming the row.
TableCells readTableCells(const CouplingTable& table);

// The range pass over the rows of a purged table: the usable rows (count above 0) and the sum
// of spin x count x coupling over them, from which the automatic range follows. Refused at the
// first cell it cannot read: the counts of every row first, then the spin and coupling of each
// usable row. Without a usable row nothing past the counts is read.
struct TableReach {
    int usable = 0;
    double value = 0;  // gauss
    std::optional<std::string> error;
};
TableReach tableReach(const TableCells& cells);

// The projections m that a line can have over row `row`, as a list of limits L: each stands
// for -L, -L+1, ..., +L. All nuclei magnetic give one limit, count*I; a share of non-magnetic
// isotope adds the lines of one magnetic nucleus fewer, which for half-integer spins are of the
// other kind (integer or half-integer). A row that splits nothing gives {0}; a row that does not
// exist or whose count, spin or abundance cannot be used gives no limit at all.
std::vector<double> projectionLimits(const TableCells& cells, int row);

}  // namespace velmora
