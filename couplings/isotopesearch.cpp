/*
 * Ranks every isotope of the table against the typed text and returns pointers into that table,
 * best match first. The text is trimmed and lower-cased once, rankOf scores one isotope at a time,
 * and a stable sort on the rank alone keeps table order among equals.
 */
#include "couplings/isotopesearch.h"

#include "engine/numtext.h"

#include <algorithm>
#include <optional>

namespace velmora {

namespace {

// Changes only the ASCII letters A to Z, so the result does not depend on the locale and other
// bytes pass unchanged.
std::string lowered(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    // substr shortens its length to what is there, so a text shorter than the prefix simply
    // compares unequal.
    return text.substr(0, prefix.size()) == prefix;
}

// The best rank `query` (lower case, not empty) earns for the isotope, or none.
std::optional<int> rankOf(const Isotope& iso, const std::string& query)
{
    const std::string mass = std::to_string(iso.a);
    const std::string symbol = lowered(iso.symbol);
    const std::string element = lowered(iso.element);
    const std::string name = mass + symbol;
    if (query == name || query == symbol + mass || query == symbol + "-" + mass || query == element + "-" + mass ||
        query == element + mass || query == element + " " + mass)
        return 0;
    // The tests run from best to worst and the first hit wins: "c" gives carbon 1 here, although
    // it also begins "carbon" and would earn 2 below.
    if (query == symbol)
        return 1;
    if (startsWith(element, query))
        return 2;
    if (startsWith(mass, query))
        return 3;
    if (name.find(query) != std::string::npos || element.find(query) != std::string::npos)
        return 4;
    return std::nullopt;
}

}  // namespace

std::vector<const Isotope*> searchIsotopes(std::string_view typed)
{
    const std::string query = lowered(trimmed(typed));
    std::vector<std::pair<int, const Isotope*>> ranked;
    for (const Isotope& iso : isotopes()) {
        // With nothing typed all entries share rank 0, so the sort leaves them in table order.
        if (query.empty()) {
            ranked.emplace_back(0, &iso);
        } else if (const auto rank = rankOf(iso, query)) {
            ranked.emplace_back(*rank, &iso);
        }
    }
    // The table is already in order of Z, then A.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
    std::vector<const Isotope*> result;
    result.reserve(ranked.size());
    for (const auto& entry : ranked)
        result.push_back(entry.second);
    return result;
}

}  // namespace velmora
