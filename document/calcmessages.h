#pragma once
// The message boxes of one Calculate: a table can make the same failure hundreds of thousands of
// times, and a modal box for each would hold the program for hours.

#include "engine/latticesticks.h"
#include "engine/pipeline.h"

#include <string>
#include <vector>

namespace velmora {

// The messages to show for `result`, one per distinct text, in the order each first occurred.
// A text that occurred once is shown as it is; a repeated one ends with " (N times)", N counting
// every occurrence, also the peak-not-found failures that were only counted.
std::vector<std::string> calculateMessages(const CalcResult& result);

}  // namespace velmora
