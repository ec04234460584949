#pragma once
// The line splitter of the observed-spectrum file.

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// A line holds at most this many fields (99 separator runs).
inline constexpr int kMaxFields = 100;

struct DecodedLine {
    int ncode = 0;                     // number of fields found, 1..kMaxFields
    std::vector<std::string> strcode;  // the fields in line order; strcode[k - 1] is field k
};

// Splits one line into fields. The line first loses its leading and trailing characters of
// code 32 or below. A separator is a space, a tab or a comma; a run of separators splits once,
// but only the run's first character is dropped: the rest stays at the front of the next field,
// which is then stripped like the line. So "3350.2\t15", "3350.2, 15" and "3350.2   15" give two
// numbers, while in "3350.2 ,15" the second field is ",15". The first and last characters of the
// stripped line never start a run. An empty line gives one empty field. When a line holds more
// than 99 runs, the 100th field keeps the rest of the line unsplit (stripped).
DecodedLine decode(std::string_view buff);

}  // namespace velmora
