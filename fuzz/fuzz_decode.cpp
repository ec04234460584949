// Any line: decode must stay within its hundred fields and hand back stripped pieces of it.
#include "observed/decode.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const velmora::DecodedLine decoded = velmora::decode(line);

    // Even an empty line must count as one field.
    check(decoded.ncode >= 1 && decoded.ncode <= velmora::kMaxFields);
    check(decoded.strcode.size() == static_cast<std::size_t>(decoded.ncode));
    std::size_t total = 0;
    for (const std::string& field : decoded.strcode) {
        total += field.size();
        // An empty field is found in any line, so this constrains only fields with text.
        check(line.find(field) != std::string_view::npos);
        if (!field.empty()) {
            check(static_cast<unsigned char>(field.front()) > 32);
            check(static_cast<unsigned char>(field.back()) > 32);
        }
    }
    // Catches text handed out twice: two fields "ab" from the line "ab" would both be found, but
    // total 4 bytes against 2.
    check(total <= size);
    return 0;
}
