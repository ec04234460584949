#pragma once
// Reading velmora-calc's TABLE argument in bounded steps: a directory, a named pipe, an endless
// standard input or a device such as /dev/zero must end in one short refusal, not in an abort,
// a hang or gigabytes of memory. The bounds are the observed import's.

#include "observed/boundedfile.h"

#include "engine/inputlimits.h"

#include <cstddef>
#include <istream>
#include <optional>
#include <string>

namespace velmora {

inline constexpr std::size_t kMaxTableLines = 1000000;

struct TableSource {
    std::optional<std::string> text;
    std::optional<std::string> error;    // why the text is refused, without the name
    std::optional<ReadRefusal> refusal;  // the reader's, when it refused the file itself
    int systemError = 0;                 // errno of a file that cannot be opened or read
};

// Reads at most kMaxTableBytes from `in` (one byte more tells that the source is larger); a
// text with a NUL byte, or a table (not a project) of more than kMaxTableLines lines, is refused.
TableSource readBoundedTable(std::istream& in);

// A TABLE named by its path (never standard input): a regular file (a symbolic link to one
// counts) that can be opened; anything else is refused before it is opened.
TableSource readTableFile(const std::string& path);

// The TABLE argument: "-" reads `standardInput`; a name must be a regular file (a symbolic link
// to one counts) that can be opened; anything else is refused before it is opened.
TableSource readTableArgument(const std::string& name, std::istream& standardInput);

}  // namespace velmora
