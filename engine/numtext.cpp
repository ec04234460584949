#include "numtext.h"
namespace velmora {
std::string_view trimmed(std::string_view t) {
    while (!t.empty() && static_cast<unsigned char>(t.front()) <= 32) t.remove_prefix(1);
    while (!t.empty() && static_cast<unsigned char>(t.back()) <= 32) t.remove_suffix(1);
    return t;
}
std::optional<double> parseReal(std::string_view) { return std::nullopt; }
std::optional<std::int64_t> parseInteger(std::string_view) { return std::nullopt; }
std::optional<std::int64_t> roundHalfEven(long double) { return std::nullopt; }
double roundToDecimals(long double v, int) { return static_cast<double>(v); }
std::string formatGeneral(long double) { return {}; }
std::string formatFixed(long double, int, int) { return {}; }
}
