/*
 * Parses the tab-separated isotope table and answers lookups in it, by nucleus label or by atomic
 * and mass number. isotopes() parses the built-in text on first use and keeps it for the life of
 * the program, so the pointers handed out by the lookups stay valid and can be compared for
 * identity. The original texts of spin, g factor and abundance are kept beside the numbers, which
 * lets isotopeTableText write them back unchanged.
 */
#include "engine/isotopes.h"

#include "engine/numtext.h"

#include <cmath>
#include <optional>
#include <stdexcept>

namespace velmora {

namespace {

constexpr std::string_view kHeading = "Z\tA\tsymbol\telement\tspin\tg_n\tabundance_percent";
constexpr int kFields = 7;

std::vector<std::string_view> splitTabs(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        // Empty fields are kept, so a line with n tabs gives n + 1 fields and a missing column
        // shows up in the count. The views point into the caller's line and must not outlive it.
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos)
            return fields;
        start = tab + 1;
    }
}

bool isLetters(std::string_view text)
{
    if (text.empty())
        return false;
    for (const char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    return true;
}

// One data line, or an empty optional when any field is malformed.
std::optional<Isotope> parseLine(std::string_view line)
{
    const std::vector<std::string_view> f = splitTabs(line);
    if (f.size() != kFields)
        return std::nullopt;
    const auto z = parseInteger(f[0]);
    const auto a = parseInteger(f[1]);
    const auto spin = parseReal(f[4]);
    const auto gn = parseReal(f[5]);
    const auto abundance = parseReal(f[6]);
    if (!z || !a || !spin || !gn || !abundance || !isLetters(f[2]) || !isLetters(f[3]))
        return std::nullopt;
    // The mass number stops at 999 because isotopeFromLabel reads at most three digits. A zero g
    // factor is refused since couplingRatio divides by it.
    if (*z < 1 || *a < *z || *a > 999 || *spin <= 0 || *gn == 0 || *abundance <= 0 || *abundance > 100)
        return std::nullopt;
    // Nuclear spins are multiples of one half, so the doubled value must be whole: 2.5 gives 5,
    // while 0.75 gives 1.5 and is refused.
    const double twice = *spin * 2;
    if (twice != std::floor(twice) || twice > 99)
        return std::nullopt;

    Isotope iso;
    iso.z = static_cast<int>(*z);
    iso.a = static_cast<int>(*a);
    iso.symbol = std::string(f[2]);
    iso.element = std::string(f[3]);
    iso.spin2 = static_cast<int>(twice);
    iso.g_n = *gn;
    iso.spinText = std::string(f[4]);
    iso.gnText = std::string(f[5]);
    iso.abundanceText = std::string(f[6]);
    return iso;
}

}  // namespace

IsotopeTableParse parseIsotopeTable(std::string_view text)
{
    IsotopeTableParse result;
    int lineNo = 0;
    bool headingSeen = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline takes the rest of the text, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNo;
        // Lines ending in CR LF are accepted; a CR left in place would spoil the heading
        // comparison and the last field.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!headingSeen) {
            if (line != kHeading) {
                result.error = "line 1: the heading is not \"" + std::string(kHeading) + "\"";
                return result;
            }
            headingSeen = true;
            continue;
        }
        // Blank lines are skipped but still counted, so the number in an error message matches the
        // text.
        if (line.empty())
            continue;
        std::optional<Isotope> iso = parseLine(line);
        if (!iso) {
            result.error = "line " + std::to_string(lineNo) + ": not an isotope: " + std::string(line);
            return result;
        }
        result.isotopes.push_back(std::move(*iso));
    }
    if (!headingSeen)
        result.error = "the table is empty";
    return result;
}

const std::vector<Isotope>& isotopes()
{
    // Initialisation of a local static is thread-safe, so concurrent first calls parse the table
    // once.
    static const std::vector<Isotope> table = [] {
        IsotopeTableParse parsed = parseIsotopeTable(isotopeTableSource());
        // The text is compiled in and checked by the tests, so this is a broken build.
        if (!parsed.error.empty())
            throw std::logic_error("compiled-in isotope table: " + parsed.error);
        return std::move(parsed.isotopes);
    }();
    return table;
}

std::string isotopeName(const Isotope& isotope)
{
    return std::to_string(isotope.a) + isotope.symbol;
}

std::string spinFraction(int spin2)
{
    // An even value is a whole spin: 2 gives "1", whereas 3 gives "3/2".
    if (spin2 % 2 == 0)
        return std::to_string(spin2 / 2);
    return std::to_string(spin2) + "/2";
}

std::string isotopeLabel(const Isotope& isotope)
{
    return isotopeName(isotope) + " (I=" + spinFraction(isotope.spin2) + ")";
}

std::string naturalAbundanceText(const Isotope& isotope)
{
    std::string text = isotope.abundanceText;
    // Zeros are cut only when there is a point; otherwise "100" would shrink to "1". "100.0" loses
    // its zero and then the bare point.
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    return text;
}

const Isotope* isotopeFromLabel(std::string_view label)
{
    label = trimmed(label);
    // The word ends at the first space or bracket, so "13C(I=1/2)" and "13C (I=1/2)" read alike.
    // Without either, the whole label is the word.
    const std::size_t wordEnd = label.find_first_of(" (");
    const std::string_view word = label.substr(0, wordEnd);
    std::size_t digits = 0;
    while (digits < word.size() && word[digits] >= '0' && word[digits] <= '9')
        ++digits;
    // With one to three digits the number is certain to parse, which is why *a is used below
    // without a check.
    if (digits == 0 || digits > 3)
        return nullptr;
    const auto a = parseInteger(word.substr(0, digits));
    const std::string_view symbol = word.substr(digits);
    // The symbol must match in case as well: "13c" finds nothing.
    for (const Isotope& iso : isotopes())
        if (iso.a == *a && iso.symbol == symbol)
            return &iso;
    return nullptr;
}

const Isotope* findIsotope(int z, int a)
{
    for (const Isotope& iso : isotopes())
        if (iso.z == z && iso.a == a)
            return &iso;
    return nullptr;
}

long double couplingRatio(const Isotope& from, const Isotope& to)
{
    return std::fabs(static_cast<long double>(to.g_n) / static_cast<long double>(from.g_n));
}

std::string isotopeTableText()
{
    std::string text(kHeading);
    text += '\n';
    for (const Isotope& iso : isotopes()) {
        text += std::to_string(iso.z) + '\t' + std::to_string(iso.a) + '\t' + iso.symbol + '\t' + iso.element + '\t' +
                iso.spinText + '\t' + iso.gnText + '\t' + iso.abundanceText + '\n';
    }
    return text;
}

}  // namespace velmora
