#include "export/safefile.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <random>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

std::string reason(int error)
{
    return std::system_category().message(error);
}

// Closes the descriptor and removes the temporary file unless it was handed over.
class TemporaryFile {
public:
    TemporaryFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!kept_)
            ::unlink(path_.c_str());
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

// Holds SIGXFSZ back in this thread while it lives: a write beyond a file-size limit then fails
// with EFBIG, and the signal it raised is discarded instead of ending the process.
class FileSizeSignalHeld {
public:
    FileSizeSignalHeld()
    {
        sigemptyset(&set_);
        sigaddset(&set_, SIGXFSZ);
        // When the caller already holds it back, the caller decides what becomes of it.
        held_ = ::pthread_sigmask(SIG_BLOCK, &set_, &old_) == 0 && !sigismember(&old_, SIGXFSZ);
    }
    FileSizeSignalHeld(const FileSizeSignalHeld&) = delete;
    FileSizeSignalHeld& operator=(const FileSizeSignalHeld&) = delete;
    ~FileSizeSignalHeld()
    {
        if (!held_)
            return;
        const timespec none{0, 0};
        while (::sigtimedwait(&set_, nullptr, &none) == SIGXFSZ) {
        }
        ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }

private:
    sigset_t set_{};
    sigset_t old_{};
    bool held_ = false;
};

// Parts of the bytes between two looks at the cancel flag.
constexpr std::size_t kWritePart = std::size_t{1} << 20;

bool cancelled(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load();
}

// False with errno set when the write fails, with errno 0 when it was cancelled.
bool writeAll(int fd, std::string_view bytes, const std::atomic<bool>* cancel)
{
    while (!bytes.empty()) {
        if (cancelled(cancel)) {
            errno = 0;
            return false;
        }
        const ssize_t written = ::write(fd, bytes.data(), std::min(bytes.size(), kWritePart));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// ".vm" + 8 random letters and digits + ".tmp": short whatever the target's name, and
// recognisable as this program's should one be left by a power cut.
std::string temporaryName()
{
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}() ^ static_cast<std::uint64_t>(::getpid())};
    std::string name = ".vm";
    for (int i = 0; i < 8; ++i)
        name += kAlphabet[random() % (sizeof kAlphabet - 1)];
    return name + ".tmp";
}

}  // namespace

std::optional<std::string> saveFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                                              SaveTarget kind, const std::atomic<bool>* cancel)
{
    const auto failed = [&](const std::string& why) {
        return "Cannot write \"" + target.string() + "\": " + why + ".";
    };
    if (target.empty() || !target.has_filename())
        return failed(reason(EISDIR));

    std::filesystem::path real = target;
    struct stat old {};
    bool exists = false;
    struct stat entry {};
    const bool isLink = ::lstat(target.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode);
    if (isLink && kind == SaveTarget::UserFile) {
        // Replace what the link points at, not the link; a link to nothing names no file.
        if (::stat(target.c_str(), &old) != 0)
            return failed(errno == ENOENT ? "it is a symbolic link to a file that does not exist" : reason(errno));
        exists = true;
        std::error_code ec;
        std::filesystem::path resolved = std::filesystem::canonical(target, ec);
        if (!ec)
            real = std::move(resolved);
    } else if (!isLink && ::stat(target.c_str(), &old) == 0) {
        exists = true;
    }
    if (exists) {
        if (!S_ISREG(old.st_mode))
            return failed("not a regular file");
        // The permission a shell redirect asks for; root passes it, as in a shell.
        if (kind == SaveTarget::UserFile && ::faccessat(AT_FDCWD, real.c_str(), W_OK, AT_EACCESS) != 0 &&
            errno != ENOSYS)
            return failed(reason(errno));
    }

    const std::filesystem::path dir = real.has_parent_path() ? real.parent_path() : std::filesystem::path(".");
    int fd = -1;
    std::filesystem::path temporary;
    for (int attempt = 0; fd < 0; ++attempt) {
        temporary = dir / temporaryName();
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || attempt == 99))
            return failed(reason(errno));
    }
    TemporaryFile file(fd, temporary);
    if (exists)
        (void)::fchmod(fd, old.st_mode & 07777);

    {
        FileSizeSignalHeld held;
        if (!writeAll(fd, bytes, cancel))
            return failed(errno == 0 ? std::string("interrupted") : reason(errno));
    }
    if (::fsync(fd) != 0 && errno != EINVAL)
        return failed(reason(errno));  // EINVAL: cannot sync here
    if (file.close() != 0)
        return failed(reason(errno));
    if (cancelled(cancel))
        return failed("interrupted");
    if (::rename(temporary.c_str(), real.c_str()) != 0)
        return failed(reason(errno));
    file.keep();

    // Make the rename itself durable; the new content is complete whatever happens here.
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        (void)::fsync(dirFd);
        ::close(dirFd);
    }
    return std::nullopt;
}

void ignoreFileSizeSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace velmora
