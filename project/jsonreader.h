#pragma once
// Reading JSON text (RFC 8259) without building a tree: parseJson checks the whole text once
// (syntax, nesting depth, UTF-8, numbers that fit a double), then JsonValue views read what the
// caller asks for, straight from the text. A 64 MiB file of tiny values therefore takes no more
// memory than the values the caller keeps.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Deeper nesting is refused, so that checking the text cannot exhaust the stack.
inline constexpr int kJsonMaxDepth = 1024;

enum class JsonType { Null, Bool, Number, String, Array, Object };

class JsonArrayRange;

// One value of a checked text; valid while the text lives. Reading a value as another type
// gives that type's empty value (false, 0, "", no elements).
class JsonValue {
public:
    JsonValue() = default;

    JsonType kind() const;
    bool isNull() const { return kind() == JsonType::Null; }
    bool isBool() const { return kind() == JsonType::Bool; }
    bool isNumber() const { return kind() == JsonType::Number; }
    bool isString() const { return kind() == JsonType::String; }
    bool isArray() const { return kind() == JsonType::Array; }
    bool isObject() const { return kind() == JsonType::Object; }

    bool boolean() const;
    // The nearest double to the number as written (always finite: the check refuses others).
    double number() const;
    // The text with its escapes resolved, as UTF-8; an unpaired \uD800-\uDFFF escape becomes
    // "?", as it did when Qt read projects.
    std::string string() const;
    // The elements of an array in order, each found by skipping the one before.
    JsonArrayRange elements() const;
    // Every member of an object in order: its key (escapes resolved) and its value.
    std::vector<std::pair<std::string, JsonValue>> members() const;

    // Byte offset of the value in the text.
    std::size_t offset() const { return static_cast<std::size_t>(at_ - begin_); }

private:
    friend class JsonArrayIterator;
    friend struct JsonValueAccess;
    JsonValue(const char* begin, const char* at, const char* end) : begin_(begin), at_(at), end_(end) {}

    const char* begin_ = nullptr;  // the whole text
    const char* at_ = nullptr;     // this value's first character
    const char* end_ = nullptr;
};

class JsonArrayIterator {
public:
    JsonValue operator*() const { return current_; }
    JsonArrayIterator& operator++();
    bool operator==(const JsonArrayIterator& other) const { return current_.at_ == other.current_.at_; }

private:
    friend class JsonValue;
    friend class JsonArrayRange;
    explicit JsonArrayIterator(JsonValue current) : current_(current) {}
    JsonValue current_;  // at_ null: past the last element
};

class JsonArrayRange {
public:
    JsonArrayIterator begin() const { return first_; }
    JsonArrayIterator end() const { return JsonArrayIterator(JsonValue{}); }

private:
    friend class JsonValue;
    explicit JsonArrayRange(JsonArrayIterator first) : first_(first) {}
    JsonArrayIterator first_;
};

// The values of the members named in `keys`, found in one pass over an object; a key given
// twice in the object counts with its last value (as other JSON readers keep it). Other
// members are skipped without being kept.
class JsonMembers {
public:
    JsonMembers() = default;
    JsonMembers(const JsonValue& object, std::span<const std::string_view> keys);

    std::optional<JsonValue> find(std::string_view key) const;

private:
    std::vector<std::pair<std::string_view, JsonValue>> found_;
};

struct JsonParse {
    std::optional<JsonValue> root;  // set exactly when the text is JSON
    std::string error;              // what is wrong ("unterminated string")
    std::size_t errorOffset = 0;    // byte at which it was found
};

// Checks the whole text: one value with blanks around it, at most kJsonMaxDepth arrays and
// objects deep, UTF-8 strings, numbers within the range of a double. A leading UTF-8
// byte-order mark is skipped.
JsonParse parseJson(std::string_view text);

}  // namespace velmora
