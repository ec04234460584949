/*
 * Recognises an output path that leads to one of the input files by asking the file system for its
 * identity rather than comparing names. overwritesInput turns such a match into a refusal message,
 * and observedInputFiles supplies the list to test against.
 */
#include "export/samefile.h"

#include "observed/bruker.h"

#include <sys/stat.h>

namespace velmora {

std::optional<std::filesystem::path> sameFileAsInput(const std::filesystem::path& output,
                                                     const std::vector<std::filesystem::path>& inputs)
{
    struct stat out {};
    // An output that cannot be examined, a dangling link included, counts as no match, so an empty
    // answer does not prove that the path is writable.
    if (::stat(output.c_str(), &out) != 0)
        return std::nullopt;
    for (const std::filesystem::path& input : inputs) {
        struct stat in {};
        if (::stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
            return input;
    }
    return std::nullopt;
}

std::vector<std::filesystem::path> observedInputFiles(const std::filesystem::path& chosen)
{
    std::vector<std::filesystem::path> files{chosen};
    if (auto partner = spectrometerPartner(chosen))
        files.push_back(std::move(*partner));
    return files;
}

std::optional<std::string> overwritesInput(const std::filesystem::path& output,
                                           const std::vector<std::filesystem::path>& inputs)
{
    const auto input = sameFileAsInput(output, inputs);
    if (!input)
        return std::nullopt;
    return "Cannot write \"" + output.string() + "\": it is the input file \"" + input->string() + "\".";
}

}  // namespace velmora
