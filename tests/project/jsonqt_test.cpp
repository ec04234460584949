// The JSON writer against Qt's QJsonDocument, which wrote every project before it: the same
// bytes for the same document, and the same values read from the same valid text. Only this
// test links Qt; the project library does not.
#include "project/jsonreader.h"
#include "project/jsonwriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace velmora;

namespace {

// Drives our writer through a Qt value (numbers as doubles, as projects hold them).
void writeLikeQt(JsonWriter& w, const QJsonValue& v)
{
    // Calls itself for arrays and objects, so the writer gets the same nesting of begin and end
    // calls as the Qt value has.
    switch (v.type()) {
    case QJsonValue::Null:
        w.null();
        break;
    case QJsonValue::Bool:
        w.boolean(v.toBool());
        break;
    case QJsonValue::Double:
        w.number(v.toDouble());
        break;
    case QJsonValue::String:
        w.string(v.toString().toStdString());
        break;
    case QJsonValue::Array:
        w.beginArray();
        for (const QJsonValue& e : v.toArray())
            writeLikeQt(w, e);
        w.endArray();
        break;
    case QJsonValue::Object: {
        w.beginObject();
        const QJsonObject o = v.toObject();
        // Qt hands the members over sorted by key, which the writer depends on: its key() throws
        // when a key comes out of order.
        for (auto it = o.begin(); it != o.end(); ++it) {
            w.key(it.key().toStdString());
            writeLikeQt(w, it.value());
        }
        w.endObject();
        break;
    }
    case QJsonValue::Undefined:
        break;
    }
}

std::string ours(const QJsonDocument& document)
{
    JsonWriter w;
    // A QJsonDocument holds an object or an array at its root; a null document would be written
    // here as an empty array, so callers check for null first.
    writeLikeQt(w, document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array()));
    return w.take();
}

std::string qts(const QJsonDocument& document)
{
    return document.toJson(QJsonDocument::Indented).toStdString();
}

// Qt's text of one number or string, as it writes it inside an array.
std::string qtScalar(const QJsonValue& v)
{
    const std::string compact = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).toStdString();
    // Cuts off the two brackets: [0.1] is five characters long, and the three from index 1 are
    // 0.1. The compact form adds no spaces or line end that would have to be cut as well.
    return compact.substr(1, compact.size() - 2);
}

