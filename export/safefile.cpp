#include "export/safefile.h"

#include <cerrno>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

std::string reason(int error) { return std::system_category().message(error); }

// Closes the descriptor and removes the temporary file unless it was handed over.
class TemporaryFile {
public:
    TemporaryFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile()
    {
        if (fd_ >= 0) ::close(fd_);
        if (!kept_) ::unlink(path_.c_str());
    }
    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }
    // Closes the file, reporting what close says (some file systems report write errors late).
    int close()
    {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }
    void keep() { kept_ = true; }

private:
    int fd_;
    std::filesystem::path path_;
    bool kept_ = false;
};

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

std::optional<std::string> saveFileAtomically(const std::filesystem::path& target, std::string_view bytes)
{
    const auto failed = [&](const std::string& why) {
        return "Cannot write \"" + target.string() + "\": " + why + ".";
    };
    if (target.empty() || !target.has_filename()) return failed(reason(EISDIR));

    // Replace what the link points at, not the link.
    std::filesystem::path real = target;
    struct stat old {};
    bool exists = false;
    if (::stat(target.c_str(), &old) == 0) {
        exists = true;
        if (!S_ISREG(old.st_mode)) return failed("not a regular file");
        std::error_code ec;
        std::filesystem::path resolved = std::filesystem::canonical(target, ec);
        if (!ec) real = std::move(resolved);
    }

    const std::filesystem::path dir = real.has_parent_path() ? real.parent_path() : std::filesystem::path(".");
    // Hidden, and named after the target so that a stray one (after a power cut) is recognised.
    std::string stem = ".";
    stem += real.filename().string();
    stem += ".tmp";
    stem += std::to_string(::getpid());
    stem += '-';
    int fd = -1;
    std::filesystem::path temporary;
    for (int attempt = 0; fd < 0; ++attempt) {
        temporary = dir / (stem + std::to_string(attempt));
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || attempt == 99)) return failed(reason(errno));
    }
    TemporaryFile file(fd, temporary);
    if (exists) (void)::fchmod(fd, old.st_mode & 07777);

    if (!writeAll(fd, bytes)) return failed(reason(errno));
    if (::fsync(fd) != 0 && errno != EINVAL) return failed(reason(errno));  // EINVAL: cannot sync here
    if (file.close() != 0) return failed(reason(errno));
    if (::rename(temporary.c_str(), real.c_str()) != 0) return failed(reason(errno));
    file.keep();

    // Make the rename itself durable; the new content is complete whatever happens here.
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        (void)::fsync(dirFd);
        ::close(dirFd);
    }
    return std::nullopt;
}

} // namespace velmora
