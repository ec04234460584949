#pragma once
// Reading an input file whole, within limits: a directory, a named pipe, a device or a file of
// gigabytes chosen by mistake must end in one short refusal, not in an abort, a program waiting
// for a writer that never comes, or all of the memory. Every reader of a user's file (tables,
// projects, spectra, spectrometer pairs) goes through here.

#include "engine/inputlimits.h"

#include <cstddef>
#include <filesystem>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

inline constexpr const char* kNotRegularMessage = "The file is not a regular file.";
inline constexpr const char* kNotTextMessage = "The file is not a text file (it holds zero bytes).";

enum class ReadRefusal {
    CannotOpen,  // missing, not permitted...: systemError says why
    Directory,
    NotRegular,  // a named pipe, a socket or a device
    TooLarge,    // more bytes than the limit
    CannotRead,  // opened, but reading failed: systemError says why
    NotText,     // a stream read as text held a NUL byte
};

struct BoundedRead {
    std::optional<std::string> bytes;    // the whole file, present exactly when it was read
    std::optional<ReadRefusal> refusal;  // why not, otherwise
    int systemError = 0;                 // errno of CannotOpen and CannotRead
    std::size_t limit = 0;               // bytes at most, as asked

    bool ok() const { return bytes.has_value(); }
};

// The file at `path` when it is a regular file (a symbolic link to one counts) of at most
// `maxBytes` bytes. The kind of file is checked before it is opened and again on the open file,
// which is opened without waiting, so a named pipe never blocks. A file that grows while it is
// read is refused once it passes the limit.
BoundedRead readBoundedFile(const std::filesystem::path& path, std::size_t maxBytes = kMaxTableBytes);

// `in` read to its end (standard input), refused once it has given more than `maxBytes`; as
// `text`, refused at the first NUL byte, so that a stream of zeros ends at once.
BoundedRead readBoundedStream(std::istream& in, std::size_t maxBytes = kMaxTableBytes, bool text = false);

// The refusal as one sentence without the file's name, the way the import of a spectrum words
// it ("The file is not a regular file."); `content` names what such a file holds in the
// message about the size ("an observed spectrum": "... far more than an observed spectrum
// takes."). Empty for a file that was read.
std::string readRefusalMessage(const BoundedRead& read, std::string_view content);

// "64 MiB" for a limit of whole mebibytes, else the bytes ("1000 bytes").
std::string byteLimitText(std::size_t bytes);

}  // namespace velmora
