#pragma once
// Equivalent nuclei resolved into manifolds of total nuclear spin F: n nuclei of spin I give
// F = nI, nI - 1, ... down to 0 or 1/2, each a whole number of times (two of I = 1: F = 2, 1, 0
// once each; three of I = 1/2: F = 3/2 once, F = 1/2 twice). Counted in exact integers.

#include <optional>
#include <vector>

namespace velmora {

// Multiplicities reach (2I + 1)^n, beyond 64 bits for many nuclei of large spin.
__extension__ using ManifoldCount = unsigned __int128;

struct Manifold {
    int twiceF = 0;           // 2F
    ManifoldCount times = 0;  // how many manifolds of this F
};

// The manifolds of `count` equivalent nuclei of spin spin2 / 2, largest F first, leaving out
// F values that do not occur. count 0 (or spin2 0) gives F = 0 once. Empty when the states,
// (spin2 + 1)^count, exceed 2^128 - 1 (30 nuclei of spin 9 still fit) or an argument is negative.
std::optional<std::vector<Manifold>> manifolds(int spin2, int count);

// (spin2 + 1)^count, the number of nuclear states; the same limits as manifolds().
std::optional<ManifoldCount> nuclearStates(int spin2, int count);

}  // namespace velmora
