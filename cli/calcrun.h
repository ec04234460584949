#pragma once
// The batch calculator: command-line arguments in, file bytes and messages out.

#include <atomic>
#include <csignal>
#include <iosfwd>
#include <string>
#include <vector>

namespace velmora {

// Exit statuses.
inline constexpr int kDone = 0;
inline constexpr int kNothingToCalculate = 1;  // no coupling, nothing to normalise
inline constexpr int kRefused = 2;             // a bad option, input or file
inline constexpr int kWrittenWithWarning = 3;  // written, with a warning the user must see
// Stopped by the interrupt flag, nothing written; the program then ends by the signal itself.
inline constexpr int kInterrupted = 128 + SIGINT;

// Runs velmora-calc with the given arguments (without the program's name) and returns its exit
// status. `interrupt` (may be null) is polled by the calculation, the fit and the save.
int runCalc(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
            const std::atomic<bool>* interrupt = nullptr);

}  // namespace velmora
