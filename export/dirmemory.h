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
// that a failure leaves the old file whole. Returns the reason on failure.
std::optional<std::string> writeDirinfo(const std::filesystem::path& dirinfo0, std::string_view dirinfo);

// The first line of the file "dirinfo" in `dirinfo0`, without its line end (CR LF, LF or CR); the
// empty text when the file is missing, unreadable or not a regular file.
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

} // namespace velmora
