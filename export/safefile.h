#pragma once
// Saving a file so that it never ends up half-written: the bytes go to a temporary file in the
// target's directory, which replaces the target only once every byte is on the disk.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// What a symbolic link at the target's name means to the save.
enum class LinkPolicy {
    // The link names the file to write: the file it points at is replaced and the link stays.
    // A link to nothing (dangling, or a loop) is refused, since what it names is unknown.
    FollowToExistingFile,
    // The link is never followed: it is itself replaced by the new file. For files the program
    // owns (the directory memory), where a planted link must not redirect the write.
    ReplaceLink,
};

// Writes `bytes` as the whole new content of `target`. On failure returns the reason (for
// example "Cannot write \"/d/x.txt\": No space left on device."); the old file of that name,
// if any, is then untouched and no temporary file is left behind. A target that exists but is
// not a regular file (a directory, a device) is refused, and so is an existing file that the
// user may not write (as a shell redirect would; for root, as for a shell, the permission bits
// do not forbid it). A replaced file keeps its permissions. A file-size limit (SIGXFSZ) makes
// the save fail with "File too large" instead of ending the process. The temporary file's name
// is short (".vm" + 8 random letters and digits + ".tmp"), so any legal target name can be saved.
std::optional<std::string> saveFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                                              LinkPolicy links = LinkPolicy::FollowToExistingFile);

// Makes SIGXFSZ ignored for the whole process, so that any write beyond a file-size limit fails
// with EFBIG instead of ending the program. For the start of a program; saveFileAtomically
// does not need it.
void ignoreFileSizeSignal();

} // namespace velmora