QJsonDocument qtParse(const std::string& text)
{
    // The length is passed along so that a zero byte would not end the text early. A text Qt
    // refuses comes back as a null document.
    return QJsonDocument::fromJson(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
}

// Where our reading of a value differs from Qt's, or "" when it does not: numbers as doubles,
// texts as Qt's readers handed them on (toStdString), members by key.
std::string difference(const JsonValue& v, const QJsonValue& qt, const std::string& path = "$")
{
    // The path grows with each level, as in $.a[2], so a failure in a deep document shows where it
    // lies.
    const auto differs = [&](const std::string& what) { return path + ": " + what; };
    switch (v.kind()) {
    case JsonType::Null:
        return qt.isNull() ? "" : differs("null");
    case JsonType::Bool:
        return qt.isBool() && qt.toBool() == v.boolean() ? "" : differs("boolean");
    case JsonType::Number:
        return qt.isDouble() && qt.toDouble() == v.number() ? "" : differs("number");
    case JsonType::String:
        // toStdString turns a lone surrogate into a question mark, and our reader is expected to
        // give the same.
        return qt.isString() && qt.toString().toStdString() == v.string() ? "" : differs("text " + v.string());
    case JsonType::Array: {
        if (!qt.isArray())
            return differs("array");
        const QJsonArray a = qt.toArray();
        qsizetype i = 0;
        for (const JsonValue e : v.elements()) {
            // Checked before a[i] is read, so an array of ours with more elements than Qt's is
            // reported and never indexed past its end.
            if (i >= a.size())
                return differs("longer");
            if (std::string d = difference(e, a[i], path + "[" + std::to_string(i) + "]"); !d.empty())
                return d;
            ++i;
        }
        // The loop ends with i at our element count; a smaller count than Qt's means elements are
        // missing.
        return i == a.size() ? "" : differs("shorter");
    }
    case JsonType::Object: {
        if (!qt.isObject())
            return differs("object");
        const QJsonObject o = qt.toObject();
        std::vector<std::string> keys;
        // members() lists a repeated key once for each time it occurs, while a QJsonObject holds
        // it once.
        for (const auto& [key, value] : v.members()) {
            keys.push_back(key);
            // Looks the key up again to get its last value, the one Qt keeps. For {"a": 1, "a": 2}
            // both rounds of the loop compare 2 with 2, where the value in the list would be 1 in
            // the first round.
            const JsonValue last = JsonMembers(v, std::vector<std::string_view>{key}).find(key).value();
            // A key Qt does not have yields an undefined value, which matches no kind above and so
            // is reported as a difference.
            if (std::string d = difference(last, o.value(QString::fromStdString(key)), path + "." + key); !d.empty())
                return d;
        }
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        // The loop finds keys that only we have; comparing the number of distinct keys finds those
        // only Qt has. Two members named a count as one on both sides.
        return keys.size() == static_cast<std::size_t>(o.size()) ? "" : differs("members");
    }
    }
    return differs("type");
}

QJsonValue qtRootOf(const QJsonDocument& document)
{
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

// Values near the places where the text of a number changes its form: very small and very large
// exponents, whole numbers around 2^53 (9007199254740992), the ends of the double range, and
// neighbours of round numbers such as 1.0000000000000002 that need every digit.
std::vector<double> edgeDoubles()
{
    std::vector<double> d = {0.0,
                             -0.0,
                             1e-5,
                             1e21,
                             1e-7,
                             123456789012345678.0,
                             5e-324,
                             std::numeric_limits<double>::denorm_min() * 12345,
                             std::numeric_limits<double>::min(),
                             std::numeric_limits<double>::max(),
                             -std::numeric_limits<double>::max(),
                             0.1,
                             0.1 + 0.2,
                             1.0 / 3,
                             2.0,
                             -7.0,
                             100.0,
                             -100.0,
                             99.99999999999999,
                             1e15,
                             1e16,
                             9e15,
                             9.1e15,
                             -9.1e15,
                             9007199254740992.0,
                             9007199254740994.0,
                             -9007199254740992.0,
                             18014398509481984.0,
                             1e20,
                             1e22,
                             1e-4,
                             1e-3,
                             0.0015,
                             1.234e-5,
                             123456.5,
                             3350.123456789,
                             1.5e300,
                             std::nextafter(1.0, 2.0),
                             std::nextafter(100.0, 0.0)};
    return d;
}

}  // namespace

TEST(JsonLikeQt, numbersAreWrittenAsQtWritesThem)
{
    std::vector<double> values = edgeDoubles();
    // The fixed seed gives the same values in each run, so a failure can be repeated.
    std::mt19937_64 random(20240611);
    for (int i = 0; i < 100000; ++i) {
        // Any 64 bits taken as a double reach the whole range of exponents, subnormals included.
        // Patterns that mean infinity or NaN are passed over here and tested once below.
        const double bits = std::bit_cast<double>(random());
        if (std::isfinite(bits))
            values.push_back(bits);
        // Decimal-looking values of every size, and whole numbers around 2^53.
        values.push_back(static_cast<double>(random() % 10000000) *
                         std::pow(10.0, static_cast<int>(random() % 40) - 25));
        // A whole number up to 99999 times a power of two from 2^-20 to 2^59: 3 times 2^52, for
        // instance, is a whole number beyond 2^53, and 3 times 2^-20 a fraction with a long
        // decimal text.
        values.push_back(std::ldexp(static_cast<double>(random() % 100000), static_cast<int>(random() % 80) - 20));
    }
    int differences = 0;
    for (const double d : values) {
        const std::string qt = qtScalar(QJsonValue(d));
        // The count goes up only when the texts differ, and only the first ten are reported: a
        // general fault would otherwise print many thousands of lines. The value is shown as its
        // bits, which identify it exactly.
        if (formatJsonNumber(d) != qt && ++differences <= 10)
            ADD_FAILURE() << "value " << std::bit_cast<std::uint64_t>(d) << ": Qt " << qt << ", ours "
                          << formatJsonNumber(d);
    }
    EXPECT_EQ(differences, 0);
    // JSON has no text for infinity or NaN, so what counts is that ours stands in for them exactly
    // as Qt's does.
    EXPECT_EQ(formatJsonNumber(std::numeric_limits<double>::infinity()), qtScalar(QJsonValue(qInf())));
    EXPECT_EQ(formatJsonNumber(std::numeric_limits<double>::quiet_NaN()), qtScalar(QJsonValue(qQNaN())));
}

TEST(JsonLikeQt, stringsAreEscapedAsQtEscapesThem)
{
    // The text with the zero byte is given its length of 9, as it would otherwise end at that
    // byte. From \xFF on the texts are malformed UTF-8: Qt replaces bad bytes while making the
    // QString, so our escaping of the raw bytes must arrive at the same replacements, and at the
    // same number of them.
    std::vector<std::string> texts = {"",
                                      "plain",
                                      "quote \" backslash \\ slash /",
                                      "\b\f\n\r\t",
                                      std::string("nul \0 end", 9),
                                      "\x01\x1f\x7f",
                                      "\xC3\xA9t\xC3\xA9 \xE2\x80\xA8 \xF0\x9F\x98\x80 \xEF\xBF\xBF",
                                      "\xFF",
                                      "x\xC3y",
                                      "\xE2\x82z",
                                      "\xED\xA0\x80 surrogate",
                                      "\xC0\xAF overlong",
                                      "\xF4\x90\x80\x80 beyond",
                                      "cut \xF0\x9F\x98"};
    std::mt19937 random(7);
    for (int i = 0; i < 2000; ++i) {
        // Up to 11 bytes, about a quarter of them 0x80 or above. Such bytes seldom form a valid
        // sequence, so this mostly tries broken ones, mixed with control characters and quotes.
        std::string t(random() % 12, ' ');
        for (char& c : t)
            c = static_cast<char>(random() % 4 == 0 ? 0x80 + random() % 0x80 : random() % 0x80);
        texts.push_back(t);
    }
    for (const std::string& t : texts)
        EXPECT_EQ(quoteJsonString(t), qtScalar(QString::fromStdString(t))) << t;
}

TEST(JsonLikeQt, keysComeInQtsOrder)
{
    // The order of U+FF41 and U+1F600 depends on the encoding: by UTF-8 bytes EF comes before F0,
    // but by UTF-16 units the surrogate D83D comes before FF41. The pair therefore shows which of
    // the two jsonKeyLess has to follow.
    const std::vector<std::string> keys = {
        "b", "B", "a", "_", "sigma", "sigma2", "rowSelected", "rows", "\xC3\xA9", "\xEF\xBD\x81", "\xF0\x9F\x98\x80",
        "",  "Z", "z0"};
    QJsonObject o;
    for (const std::string& k : keys)
        o.insert(QString::fromStdString(k), 1);
    std::vector<std::string> sorted = keys;
    // The writer needs its keys in this order, so a difference from Qt would change the bytes of a
    // project or make key() throw.
    std::sort(sorted.begin(), sorted.end(), jsonKeyLess);
    std::vector<std::string> qtOrder;
    for (auto it = o.begin(); it != o.end(); ++it)
        qtOrder.push_back(it.key().toStdString());
    EXPECT_EQ(sorted, qtOrder);
}

TEST(JsonLikeQt, documentsAreLaidOutAsQtLaysThemOut)
{
    const std::vector<std::string> documents = {
        "{}",
        "[]",
        R"({"a": [], "b": {}, "c": [[], {}, [[]]]})",
        R"([1, -2.5, true, false, null, "x", [1, [2, [3]]], {"k": {"l": {}}}])",
        R"({"z": 1, "a": {"y": [0.1, 1e-7, 1e21], "b": "t\"\\\n"}, "m": null})",
        // (Qt orders keys beyond U+FFFF differently in parsed and in built objects; projects
        // hold ASCII keys, and keysComeInQtsOrder pins the order of built ones.)
        R"({"é": 1, "e": 2, "ａ": 4, "": 5})",
    };
    // Qt parses each text and both writers then start from that one document, so a difference can
    // only come from the writing; our reader takes no part.
    for (const std::string& text : documents) {
        const QJsonDocument document = qtParse(text);
        ASSERT_FALSE(document.isNull()) << text;
        EXPECT_EQ(ours(document), qts(document)) << text;
    }
}

