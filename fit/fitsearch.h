#pragma once
// Where the fit's search starts: the values given, the couplings exchanged between rows of one
// nucleus, and low-discrepancy points around each. Every count here grows at most as the
// square of the rows, so that a table of many rows costs no more than its model.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora {

// One free coupling the search may vary, and what its row is.
struct SearchCoupling {
    std::size_t block = 0;  // index into the values
    int species = 0;
    int spin2 = 0;
    int count = 0;
    double abundance = 1;
    bool splits = false;  // its coupling moves lines
};

// Rows of one species whose couplings give the same spectrum when exchanged: same nucleus (2I
// and abundance) and the same count.
bool interchangeable(const SearchCoupling& a, const SearchCoupling& b);

// The values given, then the same with the couplings of two rows of one nucleus (same 2I and
// abundance, one species) but different counts exchanged, each pair once and no two alike: at
// most 1 + n (n - 1) / 2 for n rows, cut at `most`.
std::vector<std::vector<double>> exchangedStarts(const std::vector<double>& start,
                                                 const std::vector<SearchCoupling>& couplings, std::size_t most);

// The bases, then points around each within +-spread of every coupling that splits lines
// (Halton points rotated by the seed, kept within the bounds): at most `most` in all, and at
// least 4 per base.
std::vector<std::vector<double>> spreadStarts(const std::vector<std::vector<double>>& bases,
                                              const std::vector<SearchCoupling>& couplings,
                                              const std::vector<double>& lower, const std::vector<double>& upper,
                                              double spread, std::size_t most, std::uint32_t seed);

// Among interchangeable rows, the fitted couplings in the order of the starting ones, so that a
// fit that found the pattern with two such rows exchanged reports it as the user set it.
void keepTheUsersOrder(const std::vector<double>& start, const std::vector<SearchCoupling>& couplings,
                       std::vector<double>& x);

}  // namespace velmora
