/*
 * Checks a typed coupling constant in stages, each with its own verdict and message: characters,
 * conversion, then rounding. The first failure returns at once with the trimmed text.
 */
#include "couplings/couplingconstant.h"

#include "engine/numtext.h"

#include <algorithm>

namespace velmora {

namespace {

bool isAllowed(char c)
{
    return (c >= '0' && c <= '9') || c == '.';
}

}  // namespace

CouplingConstantInput checkCouplingConstant(std::string_view typed)
{
    using Verdict = CouplingConstantInput::Verdict;
    CouplingConstantInput result;
    result.text = std::string(trimmed(typed));

    // all_of is true for an empty text, so blank input passes here, as does "1.2.3"; both are left
    // to parseReal.
    if (!std::all_of(result.text.begin(), result.text.end(), isAllowed)) {
        result.verdict = Verdict::InvalidCharacter;
        result.message = "Input Error!!! Please check!!!";
        return result;
    }

    const auto value = parseReal(result.text);
    if (!value) {
        result.verdict = Verdict::NotANumber;
        result.message = "'" + result.text + "' is not a valid number.";
        return result;
    }

    // Thousandths decide: a non-zero digit there means more precision than the table keeps.
    const auto thousandths = roundHalfEven(static_cast<long double>(*value) * 1000);
    if (!thousandths) {
        result.verdict = Verdict::CannotRound;
        result.message = "'" + result.text + "' is too large to be rounded to hundredths.";
        return result;
    }
    // 2.346 gives 2346 thousandths, whose last digit 6 leads to 235 hundredths and "2.35"; 1.50
    // gives 1500 and stays as typed. The second rounding needs no test, since hundredths are
    // smaller than the thousandths that already fitted.
    if (*thousandths % 10 > 0) {
        const auto hundredths = roundHalfEven(static_cast<long double>(*value) * 100);
        result.text = formatGeneral(static_cast<long double>(*hundredths) / 100);
    }
    return result;
}

}  // namespace velmora
