// The JSON reader's refusals (what is wrong and at which byte), its nesting and UTF-8 checks, and
// the values it reads.
#include "project/jsonreader.h"
#include "project/jsonwriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velmora;

namespace {

struct Refused {
    const char* name;
    std::string text;
    std::string error;
    // Counted in bytes from 0; for a text that breaks off, it equals the text's length.
    std::size_t offset;
};

class JsonRefusal : public ::testing::TestWithParam<Refused> {};

// Opens all the arrays before closing any: nested(2) is [[]], so the bracket at index n opens
// level n + 1.
std::string nested(int depth)
{
    return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
}

}  // namespace

TEST_P(JsonRefusal, namesTheFaultAndItsByte)
{
    const JsonParse parse = parseJson(GetParam().text);
    // A refused text leaves no root at all, not even the part read before the fault.
    EXPECT_FALSE(parse.root);
    EXPECT_EQ(parse.error, GetParam().error);
    EXPECT_EQ(parse.errorOffset, GetParam().offset);
}

// The offset is where reading could not go on: in [01] the 0 is a whole number by itself, so the 1
// at byte 2 lacks a comma before it. A number that is well spelled but out of range is reported at
// its first byte, so [1e400] gives 1 while [1e] gives 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonRefusal,
    ::testing::Values(Refused{"empty", "", "illegal value", 0}, Refused{"blanks", " \n ", "illegal value", 3},
                      Refused{"word", "{\"a\": tru}", "illegal value", 6},
                      Refused{"unterminatedObject", "{\"a\": 1", "unterminated object", 7},
                      Refused{"unterminatedArray", "[1, 2", "unterminated array", 5},
                      Refused{"unterminatedString", "{\"a\": \"x", "unterminated string", 8},
                      Refused{"missingColon", "{\"a\" 1}", "missing name separator", 5},
                      Refused{"missingComma", "[1 2]", "missing value separator", 3},
                      Refused{"trailingComma", "{\"a\": 1,}", "missing member name", 8},
                      Refused{"unquotedName", "{a: 1}", "missing member name", 1},
                      Refused{"leadingZero", "[01]", "missing value separator", 2},
                      Refused{"bareDot", "[1.]", "illegal number", 3}, Refused{"plus", "[+1]", "illegal value", 1},
                      Refused{"bareExponent", "[1e]", "illegal number", 3},
                      Refused{"overflow", "[1e400]", "illegal number", 1},
                      Refused{"underflow", "[1e-400]", "illegal number", 1},
                      Refused{"notANumber", "[NaN]", "illegal value", 1},
                      Refused{"badEscape", R"(["\x"])", "invalid escape sequence", 3},
                      Refused{"shortUnicodeEscape", R"(["\u12"])", "invalid escape sequence", 3},
                      Refused{"rawControlCharacter", "[\"a\tb\"]", "control character in a string", 3},
                      Refused{"garbage", "{} x", "garbage at the end of the document", 3},
                      Refused{"twoDocuments", "{}{}", "garbage at the end of the document", 2},
                      Refused{"tooDeep", nested(kJsonMaxDepth + 1), "too deeply nested document", kJsonMaxDepth}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JsonReader, nestingUpToTheLimitIsRead)
{
    // With the tooDeep case, one level more, this pins the limit from both sides.
    EXPECT_TRUE(parseJson(nested(kJsonMaxDepth)).root);
}

TEST(JsonReader, onlyWellFormedUtf8IsRead)
{
    // The accepted ones include U+FFFF and the highest code point, U+10FFFF. The refused ones are
    // stray or cut sequences, overlong forms, a surrogate, and values beyond U+10FFFF.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"\xC3\xA9", true},
        {"\xE2\x82\xAC", true},
        {"\xF0\x9F\x98\x80", true},
        {"\xF4\x8F\xBF\xBF", true},
        {"\xEF\xBF\xBF", true},
        {"\xFF", false},
        {"\x80", false},
        {"\xC3", false},
        {"\xC0\xAF", false},
        {"\xE0\x80\xAF", false},
        {"\xED\xA0\x80", false},
        {"\xF4\x90\x80\x80", false},
        {"\xF0\x9F\x98", false},
        {"\xF5\x80\x80\x80", false},
    };
    for (const auto& [bytes, wellFormed] : cases) {
        // The text is a temporary and the values read are views of it, so only the outcome and the
        // error may be looked at afterwards.
        const JsonParse parse = parseJson("[\"a" + bytes + "\"]");
        EXPECT_EQ(parse.root.has_value(), wellFormed) << bytes;
        if (!wellFormed) {
            EXPECT_EQ(parse.error, "invalid UTF-8 in a string");
            // Bytes 0 to 2 are the bracket, the quote and the a. The offset names the start of the
            // bad sequence even if the fault shows later, as when \xC3 is followed by the closing
            // quote.
            EXPECT_EQ(parse.errorOffset, 3u);
        }
    }
    EXPECT_FALSE(parseJson("[\xC3\xA9]").root) << "outside a string";
}

