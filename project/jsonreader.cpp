/*
 * Reads JSON in two stages over the same text. Checker walks it once without keeping values, and
 * only when it succeeds does parseJson hand out a root JsonValue, which is a set of pointers into
 * the caller's text. The skipping and decoding functions rely on that check: they look for closing
 * characters without testing for faults. Arrays and objects are walked by skipping each value to
 * find the next, so reaching a late element means passing over all before it.
 */
#include "project/jsonreader.h"

#include "project/utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace velmora {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Gives 0 to 15, or -1 for any other character. Checker::escape tests for the -1; decodeString can
// then combine the digits without a test.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The checking pass: recursive descent over the whole text, stopping at the first fault.
class Checker {
public:
    Checker(const char* begin, const char* end) : p_(begin), end_(end) {}

    // True when the text from the current position to the end is one value with blanks around.
    bool document()
    {
        blanks();
        if (!value(0))
            return false;
        blanks();
        return p_ == end_ || fail("garbage at the end of the document");
    }

    const char* position() const { return p_; }
    const std::string& error() const { return error_; }

private:
    // Returns false so that callers can return it directly. The position stays where it is, and
    // parseJson reports it as the place of the fault.
    bool fail(const char* what)
    {
        error_ = what;
        return false;
    }

    void blanks()
    {
        while (p_ != end_ && isBlank(*p_))
            ++p_;
    }

    bool at(char c) const { return p_ != end_ && *p_ == c; }

    // `depth` counts the arrays and objects already open around this value. Leading blanks are not
    // accepted here, so callers skip them first.
    bool value(int depth)
    {
        if (p_ == end_)
            return fail("illegal value");
        switch (*p_) {
        case '{':
            return object(depth + 1);
        case '[':
            return array(depth + 1);
        case '"':
            return string();
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        default:
            return *p_ == '-' || isDigit(*p_) ? number() : fail("illegal value");
        }
    }

    bool literal(std::string_view word)
    {
        // substr stops at the end of the text, so a cut-off "tru" compares unequal instead of
        // being read beyond the end. In "truex" the word passes and the caller refuses the "x".
        if (std::string_view(p_, static_cast<std::size_t>(end_ - p_)).substr(0, word.size()) != word)
            return fail("illegal value");
        p_ += word.size();
        return true;
    }

    bool digits()
    {
        if (p_ == end_ || !isDigit(*p_))
            return false;
        while (p_ != end_ && isDigit(*p_))
            ++p_;
        return true;
    }

    bool number()
    {
        const char* start = p_;
        if (at('-'))
            ++p_;
        // A leading zero is the whole integer part. In "012" the number ends after the 0, and the
        // caller then finds "12" where a separator or the end should be.
        if (at('0'))
            ++p_;
        else if (!digits())
            return fail("illegal number");
        // The comma expression steps over the point, then asks for at least one digit, so "1." is
        // refused.
        if (at('.') && (++p_, !digits()))
            return fail("illegal number");
        if (at('e') || at('E')) {
            ++p_;
            if (at('+') || at('-'))
                ++p_;
            if (!digits())
                return fail("illegal number");
        }
        // Beyond the range of a double (either way) the number cannot be kept as written.
        double parsed = 0;
        const auto [end, error] = std::from_chars(start, p_, parsed);
        if (error != std::errc{} || end != p_ || !std::isfinite(parsed)) {
            // Back to the first character, so that the reported offset names the number itself,
            // not the text after it.
            p_ = start;
            return fail("illegal number");
        }
        return true;
    }

    bool escape()
    {
        ++p_;  // the backslash
        if (p_ == end_)
            return fail("unterminated string");
        if (*p_ == 'u') {
            // The position is on the "u". Each digit is tested in turn after a test for the end,
            // so a short escape stops before anything beyond the text is read. Surrogate pairs are
            // not matched here; decodeString deals with them.
            for (int i = 1; i <= 4; ++i)
                if (p_ + i == end_ || hexDigit(p_[i]) < 0)
                    return fail("invalid escape sequence");
            p_ += 5;
            return true;
        }
        if (std::string_view("\"\\/bfnrt").find(*p_) == std::string_view::npos)
            return fail("invalid escape sequence");
        ++p_;
        return true;
    }

