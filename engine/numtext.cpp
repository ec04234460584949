#include "engine/numtext.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace velmora {

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32)
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32)
        text.remove_suffix(1);
    return text;
}

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Plain decimal with optional sign and exponent; from_chars alone would also take "inf",
// "nan" and hexadecimal forms, which a user never means.
bool isDecimalForm(std::string_view t)
{
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < t.size() && isDigit(t[i])) {
        ++i;
        ++digits;
    }
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && isDigit(t[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            ++i;
        std::size_t expDigits = 0;
        while (i < t.size() && isDigit(t[i])) {
            ++i;
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    return i == t.size();
}

}  // namespace

std::optional<double> parseReal(std::string_view text)
{
    std::string_view t = trimmed(text);
    if (!isDecimalForm(t))
        return std::nullopt;
    if (t.front() == '+')
        t.remove_prefix(1);
    double value = 0;
    auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (ec != std::errc() || ptr != t.data() + t.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> parseInteger(std::string_view text)
{
    std::string_view t = trimmed(text);
    if (!t.empty() && t.front() == '+' && (t.size() < 2 || t[1] != '-'))
        t.remove_prefix(1);
    if (t.empty())
        return std::nullopt;
    std::int64_t value = 0;
    auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (ec != std::errc() || ptr != t.data() + t.size())
        return std::nullopt;
    return value;
}

namespace {

// The nearest integer to `value`, ties to even, as an extended value; empty when it does not
// fit a signed 64-bit integer. Kept in floating point: converting to an integer and back costs
// more than the rounding itself on this FPU.
std::optional<long double> roundedIntegral(long double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // Adding and subtracting 1.5 * 2^63 leaves the nearest integer, ties to even, in the
    // default rounding mode: far cheaper than nearbyint, which saves the FPU environment.
    constexpr long double shift = 0x1.8p63L;
    const long double r = std::fabs(value) < 0x1p62L ? (value + shift) - shift : std::nearbyint(value);
    constexpr long double lo = -9223372036854775808.0L;  // -2^63, exact
    if (r < lo || r >= -lo)
        return std::nullopt;
    return r;
}

}  // namespace

std::optional<std::int64_t> roundHalfEven(long double value)
{
    const auto r = roundedIntegral(value);
    if (!r)
        return std::nullopt;
    return static_cast<std::int64_t>(*r);
}

double roundToDecimals(long double value, int decimals)
{
    static constexpr long double powers[] = {1e0L, 1e1L, 1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,
                                             1e8L, 1e9L, 1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L};
    long double scale = 1;
    if (decimals >= 0 && decimals < 16)
        scale = powers[decimals];
    else
        for (int i = 0; i < decimals; ++i)
            scale *= 10;
    const auto r = roundedIntegral(value * scale);
    if (!r)
        return static_cast<double>(value);
    return static_cast<double>(*r / scale);
}

std::string formatGeneral(long double value)
{
    // The shown value is the double the program stores.
    const double v = static_cast<double>(value);
    if (std::isnan(v))
        return "NAN";
    if (std::isinf(v))
        return v < 0 ? "-INF" : "INF";
    if (v == 0)
        return "0";

    // 15 significant digits, correctly rounded, as d.dddddddddddddde±x
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    const bool negative = sci.front() == '-';
    if (negative)
        sci.remove_prefix(1);
    const auto ePos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, ePos))
        if (c != '.')
            digits += c;
    int exponent = 0;
    std::from_chars(sci.data() + ePos + 1 + (sci[ePos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string out = negative ? "-" : "";
    if (exponent >= 15 || exponent < -5) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'E';
        out += std::to_string(exponent);
        return out;
    }
    if (exponent < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
        return out;
    }
    const auto intDigits = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= intDigits) {
        out += digits;
        out.append(intDigits - digits.size(), '0');
    } else {
        out += digits.substr(0, intDigits);
        out += '.';
        out += digits.substr(intDigits);
    }
    return out;
}

double shownValue(long double value)
{
    return parseReal(formatGeneral(value)).value_or(static_cast<double>(value));
}

std::string formatFixed(long double value, int width, int decimals)
{
    std::string out;
    if (value == 0)
        value = 0;  // negative zero is not negative: no sign
    if (!std::isfinite(value)) {
        out = std::isnan(value) ? "NAN" : (value < 0 ? "-INF" : "INF");
    } else {
        char buf[128];
        auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
        if (res.ec == std::errc()) {
            out.assign(buf, res.ptr);
        } else {
            // Magnitudes beyond the buffer; not reachable for spectra, but never fail.
            std::string big(4096, '\0');
            res = std::to_chars(big.data(), big.data() + big.size(), value, std::chars_format::fixed, decimals);
            out.assign(big.data(), res.ptr);
        }
    }
    if (static_cast<int>(out.size()) < width)
        out.insert(0, static_cast<std::size_t>(width) - out.size(), ' ');
    return out;
}

}  // namespace velmora
