#pragma once
// The batch calculator: command-line arguments in, file bytes and messages out.

#include "engine/spectrum.h"
#include "fit/spectrumfit.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// Runs velmora-calc with the given arguments (without the program name). Returns the exit
// status: 0 success, 1 nothing to write (no coupling, nothing to normalise), 2 refused input
// or a file that cannot be read or written.
int runCalc(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

// The values a run with these arguments would write, before the file's rounding (what the
// Python module returns). -o is checked but nothing is written.
struct CalcValues {
    int status = 2;                   // the exit status the run would give: 0 or 3 with a spectrum
    std::string messages;             // what it would print on standard error
    std::optional<Spectrum> spectrum;
    StickSpectrum sticks;             // the line list that --sticks writes
    std::optional<FitResult> fit;     // with --fit: the whole result, before its values are written
};
CalcValues calculateValues(const std::vector<std::string>& args, std::istream& in);

}  // namespace velmora
