/*
 * Builds indented JSON text by appending to one growing string. Before a value is written,
 * beforeValue either consumes the flag that key() has set, so that the value stays on its key's
 * line, or writes the comma and line break that an array element needs. open and close push and
 * pop a level, and the number of open levels gives the indentation. Inside an object each value
 * therefore has to follow a call of key(), and each begin needs its matching end. Numbers and
 * strings are formatted by free functions that share no state with the writer.
 */
#include "project/jsonwriter.h"

#include "project/utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace velmora {

namespace {

// The text as UTF-16 code units, each byte outside well-formed UTF-8 as U+FFFD.
std::u16string utf16(std::string_view text)
{
    std::u16string out;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const std::size_t length = utf8Length(p, end);
        const char32_t c = length == 0 ? 0xFFFD : utf8Decode(p, length);
        // utf8Length gives 0 for a byte that starts no well-formed sequence; stepping at least one
        // byte keeps the loop from standing still there.
        p += std::max<std::size_t>(length, 1);
        if (c < 0x10000) {
            out += static_cast<char16_t>(c);
        } else {
            // Beyond 0xFFFF a surrogate pair is needed: U+1F600 less 0x10000 is 0xF600, whose
            // upper ten bits 0x3D give D83D and whose lower ten bits 0x200 give DE00.
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return out;
}

// The shortest digits that read back as `value` (finite, not 0) and the decimal exponent of
// the first one: value = d.ddd * 10^exponent.
void shortestDigits(double value, std::string& digits, int& exponent)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::abs(value), std::chars_format::scientific);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    // The text has the form d.ddde±xx: 0.00015 comes as "1.5e-04", so digits becomes "15" and
    // exponent -4.
    const std::size_t e = text.find('e');
    for (char c : text.substr(0, e))
        if (c != '.')
            digits += c;
    const std::string_view power = text.substr(e + 1);
    // from_chars reads a minus sign but refuses a plus sign, so the plus is skipped.
    std::from_chars(power.data() + (power.front() == '+' ? 1 : 0), power.data() + power.size(), exponent);
}

std::string decimal(std::int64_t value)
{
    // The longest value has 19 digits and a sign, so 24 characters suffice.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace

bool jsonKeyLess(std::string_view a, std::string_view b)
{
    // Byte order would differ above U+FFFF: U+1F600 sorts after U+FF5E as UTF-8, but its first
    // unit D83D sorts before FF5E as UTF-16.
    return utf16(a) < utf16(b);
}

std::string formatJsonNumber(double value)
{
    if (!std::isfinite(value))
        return "null";
    // Qt keeps a whole number that a double holds exactly as an integer.
    constexpr double kExactIntegers = 9007199254740992.0;  // 2^53
    // Zero of either sign ends here too, which shortestDigits relies on.
    if (value == std::floor(value) && std::abs(value) <= kExactIntegers)
        return decimal(static_cast<std::int64_t>(value));

    std::string digits;
    int exponent = 0;
    shortestDigits(value, digits, exponent);
    const int n = static_cast<int>(digits.size());
    // For 123.45 the digits are "12345" and the exponent is 2, so point is 3 and the split gives
    // "123.45". For 0.00001 point is -4, which puts four zeros before the digit.
    const int point = exponent + 1;  // digits before the decimal point
    std::string fixed;
    if (point <= 0)
        fixed = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    else if (point < n)
        fixed =
            digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
    else
        fixed = digits + std::string(static_cast<std::size_t>(point - n), '0');

    std::string scientific = digits.substr(0, 1);
    if (n > 1)
        scientific += "." + digits.substr(1);
    const std::string power = decimal(std::abs(exponent));
    scientific += exponent < 0 ? "e-" : "e+";
    scientific += (power.size() < 2 ? "0" : "") + power;

    // On equal length the fixed form wins: 0.00015 takes seven characters either way and stays
    // fixed, while 0.00001 becomes "1e-05".
    const std::string& shorter = scientific.size() < fixed.size() ? scientific : fixed;
    return (value < 0 ? "-" : "") + shorter;
}

std::string quoteJsonString(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c >= 0x80) {
            const std::size_t length = utf8Length(p, end);
            if (length == 0) {
                out += "\xEF\xBF\xBD";
                ++p;
            } else {
                out.append(reinterpret_cast<const char*>(p), length);
                p += length;
            }
            continue;
        }
        ++p;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
    return out;
}

void JsonWriter::indent(std::size_t depth)
{
    text_.append(depth * 4, ' ');
}

void JsonWriter::beforeValue()
{
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (levels_.empty())
        return;
    text_ += levels_.back().empty ? "\n" : ",\n";
    levels_.back().empty = false;
    indent(levels_.size());
}

void JsonWriter::open(char bracket, bool object)
{
    // The separator belongs to the enclosing level, so it is written before the new level is
    // pushed.
    beforeValue();
    text_ += bracket;
    levels_.push_back(Level{object, true, {}});
}

void JsonWriter::close(char bracket)
{
    // Popped before indenting, so that the closing bracket lines up with the line that opened it.
    levels_.pop_back();
    text_ += '\n';
    indent(levels_.size());
    text_ += bracket;
    if (levels_.empty())
        text_ += '\n';
}

void JsonWriter::beginObject()
{
    open('{', true);
}

void JsonWriter::endObject()
{
    close('}');
}

void JsonWriter::beginArray()
{
    open('[', false);
}

void JsonWriter::endArray()
{
    close(']');
}

void JsonWriter::key(std::string_view name)
{
    Level& level = levels_.back();
    // The comparison is strict, so a repeated key is refused as well. Each level keeps its own
    // lastKey, so nested objects do not disturb the order of the outer one.
    if (!level.empty && !jsonKeyLess(level.lastKey, name))
        throw std::logic_error("JSON key out of order: " + std::string(name));
    level.lastKey = name;
    text_ += level.empty ? "\n" : ",\n";
    level.empty = false;
    indent(levels_.size());
    text_ += quoteJsonString(name);
    text_ += ": ";
    afterKey_ = true;
}

void JsonWriter::string(std::string_view text)
{
    beforeValue();
    text_ += quoteJsonString(text);
}

void JsonWriter::boolean(bool value)
{
    beforeValue();
    text_ += value ? "true" : "false";
}

void JsonWriter::integer(std::int64_t value)
{
    beforeValue();
    text_ += decimal(value);
}

void JsonWriter::number(double value)
{
    beforeValue();
    text_ += formatJsonNumber(value);
}

void JsonWriter::null()
{
    beforeValue();
    text_ += "null";
}

void JsonWriter::numbersInline(std::initializer_list<double> values)
{
    // Called once for the whole array; no level is pushed, so the elements get no line breaks.
    beforeValue();
    text_ += '[';
    for (const double* v = values.begin(); v != values.end(); ++v) {
        if (v != values.begin())
            text_ += ", ";
        text_ += formatJsonNumber(*v);
    }
    text_ += ']';
}

}  // namespace velmora
