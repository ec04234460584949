#include "export/dirmemory.h"

#include "export/safefile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

std::string directoryPart(std::string_view path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string_view::npos)
        return {};
    const std::size_t end = path.find_last_not_of('/', slash);
    if (end == std::string_view::npos)
        return "/";
    return std::string(path.substr(0, end + 1));
}

std::optional<std::string> writeDirinfo(const std::filesystem::path& dirinfo0, std::string_view dirinfo)
{
    std::string line(dirinfo);
    line += "\r\n";
    // The start directory may be shared: a link planted there must not redirect the write.
    return saveFileAtomically(dirinfo0 / kDirinfoName, line, SaveTarget::ProgramFile);
}

std::string readDirinfo(const std::filesystem::path& dirinfo0)
{
    const std::filesystem::path file = dirinfo0 / kDirinfoName;
    // Never through a link, and never blocking on a pipe planted under the name.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return {};
    }

    // A path is far shorter than this; a stray huge file must not fill the memory.
    constexpr std::size_t longest = 65536;
    std::string bytes(longest, '\0');
    std::size_t used = 0;
    while (used < longest) {
        const ssize_t got = ::read(fd, bytes.data() + used, longest - used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        used += static_cast<std::size_t>(got);
    }
    ::close(fd);
    bytes.resize(used);
    // CR LF, LF or a lone CR ends the line.
    return bytes.substr(0, bytes.find_first_of("\r\n"));
}

std::optional<std::string> DirMemoryNotice::take(const DirMemoryUpdate& update)
{
    if (!update.error || reported_)
        return std::nullopt;
    reported_ = true;
    return *update.error + " " + kDirMemoryNotSavedMessage;
}

DirMemoryUpdate rememberDirectory(std::string_view chosenPath, const std::filesystem::path& dirinfo0)
{
    DirMemoryUpdate update;
    update.dirinfo = directoryPart(chosenPath);
    if (!update.dirinfo.empty())
        (void)::chdir(update.dirinfo.c_str());
    update.error = writeDirinfo(dirinfo0, update.dirinfo);
    return update;
}

DirMemory startupDirMemory(const std::filesystem::path& dir)
{
    return {dir.string(), readDirinfo(dir)};
}

}  // namespace velmora
