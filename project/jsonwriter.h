#pragma once
// Writing JSON text in the indented layout that Qt's QJsonDocument::toJson gives, byte for
// byte, so that project files keep the bytes they had when Qt wrote them: four blanks per level,
// one value per line, "key": value, an empty array or object as its brackets on two lines, and
// a line feed at the end. Values are written as they come; the caller gives each object's keys
// in Qt's order (jsonKeyLess).

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Qt's order of object keys: by their UTF-16 code units.
bool jsonKeyLess(std::string_view a, std::string_view b);

// A number as Qt writes a double: a whole number within ±2^53 as an integer ("0" for -0 too),
// any other finite number in the shorter of its fixed and exponent forms ("0.1", "1e-05",
// "1.5e+300") with the fewest digits that read back the same double, and "null" for infinities
// and NaN, which JSON cannot hold.
std::string formatJsonNumber(double value);

// A string literal as Qt writes it: quotes, backslash and the control characters escaped (\n,
// \u001f, ...), every other character as UTF-8; each byte that is not part of well-formed UTF-8
// becomes U+FFFD, as Qt's conversion from UTF-8 makes it.
std::string quoteJsonString(std::string_view text);

class JsonWriter {
public:
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The next member's key. Throws std::logic_error when it does not come after the key before
    // it in jsonKeyLess order: a writer that breaks the order would give other bytes than Qt.
    void key(std::string_view name);

    void string(std::string_view text);
    void boolean(bool value);
    void integer(std::int64_t value);
    void number(double value);  // as formatJsonNumber
    void null();
    // An array of numbers on one line, "[1, 2.5]": not Qt's layout, for where Qt's would not do.
    void numbersInline(std::initializer_list<double> values);

    // The text written, ending in a line feed once the outermost array or object is closed.
    std::string take() { return std::move(text_); }

private:
    struct Level {
        bool object;
        bool empty = true;
        std::string lastKey;
    };
    void beforeValue();
    void open(char bracket, bool object);
    void close(char bracket);
    void indent(std::size_t depth);

    std::string text_;
    std::vector<Level> levels_;
    bool afterKey_ = false;
};

}  // namespace velmora
