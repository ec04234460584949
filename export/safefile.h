#pragma once
// Saving a file so that it never ends up half-written: the bytes go to a temporary file in the
// target's directory, which replaces the target only once every byte is on the disk.

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Whose file the target is, which decides how a link and the permission bits are taken.
enum class SaveTarget {
    // A file the user named: a symbolic link names the file to write, so the file it points at
    // is replaced and the link stays; a link to nothing (dangling, or a loop) is refused, since
    // what it names is unknown. An existing file the user may not write (mode 444) is refused,
    // as a shell redirect would refuse it; root passes, as in a shell.
    UserFile,
    // A file the program keeps for itself (the directory memory): a link is never followed but
    // replaced by the file itself, so that a link planted in a shared directory cannot redirect
    // the write; the old file is replaced as a whole wherever its directory allows it.
    ProgramFile,
};

// Writes `bytes` as the whole new content of `target`. On failure returns the reason (for
// example "Cannot write \"/d/x.txt\": No space left on device."); the old file of that name,
// if any, is then untouched and no temporary file is left behind. A target that exists but is
// not a regular file (a directory, a device) is refused; links and permissions are taken as
// `target` says. A replaced file keeps its permissions. A file-size limit (SIGXFSZ) makes
// the save fail with "File too large" instead of ending the process. The temporary file's name
// is short (".vm" + 8 random letters and digits + ".tmp"), so any legal target name can be saved.
// `cancel` (may be null) is read between parts of the write and before the rename: once set, the
// save stops as if it had failed ("interrupted"), leaving the old file and no temporary file.
std::optional<std::string> saveFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                                              SaveTarget kind = SaveTarget::UserFile,
                                              const std::atomic<bool>* cancel = nullptr);

// Makes SIGXFSZ ignored for the whole process, so that any write beyond a file-size limit fails
// with EFBIG instead of ending the program. For the start of a program; saveFileAtomically
// does not need it.
void ignoreFileSizeSignal();

}  // namespace velmora
