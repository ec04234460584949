/*
 * Reads a file or a stream whole into memory under a byte limit and words the refusal when that
 * fails. A path passes a check of its kind, a non-blocking open, a second check on the descriptor
 * and a check of the stated size before its bytes are read. Both readers try for one byte more
 * than the limit, which is how they tell an input of exactly that size from a larger one. Partly
 * read content is dropped on refusal, so a result holds either bytes or a reason.
 */
#include "observed/boundedfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

BoundedRead refused(ReadRefusal refusal, std::size_t limit, int systemError = 0)
{
    BoundedRead read;
    read.refusal = refusal;
    read.systemError = systemError;
    read.limit = limit;
    return read;
}

std::optional<ReadRefusal> kindRefusal(mode_t mode)
{
    if (S_ISREG(mode))
        return std::nullopt;
    return S_ISDIR(mode) ? ReadRefusal::Directory : ReadRefusal::NotRegular;
}

// Owns an open descriptor and closes it on every return path. Copying is deleted because two
// owners would close the same number twice; a negative value, from a failed open, is left alone.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads to the end or to one byte past `maxBytes`, whichever comes first.
BoundedRead readOpenFile(int fd, std::size_t sizeHint, std::size_t maxBytes)
{
    const std::size_t cap = maxBytes + 1;
    std::string bytes;
    // The stated size is only a hint: files under /proc state 0, and a file may grow.
    bytes.resize(std::min(cap, std::max<std::size_t>(sizeHint + 1, 4096)));
    std::size_t used = 0;
    for (;;) {
        // A full buffer does not prove the end of the file, so it grows until a read returns 0 or
        // the cap is reached. The spare byte from the size hint usually saves this: a 10000-byte
        // file gets a 10001-byte buffer, and the next read returns 0 without growth.
        if (used == bytes.size()) {
            if (bytes.size() >= cap)
                break;
            bytes.resize(std::min(cap, bytes.size() * 2));
        }
        const ssize_t got = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (got < 0) {
            // A signal arrived before any data was read, so the same read is simply repeated.
            if (errno == EINTR)
                continue;
            return refused(ReadRefusal::CannotRead, maxBytes, errno);
        }
        if (got == 0)
            break;
        used += static_cast<std::size_t>(got);
    }
    if (used > maxBytes)
        return refused(ReadRefusal::TooLarge, maxBytes);
    bytes.resize(used);
    BoundedRead read;
    read.bytes = std::move(bytes);
    read.limit = maxBytes;
    return read;
}

}  // namespace

BoundedRead readBoundedFile(const std::filesystem::path& path, std::size_t maxBytes)
{
    // Looked at before opening: opening a named pipe waits for a writer, and opening a device
    // may already do something.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return refused(ReadRefusal::CannotOpen, maxBytes, errno);
    if (const auto kind = kindRefusal(info.st_mode))
        return refused(*kind, maxBytes);

    // Without waiting all the same, and checked again, in case the name was replaced meanwhile.
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0)
        return refused(ReadRefusal::CannotOpen, maxBytes, errno);
    if (::fstat(fd.get(), &info) != 0)
        return refused(ReadRefusal::CannotRead, maxBytes, errno);
    if (const auto kind = kindRefusal(info.st_mode))
        return refused(*kind, maxBytes);
    // Clamped at 0 first, since a negative size would turn into a huge unsigned one and be refused
    // as too large.
    const auto size = static_cast<std::uintmax_t>(std::max<off_t>(info.st_size, 0));
    // Refuses before any buffer is allocated; growth after this point is caught while reading.
    if (size > maxBytes)
        return refused(ReadRefusal::TooLarge, maxBytes);
    return readOpenFile(fd.get(), static_cast<std::size_t>(size), maxBytes);
}

BoundedRead readBoundedStream(std::istream& in, std::size_t maxBytes, bool text)
{
    std::string bytes;
    constexpr std::size_t chunk = std::size_t{1} << 16;
    // With a limit of 100000, the first pass asks for 65536 bytes and the second for 34465; a
    // total of 100001 then ends the loop and is refused.
    while (bytes.size() <= maxBytes) {
        const std::size_t had = bytes.size();
        const std::size_t want = std::min(chunk, maxBytes + 1 - had);
        // Grown by doubling, but never beyond the limit.
        if (bytes.capacity() < had + want)
            bytes.reserve(std::min(maxBytes + 1, std::max(2 * bytes.capacity(), had + want)));
        bytes.resize(had + want);
        in.read(bytes.data() + had, static_cast<std::streamsize>(want));
        // The last chunk is usually short, so the unfilled tail is cut off; otherwise its zero
        // bytes would look like NULs in the text check below.
        bytes.resize(had + static_cast<std::size_t>(in.gcount()));
        if (text && bytes.find('\0', had) != std::string::npos)
            return refused(ReadRefusal::NotText, maxBytes);
        if (!in)
            break;
    }
    // Reaching the end also puts the stream in a failed state, so only bad() marks a real read
    // error. Streams report no errno of their own, hence the general EIO.
    if (in.bad())
        return refused(ReadRefusal::CannotRead, maxBytes, EIO);
    if (bytes.size() > maxBytes)
        return refused(ReadRefusal::TooLarge, maxBytes);
    BoundedRead read;
    read.bytes = std::move(bytes);
    read.limit = maxBytes;
    return read;
}

std::string byteLimitText(std::size_t bytes)
{
    constexpr std::size_t mebibyte = std::size_t{1} << 20;
    // The lower bound keeps 0, which also divides evenly, as "0 bytes"; 1572864 is not a whole
    // number of mebibytes and stays in bytes.
    if (bytes >= mebibyte && bytes % mebibyte == 0)
        return std::to_string(bytes / mebibyte) + " MiB";
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::string readRefusalMessage(const BoundedRead& read, std::string_view content)
{
    if (!read.refusal)
        return {};
    const std::string reason = std::system_category().message(read.systemError);
    switch (*read.refusal) {
    case ReadRefusal::CannotOpen:
        return "The file cannot be opened: " + reason + ".";
    case ReadRefusal::Directory:
    case ReadRefusal::NotRegular:
        return kNotRegularMessage;
    case ReadRefusal::TooLarge:
        return "The file is larger than " + byteLimitText(read.limit) + ", far more than " + std::string(content) +
               " takes.";
    case ReadRefusal::CannotRead:
        return "The file cannot be read: " + reason + ".";
    case ReadRefusal::NotText:
        return kNotTextMessage;
    }
    return {};
}

}  // namespace velmora
