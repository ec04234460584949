#include "cli/calcinput.h"

#include "project/project.h"

#include <algorithm>
#include <system_error>

namespace velmora {

namespace {

constexpr const char* kNulBytesReason = "the file holds NUL bytes, so it is no table of text";

// A refusal of the reader in velmora-calc's words, after "cannot read NAME: ".
std::string refusalReason(const BoundedRead& read)
{
    switch (read.refusal.value_or(ReadRefusal::CannotRead)) {
    case ReadRefusal::CannotOpen:
    case ReadRefusal::CannotRead:
        return std::system_category().message(read.systemError);
    case ReadRefusal::Directory:
        return "it is a directory";
    case ReadRefusal::NotRegular:
        return "it is not a regular file";
    case ReadRefusal::TooLarge:
        return "the file is larger than " + byteLimitText(read.limit) + ", far more than a coupling table takes";
    case ReadRefusal::NotText:
        return kNulBytesReason;
    }
    return {};
}

// The checks of the text itself, once it is read within the size limit.
TableSource checkedTable(BoundedRead read)
{
    if (!read.bytes)
        return {std::nullopt, refusalReason(read), read.refusal, read.systemError};
    std::string& text = *read.bytes;
    if (text.find('\0') != std::string::npos)
        return {std::nullopt, kNulBytesReason, {}, 0};
    // A project is read as one document, not line by line, so only a table's lines are counted.
    if (!looksLikeProject(text) &&
        static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= kMaxTableLines)
        return {std::nullopt, "the file has more than 1000000 lines, far more than a coupling table takes", {}, 0};
    return {std::move(text), std::nullopt, {}, 0};
}

}  // namespace

TableSource readBoundedTable(std::istream& in)
{
    // A stream ends at its first NUL byte: standard input may be a device of zeros.
    return checkedTable(readBoundedStream(in, kMaxTableBytes, true));
}

TableSource readTableFile(const std::string& path)
{
    return checkedTable(readBoundedFile(path, kMaxTableBytes));
}

TableSource readTableArgument(const std::string& name, std::istream& standardInput)
{
    if (name == "-")
        return readBoundedTable(standardInput);
    return readTableFile(name);
}

}  // namespace velmora
