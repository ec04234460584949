// Any bytes opened as a project: the reader refuses them with a message, or gives a project that,
// written and read again, comes back unchanged. Any bytes that the JSON reader takes can be
// read through in full, and what it reads, written again, reads back the same.
#include "project/jsonreader.h"
#include "project/jsonwriter.h"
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

// Reads every value below `v` and writes it again.
void copy(const velmora::JsonValue& v, velmora::JsonWriter& w)
{
    switch (v.kind()) {
    case velmora::JsonType::Null:
        w.null();
        break;
    case velmora::JsonType::Bool:
        w.boolean(v.boolean());
        break;
    case velmora::JsonType::Number:
        w.number(v.number());
        break;
    case velmora::JsonType::String:
        w.string(v.string());
        break;
    case velmora::JsonType::Array:
        w.beginArray();
        for (const velmora::JsonValue e : v.elements())
            copy(e, w);
        w.endArray();
        break;
    case velmora::JsonType::Object:
        // Keys in any order: only their values are written, as an array.
        w.beginArray();
        for (const auto& [key, value] : v.members()) {
            w.string(key);
            copy(value, w);
        }
        w.endArray();
        break;
    }
}

void checkJson(std::string_view bytes)
{
    const velmora::JsonParse parse = velmora::parseJson(bytes);
    if (!parse.root) {
        check(!parse.error.empty() && parse.errorOffset <= bytes.size());
        return;
    }
    velmora::JsonWriter w;
    w.beginArray();
    copy(*parse.root, w);
    w.endArray();
    const std::string once = w.take();
    const velmora::JsonParse again = velmora::parseJson(once);
    check(again.root.has_value());
    velmora::JsonWriter w2;
    copy(*again.root, w2);
    check(w2.take() == once);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    checkJson(bytes);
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
