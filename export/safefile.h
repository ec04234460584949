#pragma once
// Writes a file so that it either holds all its bytes or is left as it was: the bytes go to a
// temporary file in the same directory, which replaces the target only once fully written.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Empty on success; otherwise the reason, with the old file untouched and no temporary left.
std::optional<std::string> saveFileAtomically(const std::filesystem::path& target, std::string_view bytes);

} // namespace velmora
