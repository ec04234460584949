#pragma once
// The directory memory: the file "dirinfo" in the start-up directory holds, as its one line,
// the directory last used for a data file. No Qt.

#include <filesystem>
#include <string>

namespace velmora {

inline constexpr const char* kDirMemoryFileName = "dirinfo";

struct DirMemory {
    std::string dirinfo0;  // the start-up working directory, fixed for the run
    std::string dirinfo;   // the remembered directory; empty: none
};

// The first line of dir/"dirinfo" without its line end (CR LF, LF or CR), bytes as stored.
// Empty when the file is missing, empty, or cannot be opened or read.
std::string readDirMemory(const std::filesystem::path& dir);

// dirinfo0 := dir, dirinfo := readDirMemory(dir). Start-up passes the working directory.
DirMemory startupDirMemory(const std::filesystem::path& dir);

} // namespace velmora
