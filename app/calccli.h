#pragma once
// The batch calculator: command-line arguments in, file bytes and messages out.

#include <iosfwd>
#include <string>
#include <vector>

namespace velmora {

// Runs velmora-calc with the given arguments (without the program name). Returns the exit
// status: 0 success, 1 nothing to write (no coupling, nothing to normalise), 2 refused input
// or a file that cannot be read or written.
int runCalc(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace velmora