TEST(JsonLikeQt, validTextsReadAsQtReadsThem)
{
    // Spellings on which two readers could disagree: a byte-order mark, a repeated key, exponents
    // with and without a sign, the smallest doubles, paired and lone surrogates, and an escape
    // within a key.
    const std::vector<std::string> texts = {
        "{}",
        " [ ] ",
        "\xEF\xBB\xBF{\"bom\": 1}",
        R"({"a": 1, "a": 2})",
        R"({"n": [0, -0, 1E5, 1.5e+5, -2.5E-3, 123456789012345678, 1e308, 5e-324, 2.2250738585072014e-308]})",
        R"({"s": ["\u00e9\u00E9", "\ud83d\ude00", "\ud800x", "\udc00", "\u0000", "\/\b\f\n\r\t\"\\"]})",
        "{\"raw\": \"\xC3\xA9 \xF0\x9F\x98\x80 \xEF\xBF\xBF\"}",
        "\t\r\n{\"nested\": [[[{\"deep\": [true, false, null]}]]]}\n",
        R"({"k\u0065y": "escaped key"})",
    };
    for (const std::string& text : texts) {
        const JsonParse parsed = parseJson(text);
        ASSERT_TRUE(parsed.root) << text << ": " << parsed.error;
        const QJsonDocument qt = qtParse(text);
        ASSERT_FALSE(qt.isNull()) << text;
        // An empty result means no difference; otherwise the failure shows the path to the first
        // one.
        EXPECT_EQ(difference(*parsed.root, qtRootOf(qt)), "") << text;
    }
}

