#pragma once
// Number texts as the program reads and writes them: "." is the decimal separator and there is
// no thousands separator, whatever the user's locale. Nothing here touches the C locale.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Removes leading and trailing characters of code 32 or below (blanks and control characters).
std::string_view trimmed(std::string_view text);

// Reads a real: optional blanks around, optional sign, digits with at most one ".", optional
// exponent ("1e5"). Non-finite texts ("nan", "inf") and anything else are refused.
std::optional<double> parseReal(std::string_view text);

// Reads an integer: optional blanks around, optional sign, decimal digits.
std::optional<std::int64_t> parseInteger(std::string_view text);

// Nearest integer, ties to even, evaluated on the extended-precision value; empty when the
// value does not fit a signed 64-bit integer (or is not finite).
std::optional<std::int64_t> roundHalfEven(long double value);

// round(value * 10^decimals) / 10^decimals through a 64-bit integer, ties to even; the value is
// returned unchanged when the scaled value does not fit (it then has no such digits anyway).
double roundToDecimals(long double value, int decimals);

// General format: at most 15 significant digits, no trailing zeros, whole numbers without a
// point ("2", "0.5", "-9"); exponent notation ("1E15", "1E-6") from 1e15 up and below 1e-5.
std::string formatGeneral(long double value);
// The number formatGeneral's text reads back as: the value as a box that shows it holds it.
double shownValue(long double value);

// Fixed-point text: sign when negative, integer digits (at least one), ".", exactly `decimals`
// digits rounded to nearest, left-padded with blanks to `width` and never cut.
std::string formatFixed(long double value, int width, int decimals);

}  // namespace velmora
