#pragma once
// Saving a file so that it never ends up half-written: the bytes go to a temporary file in the
// target's directory, which replaces the target only once every byte is on the disk.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Writes `bytes` as the whole new content of `target`. On failure returns the reason (for
// example "Cannot write \"/d/x.txt\": No space left on device."); the old file of that name,
// if any, is then untouched and no temporary file is left behind. A symbolic link is followed, and a
// target that exists but is not a regular file (a directory, a device) is refused. A replaced
// file keeps its permissions.
std::optional<std::string> saveFileAtomically(const std::filesystem::path& target, std::string_view bytes);

} // namespace velmora
