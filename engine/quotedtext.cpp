#include "engine/quotedtext.h"

namespace velmora {

std::string quotedText(std::string_view text)
{
    std::size_t shown = text.size();
    if (shown > kQuotedTextLength) {
        shown = kQuotedTextLength;
        // Step back over continuation bytes so that the cut falls between two characters.
        while (shown > 0 && (static_cast<unsigned char>(text[shown]) & 0xC0) == 0x80)
            --shown;
    }
    std::string out;
    out.reserve(shown + 5);
    out += '\'';
    for (char c : text.substr(0, shown)) {
        const auto u = static_cast<unsigned char>(c);
        out += (u < 32 || u == 127) ? '?' : c;
    }
    if (shown < text.size())
        out += "...";
    out += '\'';
    return out;
}

}  // namespace velmora
