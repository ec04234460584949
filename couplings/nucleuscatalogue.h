#pragma once
// The nucleus menu's catalogue and the count menu's entries, and what choosing one writes into
// the selected row of the coupling table.

#include "engine/couplingtable.h"

#include <array>
#include <string>
#include <string_view>

namespace velmora {

struct NucleusEntry {
    std::string_view caption;    // menu text, "14N"
    std::string_view component;  // menu item objectName, "N14N1"
    std::string_view label;      // column 1, "14N (I=1)"
    std::string_view spin2;      // column 2, twice the nuclear spin
    std::string_view abundance;  // column 5, percent
};

// The seven nuclei in menu order.
const std::array<NucleusEntry, 7>& nucleusCatalogue();

// The count menu offers 0 to kMaxCount nuclei.
inline constexpr int kMaxCount = 30;

// Component name of the count entry k (0..30): MenuItem1..MenuItem7 for 0..6, N71..N301 for 7..30.
std::string countItemName(int k);

// Fills columns 0 to 5 of row row_selected with the entry, in column order; the count becomes
// "1" and the coupling constant "10". Does nothing and returns false unless row_selected names
// a data row of the table.
bool writeNucleus(CouplingTable& table, const NucleusEntry& entry);

// Column 3 of row row_selected := the decimal text of k; nothing else changes. Same guard.
bool writeCount(CouplingTable& table, int k);

}  // namespace velmora
