#include "observed/decode.h"

#include "engine/numtext.h"

#include <array>
#include <cstddef>

namespace velmora {

namespace {

bool isSeparator(char c)
{
    return c == ' ' || c == '\t' || c == ',';
}

}  // namespace

DecodedLine decode(std::string_view buff)
{
    const std::string_view line = trimmed(buff);
    const std::size_t n = line.size();

    // Start of each separator run (0-based), at most kMaxFields - 1 of them.
    std::array<std::size_t, kMaxFields> spcpos{};
    int nspc = 0;
    for (std::size_t kk = 1; kk + 1 < n; ++kk) {
        if (isSeparator(line[kk]) && !isSeparator(line[kk - 1])) {
            if (nspc == kMaxFields - 1)
                break;  // the last field keeps the rest of the line
            spcpos[static_cast<std::size_t>(nspc++)] = kk;
        }
    }

    DecodedLine result;
    result.ncode = nspc + 1;
    result.strcode.reserve(static_cast<std::size_t>(result.ncode));
    std::size_t begin = 0;
    for (int k = 0; k < nspc; ++k) {
        const std::size_t end = spcpos[static_cast<std::size_t>(k)];
        result.strcode.emplace_back(trimmed(line.substr(begin, end - begin)));
        begin = end + 1;
    }
    result.strcode.emplace_back(trimmed(line.substr(begin)));
    return result;
}

}  // namespace velmora
