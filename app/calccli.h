#pragma once
// The batch calculator: command-line arguments in, file bytes and messages out.

#include "engine/couplingtable.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// A coupling table given as text: one line per grid row, six tab-separated cells, heading row
// first; or a whole saved spectrum file, whose table block and sigma text are taken.
struct TableReadResult {
    CouplingTable table;
    std::optional<std::string> sigma;  // from a saved file
    std::optional<std::string> error;
};
TableReadResult readTableText(std::string_view text);

// Runs velmora-calc with the given arguments (without the program name). Returns the exit
// status: 0 success, 1 nothing to write (no coupling, nothing to normalise), 2 refused input
// or a file that cannot be read or written.
int runCalc(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
            std::ostream& err);

} // namespace velmora