    bool string()
    {
        ++p_;  // the opening quote
        for (;;) {
            if (p_ == end_)
                return fail("unterminated string");
            // Plain char may be signed; bytes from 0x80 up would then be negative and be taken for
            // control characters.
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                return true;
            }
            if (c == '\\') {
                if (!escape())
                    return false;
            } else if (c < 0x20) {
                return fail("control character in a string");
            } else if (c < 0x80) {
                ++p_;
            } else {
                const auto* u = reinterpret_cast<const unsigned char*>(p_);
                const std::size_t length = utf8Length(u, reinterpret_cast<const unsigned char*>(end_));
                if (length == 0)
                    return fail("invalid UTF-8 in a string");
                p_ += length;
            }
        }
    }

    bool array(int depth)
    {
        // Tested before any recursion, so the 1025th nested opening bracket is refused while the
        // stack is still bounded.
        if (depth > kJsonMaxDepth)
            return fail("too deeply nested document");
        ++p_;
        blanks();
        // The empty array is handled apart because the loop demands a value on every round. That
        // is also how "[1,]" is refused: value() meets the "]".
        if (at(']')) {
            ++p_;
            return true;
        }
        for (;;) {
            if (!value(depth))
                return false;
            blanks();
            if (p_ == end_)
                return fail("unterminated array");
            if (*p_ == ']') {
                ++p_;
                return true;
            }
            if (*p_ != ',')
                return fail("missing value separator");
            ++p_;
            blanks();
        }
    }

    bool object(int depth)
    {
        if (depth > kJsonMaxDepth)
            return fail("too deeply nested document");
        ++p_;
        blanks();
        if (at('}')) {
            ++p_;
            return true;
        }
        for (;;) {
            if (p_ == end_)
                return fail("unterminated object");
            // Every round after a comma comes through here, so a trailing comma before "}" is
            // reported as a missing member name.
            if (*p_ != '"')
                return fail("missing member name");
            if (!string())
                return false;
            blanks();
            if (!at(':'))
                return fail(p_ == end_ ? "unterminated object" : "missing name separator");
            ++p_;
            blanks();
            // The depth is passed unchanged; value() adds one only if it opens another array or
            // object.
            if (!value(depth))
                return false;
            blanks();
            if (p_ == end_)
                return fail("unterminated object");
            if (*p_ == '}') {
                ++p_;
                return true;
            }
            if (*p_ != ',')
                return fail("missing value separator");
            ++p_;
            blanks();
        }
    }

    const char* p_;
    const char* end_;
    std::string error_;
};

// Skipping over values of a checked text, which needs no checks.
const char* skipBlanks(const char* p, const char* end)
{
    while (p != end && isBlank(*p))
        ++p;
    return p;
}

// Takes the opening quote and returns the position after the closing one.
const char* skipString(const char* p)
{
    for (++p;; ++p) {
        // The character after a backslash is passed over with it, so an escaped quote does not end
        // the string, while the quote after an escaped backslash does.
        if (*p == '\\')
            ++p;
        else if (*p == '"')
            return p + 1;
    }
}

// Returns the position just after the value, with a counter instead of recursion. Both bracket
// kinds share the counter, since the check has proved that they match. In [1,{"a":"]"}] the depth
// goes 1, 2, 1, 0; the "]" in the string is not counted because strings are skipped whole.
const char* skipValue(const char* p)
{
    if (*p == '"')
        return skipString(p);
    if (*p == '[' || *p == '{') {
        int depth = 0;
        for (;;) {
            if (*p == '"') {
                p = skipString(p);
                continue;
            }
            if (*p == '[' || *p == '{')
                ++depth;
            else if ((*p == ']' || *p == '}') && --depth == 0)
                return p + 1;
            ++p;
        }
    }
    // A number or a literal: letters, digits, sign, point.
    while ((*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'z') || *p == '-' || *p == '+' || *p == '.' || *p == 'E')
        ++p;
    return p;
}

// The resolved text of the string whose opening quote is at p.
std::string decodeString(const char* p)
{
    std::string out;
    for (++p; *p != '"'; ++p) {
        if (*p != '\\') {
            out += *p;
            continue;
        }
        ++p;
        switch (*p) {
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u': {
            const auto unit = [](const char* q) {
                return static_cast<char32_t>(hexDigit(q[0]) << 12 | hexDigit(q[1]) << 8 | hexDigit(q[2]) << 4 |
                                             hexDigit(q[3]));
            };
            char32_t c = unit(p + 1);
            // Leaves p on the last hex digit; the loop's own step moves past it.
            p += 4;
            // From the last digit, p[1] and p[2] would be the next escape's backslash and "u", and
            // p[3] its first digit. A closing quote at p[1] ends the test early.
            if (c >= 0xD800 && c <= 0xDBFF && p[1] == '\\' && p[2] == 'u') {
                const char32_t low = unit(p + 3);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    // For D83D and DE00: 0x3D << 10 is 0xF400, the low part is 0x200, and with
                    // 0x10000 the sum is 0x1F600.
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    // Only a matching low half is consumed. Otherwise p stays, and the second
                    // escape is decoded by itself on the next round.
                    p += 6;
                }
            }
            // An unpaired surrogate has no UTF-8 form; Qt's reader gave '?' for it.
            appendUtf8(out, c >= 0xD800 && c <= 0xDFFF ? char32_t{'?'} : c);
            break;
        }
        default:
            out += *p;
            break;  // " \ /
        }
    }
    return out;
}

}  // namespace

// The reader's own way to views of a checked text.
struct JsonValueAccess {
    static JsonValue make(const char* begin, const char* at, const char* end) { return JsonValue(begin, at, end); }
    static const char* begin(const JsonValue& v) { return v.begin_; }
    static const char* at(const JsonValue& v) { return v.at_; }
    static const char* end(const JsonValue& v) { return v.end_; }
};

