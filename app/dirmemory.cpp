#include "dirmemory.h"

#include <fstream>
#include <system_error>

namespace velmora {

std::string readDirMemory(const std::filesystem::path& dir)
{
    const std::filesystem::path file = dir / kDirMemoryFileName;
    std::error_code ec;
    // A directory of that name opens on some systems and fails on the first read on others.
    if (!std::filesystem::is_regular_file(file, ec)) return {};
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::string line;
    char c;
    while (in.get(c)) {
        if (c == '\r' || c == '\n') break;
        line.push_back(c);
    }
    if (in.bad()) return {};
    return line;
}

DirMemory startupDirMemory(const std::filesystem::path& dir)
{
    return {dir.string(), readDirMemory(dir)};
}

} // namespace velmora