TEST(JsonReader, escapesResolveToUtf8)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"(\"\\\/\b\f\n\r\t)", "\"\\/\b\f\n\r\t"}, {R"(\u0041\u00e9\u20AC)", "A\xC3\xA9\xE2\x82\xAC"},
        {R"(\ud83d\ude00)", "\xF0\x9F\x98\x80"},    {R"(\u0000)", std::string(1, '\0')},
        {R"(\ud800 and \udc00)", "? and ?"},        {R"(\ud83d\u0041)", "?A"},
    };
    for (const auto& [escaped, resolved] : cases) {
        const std::string text = "[\"" + escaped + "\"]";  // the values read are views of it
        const JsonParse parse = parseJson(text);
        ASSERT_TRUE(parse.root) << escaped;
        EXPECT_EQ((*parse.root->elements().begin()).string(), resolved) << escaped;
    }
}

TEST(JsonReader, valuesAreReadFromTheText)
{
    const JsonParse parse =
        parseJson("\xEF\xBB\xBF {\"n\": -2.5e-3, \"t\": true, \"s\": \"x\", \"a\": [1, [], {}], \"n\": 5e-324}");
    ASSERT_TRUE(parse.root) << parse.error;
    // JsonMembers looks up just the names it is given; one that the object lacks is found empty.
    const std::string_view keys[] = {"n", "t", "s", "a", "missing"};
    const JsonMembers m(*parse.root, keys);
    EXPECT_EQ(m.find("n")->number(), 5e-324) << "the last of two members of one name counts";
    EXPECT_TRUE(m.find("t")->boolean());
    EXPECT_EQ(m.find("s")->string(), "x");
    EXPECT_FALSE(m.find("missing"));
    std::vector<JsonType> types;
    for (const JsonValue e : m.find("a")->elements())
        types.push_back(e.kind());
    EXPECT_EQ(types, (std::vector<JsonType>{JsonType::Number, JsonType::Array, JsonType::Object}));
    // Three bytes of mark, a blank and the brace put the first member at byte 5. The members n, t
    // and s with their commas and blanks take 14, 11 and 10 bytes, and "a": takes 5 more, which
    // makes 45.
    EXPECT_EQ(m.find("a")->offset(), 45u) << "counted from the first byte, the byte-order mark too";
    // Both members named n are listed here, though find gives only the last.
    EXPECT_EQ(parse.root->members().size(), 5u);
}

TEST(JsonReader, writtenTextReadsBackUnchanged)
{
    JsonWriter w;
    w.beginObject();
    w.key("a");
    w.beginArray();
    w.number(0.1);
    w.string("\x01 \"q\" \xC3\xA9");
    // Written as one array within the array, so the pair comes back as the third element of a.
    w.numbersInline({-1e-300, 1e300});
    w.endArray();
    w.key("b");
    w.null();
    w.endObject();
    // Kept in a variable because the parsed values refer to it until the end of the test.
    const std::string text = w.take();
    const JsonParse parse = parseJson(text);
    ASSERT_TRUE(parse.root) << text;
    auto e = parse.root->members().front().second.elements().begin();
    EXPECT_EQ((*e).number(), 0.1);
    // The iterator moves before it is read, so each check takes the next element and their order
    // matters.
    EXPECT_EQ((*++e).string(), "\x01 \"q\" \xC3\xA9");
    std::vector<double> pair;
    for (const JsonValue v : (*++e).elements())
        pair.push_back(v.number());
    EXPECT_EQ(pair, (std::vector<double>{-1e-300, 1e300}));
}

TEST(JsonWriter, keysOutOfOrderAreAProgrammingError)
{
    JsonWriter w;
    w.beginObject();
    w.key("b");
    // Completes the member b, so the order of the keys is the only thing left for the next call to
    // object to.
    w.null();
    EXPECT_THROW(w.key("a"), std::logic_error);
}
