// Any bytes opened as a project: the reader refuses them with a message, or gives a project that,
// written and read again, comes back unchanged.
#include "project/project.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const velmora::ProjectRead read = velmora::readProject(bytes);
    if (!read.project) {
        check(!read.error.empty());
        return 0;
    }
    check(read.error.empty());
    check(!read.project->rows.empty() && read.project->rows.size() <= velmora::kProjectMaxRows + 1u);
    const velmora::ProjectRead again = velmora::readProject(velmora::writeProject(*read.project));
    check(again.project && *again.project == *read.project);
    return 0;
}
