#include "export/proposedname.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

namespace velmora {

namespace {

bool isContinuationByte(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// Bytes in a UTF-8 sequence that starts with `lead`; 0 when it cannot start one.
std::size_t sequenceLength(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Length of the last character of `text`: a whole UTF-8 sequence, else a single byte (names in
// other 8-bit encodings).
std::size_t lastCharacterLength(std::string_view text)
{
    for (std::size_t back = 1; back <= 4 && back <= text.size(); ++back) {
        const auto c = static_cast<unsigned char>(text[text.size() - back]);
        if (back == 1 && !isContinuationByte(c))
            return 1;
        if (!isContinuationByte(c))
            return sequenceLength(c) == back ? back : 1;
    }
    return 1;
}

std::string_view withoutLastCharacters(std::string_view text, int count)
{
    for (int i = 0; i < count && !text.empty(); ++i)
        text.remove_suffix(lastCharacterLength(text));
    return text;
}

}  // namespace

std::string proposedSaveName(std::string_view fileDum, std::string_view tag,
                             const std::function<bool(const std::string&)>& exists, std::string_view extension)
{
    const std::string base = std::string(withoutLastCharacters(fileDum, 4)) + std::string(tag);
    for (std::uint64_t k = 0;; ++k) {
        std::string candidate = base + std::to_string(k) + std::string(extension);
        if (!exists(candidate))
            return candidate;
    }
}

std::string proposedSaveName(std::string_view fileDum, std::string_view tag, std::string_view extension)
{
    return proposedSaveName(
        fileDum, tag,
        [](const std::string& name) {
            std::error_code ec;
            // symlink_status, so that a dangling link also counts as taken.
            return std::filesystem::exists(std::filesystem::symlink_status(name, ec));
        },
        extension);
}

}  // namespace velmora
