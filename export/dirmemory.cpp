#include "export/dirmemory.h"

#include "export/safefile.h"

#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

std::string directoryPart(std::string_view path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string_view::npos) return {};
    const std::size_t end = path.find_last_not_of('/', slash);
    if (end == std::string_view::npos) return "/";
    return std::string(path.substr(0, end + 1));
}

std::optional<std::string> writeDirinfo(const std::filesystem::path& dirinfo0, std::string_view dirinfo)
{
    std::string line(dirinfo);
    line += "\r\n";
    return saveFileAtomically(dirinfo0 / kDirinfoName, line);
}

std::string readDirinfo(const std::filesystem::path& dirinfo0)
{
    const std::filesystem::path file = dirinfo0 / kDirinfoName;
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};

    // A path is far shorter than this; a stray huge file must not fill the memory.
    constexpr std::size_t longest = 65536;
    std::string line;
    char c = 0;
    // CR LF, LF or a lone CR ends the line.
    while (line.size() < longest && in.get(c) && c != '\n' && c != '\r') line += c;
    return line;
}

DirMemoryUpdate rememberDirectory(std::string_view chosenPath, const std::filesystem::path& dirinfo0)
{
    DirMemoryUpdate update;
    update.dirinfo = directoryPart(chosenPath);
    if (!update.dirinfo.empty()) (void)::chdir(update.dirinfo.c_str());
    update.error = writeDirinfo(dirinfo0, update.dirinfo);
    return update;
}

DirMemory startupDirMemory(const std::filesystem::path& dir)
{
    return {dir.string(), readDirinfo(dir)};
}

} // namespace velmora
