#include "cli/calcinput.h"

#include "project/project.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace velmora {

TableSource readBoundedTable(std::istream& in)
{
    std::string text;
    constexpr std::size_t chunk = 1 << 16;
    while (text.size() <= kMaxTableBytes) {
        const std::size_t had = text.size();
        text.resize(had + chunk);
        in.read(text.data() + had, static_cast<std::streamsize>(chunk));
        text.resize(had + static_cast<std::size_t>(in.gcount()));
        if (text.find('\0', had) != std::string::npos)
            return {std::nullopt, "the file holds NUL bytes, so it is no table of text"};
        if (!in)
            break;
    }
    if (in.bad())
        return {std::nullopt, "the file cannot be read"};
    if (text.size() > kMaxTableBytes)
        return {std::nullopt, "the file is larger than 64 MiB, far more than a coupling table takes"};
    // A project is read as one document, not line by line, so only a table's lines are counted.
    if (!looksLikeProject(text) &&
        static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= kMaxTableLines)
        return {std::nullopt, "the file has more than 1000000 lines, far more than a coupling table takes"};
    return {std::move(text), std::nullopt};
}

TableSource readTableArgument(const std::string& name, std::istream& standardInput)
{
    if (name == "-")
        return readBoundedTable(standardInput);
    std::error_code ec;
    if (std::filesystem::is_directory(name, ec))
        return {std::nullopt, "it is a directory"};
    std::ifstream file(name, std::ios::binary);
    if (!file)
        return {std::nullopt, std::system_category().message(errno)};
    return readBoundedTable(file);
}

}  // namespace velmora