TEST(JsonLikeQt, everyTextQtAcceptsIsAcceptedAlike)
{
    // Random documents with random layout, escapes and number spellings.
    std::mt19937 random(11);
    const auto number = [&] {
        static const char* spellings[] = {"0", "-0", "17", "-3.25", "6.02e23", "1E-7", "-9.5e+2", "0.000123"};
        return std::string(spellings[random() % 8]);
    };
    // None, one or two of the same blank character, put wherever JSON allows layout.
    const auto blank = [&] { return std::string(random() % 3, " \t\n"[random() % 3]); };
    // A std::function, since the lambda has to call itself by name.
    std::function<std::string(int)> value = [&](int depth) -> std::string {
        // Below depth 3 only the first four cases can come up, and none of them calls value again,
        // so each document ends. Starting at 1, containers nest at most three deep inside the
        // outer one.
        switch (depth > 3 ? random() % 4 : random() % 6) {
        case 0:
            return number();
        case 1:
            return random() % 2 ? "true" : "null";
        case 2:
            return R"("t\u00e9xt\n)" + std::to_string(random() % 100) + "\"";
        case 3:
            return "\"\xE2\x82\xAC\"";
        case 4: {
            std::string a = "[" + blank();
            for (int n = static_cast<int>(random() % 4), i = 0; i < n; ++i)
                a += (i ? "," : "") + blank() + value(depth + 1) + blank();
            return a + "]";
        }
        default: {
            std::string o = "{" + blank();
            // Up to three members share five possible keys, so repeated keys turn up and the rule
            // that the last one counts is tried as well.
            for (int n = static_cast<int>(random() % 4), i = 0; i < n; ++i)
                o += (i ? "," : "") + blank() + "\"k" + std::to_string(random() % 5) + "\"" + blank() + ":" + blank() +
                     value(depth + 1);
            return o + "}";
        }
        }
    };
    for (int i = 0; i < 500; ++i) {
        // Odd rounds give an array and even rounds an object, so both kinds of root are covered.
        const std::string text = blank() + (i % 2 ? "[" + value(1) + "]" : "{\"r\":" + value(1) + "}") + blank();
        const QJsonDocument qt = qtParse(text);
        // The generator is meant to make valid JSON only; a text Qt refuses stops the test here
        // and is not skipped.
        ASSERT_FALSE(qt.isNull()) << text;
        const JsonParse parsed = parseJson(text);
        ASSERT_TRUE(parsed.root) << text << ": " << parsed.error;
        EXPECT_EQ(difference(*parsed.root, qtRootOf(qt)), "") << text;
        // The same document also goes through both writers, which adds random nesting to the fixed
        // layouts tested above.
        EXPECT_EQ(ours(qt), qts(qt)) << text;
    }
}
