#pragma once
// The directory memory: the directory of the file last chosen in an import or save dialog,
// kept between runs as the single line of the file "dirinfo" in the start-up directory.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

inline constexpr const char* kDirinfoName = "dirinfo";

// The directory of a path: everything before its last "/", without trailing separators; a file
// in the root gives "/". A name without any "/" gives the empty text.
std::string directoryPart(std::string_view path);

// Rewrites the file "dirinfo" in `dirinfo0` with `dirinfo` as its one line (CR LF), saved so
// that a failure leaves the old file whole. A symbolic link of that name is never followed: it
// is replaced by the file itself. Returns the reason on failure.
std::optional<std::string> writeDirinfo(const std::filesystem::path& dirinfo0, std::string_view dirinfo);

// The first line of the file "dirinfo" in `dirinfo0`, without its line end (CR LF, LF or CR); the
// empty text when the file is missing, unreadable, not a regular file or a symbolic link.
std::string readDirinfo(const std::filesystem::path& dirinfo0);

// The memory as the program holds it while it runs.
struct DirMemory {
    std::string dirinfo0;  // the start-up working directory, fixed for the run
    std::string dirinfo;   // the remembered directory; empty: none
};

// dirinfo0 := dir, dirinfo := the file's first line. Start-up passes the working directory.
DirMemory startupDirMemory(const std::filesystem::path& dir);

struct DirMemoryUpdate {
    std::string dirinfo;               // the new remembered directory
    std::optional<std::string> error;  // the file "dirinfo" could not be written
};

// What an import or a confirmed save does with the path just chosen, before the data file is
// opened: remembers its directory, makes it the current directory (a failure to change is
// ignored) and rewrites the file "dirinfo" in `dirinfo0`.
DirMemoryUpdate rememberDirectory(std::string_view chosenPath, const std::filesystem::path& dirinfo0);

inline constexpr const char* kDirMemoryNotSavedMessage =
    "The directory will not be remembered for the next start; files are imported and saved as usual.";

// A directory memory that cannot be written (a start directory the user may not write, such as
// "/") must not block the import or save that chose the file: the failure is said once per run,
// and every command goes on. One notice lives as long as the program.
class DirMemoryNotice {
public:
    // The message to show for this update: the reason followed by kDirMemoryNotSavedMessage the
    // first time a write fails, empty otherwise (success, or a failure already reported).
    std::optional<std::string> take(const DirMemoryUpdate& update);

private:
    bool reported_ = false;
};

}  // namespace velmora