// In a checked text the first character settles the type, and what is left for the default is a
// minus sign or a digit. A default-constructed value points at no text and must not be asked.
JsonType JsonValue::kind() const
{
    switch (*at_) {
    case '{':
        return JsonType::Object;
    case '[':
        return JsonType::Array;
    case '"':
        return JsonType::String;
    case 't':
    case 'f':
        return JsonType::Bool;
    case 'n':
        return JsonType::Null;
    default:
        return JsonType::Number;
    }
}

bool JsonValue::boolean() const
{
    return *at_ == 't';
}

double JsonValue::number() const
{
    double value = 0;
    // from_chars stops at the first character that cannot belong to the number, so the end of the
    // whole text serves as the limit.
    if (isNumber())
        std::from_chars(at_, end_, value);
    return value;
}

std::string JsonValue::string() const
{
    return isString() ? decodeString(at_) : std::string();
}

JsonArrayIterator& JsonArrayIterator::operator++()
{
    const char* p = skipBlanks(skipValue(current_.at_), current_.end_);
    // After the last element comes "]", and the null position then equals the one in end(). An
    // iterator already at the end must not be advanced, as there is nothing to skip from.
    current_.at_ = *p == ',' ? skipBlanks(p + 1, current_.end_) : nullptr;
    return *this;
}

JsonArrayRange JsonValue::elements() const
{
    // The null iterator equals end() from the start, so a loop over a value that is not an array
    // runs no rounds.
    if (!isArray())
        return JsonArrayRange(JsonArrayIterator(JsonValue{}));
    const char* first = skipBlanks(at_ + 1, end_);
    return JsonArrayRange(JsonArrayIterator(JsonValue(begin_, *first == ']' ? nullptr : first, end_)));
}

namespace {

// Calls visit(rawKey, keyStart, value) for every member of the object at `object`, rawKey being
// the key between its quotes with its escapes unresolved.
template <typename Visit>
void forEachMember(const char* begin, const char* object, const char* end, Visit visit)
{
    if (*object != '{')
        return;
    const char* p = skipBlanks(object + 1, end);
    // An empty object has "}" here, so nothing is visited.
    while (*p == '"') {
        const char* keyEnd = skipString(p);
        // keyEnd lies after the closing quote, which with the opening one is left out: for "ab" in
        // quotes it is 4 past p, and the length is 4 - 1 - 1 = 2.
        const std::string_view raw(p + 1, static_cast<std::size_t>(keyEnd - 1 - (p + 1)));
        // The inner skip stops at the colon, the 1 steps over it, and the outer skip finds the
        // value.
        const char* valueAt = skipBlanks(skipBlanks(keyEnd, end) + 1, end);
        visit(raw, p, JsonValueAccess::make(begin, valueAt, end));
        p = skipBlanks(skipValue(valueAt), end);
        if (*p != ',')
            return;
        p = skipBlanks(p + 1, end);
    }
}

}  // namespace

// A key given twice appears twice here, unlike in JsonMembers. The keys are copies, but the values
// still point into the text.
std::vector<std::pair<std::string, JsonValue>> JsonValue::members() const
{
    std::vector<std::pair<std::string, JsonValue>> all;
    forEachMember(begin_, at_, end_, [&](std::string_view, const char* key, const JsonValue& value) {
        all.emplace_back(decodeString(key), value);
    });
    return all;
}

JsonMembers::JsonMembers(const JsonValue& object, std::span<const std::string_view> keys)
{
    if (!object.isObject())
        return;
    forEachMember(JsonValueAccess::begin(object), JsonValueAccess::at(object), JsonValueAccess::end(object),
                  [&](std::string_view raw, const char* key, const JsonValue& value) {
                      // Keys are compared as resolved; only a key with escapes needs resolving.
                      std::string resolved;
                      std::string_view name = raw;
                      if (raw.find('\\') != std::string_view::npos) {
                          resolved = decodeString(key);
                          name = resolved;
                      }
                      const auto wanted = std::find(keys.begin(), keys.end(), name);
                      if (wanted == keys.end())
                          return;
                      const auto known = std::find_if(found_.begin(), found_.end(),
                                                      [&](const auto& entry) { return entry.first == name; });
                      if (known != found_.end())
                          known->second = value;
                      else
                          found_.emplace_back(*wanted, value);
                  });
}

std::optional<JsonValue> JsonMembers::find(std::string_view key) const
{
    for (const auto& [name, value] : found_)
        if (name == key)
            return value;
    return std::nullopt;
}

JsonParse parseJson(std::string_view text)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    // Checking starts after the mark, but offsets are counted from `begin`, so a fault in the
    // first character after a mark is reported at byte 3.
    const char* start = text.substr(0, kByteOrderMark.size()) == kByteOrderMark ? begin + kByteOrderMark.size() : begin;
    Checker checker(start, end);
    JsonParse result;
    if (!checker.document()) {
        result.error = checker.error();
        result.errorOffset = static_cast<std::size_t>(checker.position() - begin);
        return result;
    }
    // The blanks are skipped because kind() judges by the very first character of a value.
    result.root = JsonValueAccess::make(begin, skipBlanks(start, end), end);
    return result;
}

}  // namespace velmora
