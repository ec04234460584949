/*
 * Folds repeated messages into one line with a count. A vector keeps the order of first
 * occurrence, while a map finds a text's place in it.
 */
#include "document/calcmessages.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <unordered_map>
#include <utility>

namespace velmora {

namespace {

std::string countText(std::int64_t n)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    return std::string(digits, end);
}

}  // namespace

std::vector<std::string> calculateMessages(const CalcResult& outcome)
{
    std::vector<std::pair<std::string, std::int64_t>> distinct;
    std::unordered_map<std::string, std::size_t> position;
    for (const std::string& message : outcome.messages) {
        // The size before the insertion is the index the new entry will get, so the map and the
        // vector must grow together.
        const auto [it, added] = position.try_emplace(message, distinct.size());
        if (added)
            distinct.emplace_back(message, 0);
        ++distinct[it->second].second;
    }
    if (const auto peak = position.find(kPeakNotFoundMessage); peak != position.end()) {
        std::int64_t& count = distinct[peak->second].second;
        // Three stored messages with peakNotFound at 500 show "(500 times)"; the larger count
        // wins.
        count = std::max(count, outcome.peakNotFound);
    }

    std::vector<std::string> shown;
    shown.reserve(distinct.size());
    for (auto& [message, count] : distinct) {
        if (count == 1)
            shown.push_back(std::move(message));
        else
            shown.push_back(message + " (" + countText(count) + " times)");
    }
    return shown;
}

}  // namespace velmora
