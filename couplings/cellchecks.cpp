#include "couplings/cellchecks.h"

#include "couplings/couplingconstant.h"
#include "couplings/couplingediting.h"
#include "engine/numtext.h"

#include <cmath>

namespace velmora {

namespace {

constexpr const char* kAbundanceRange = "Abundance (%) must be from 0.01 to 100!!";

CellInput refused(std::string text, std::string message)
{
    return {false, std::move(text), std::move(message)};
}

// The coupling constant dialog's character check and conversion come first, so that the
// dialogs refuse signs, exponents and commas alike and word the same failures the same way.
CellInput checkWholeNumber(std::string_view typed, int lowest, int highest, const std::string& what)
{
    const CouplingConstantInput input = checkCouplingConstant(typed);
    const std::string text(trimmed(typed));
    using Verdict = CouplingConstantInput::Verdict;
    if (input.verdict == Verdict::InvalidCharacter || input.verdict == Verdict::NotANumber)
        return refused(text, input.message);
    const double value = *parseReal(text);
    if (value != std::floor(value) || value < lowest || value > highest)
        return refused(text, what + " must be a whole number from " + decimalText(lowest) + " to " +
                                 decimalText(highest) + "!!");
    return {true, decimalText(static_cast<long long>(value)), {}};
}

}  // namespace

CellInput checkSpin2(std::string_view typed)
{
    return checkWholeNumber(typed, 1, 20, "Nuclear Spin x 2");
}

CellInput checkOtherCount(std::string_view typed)
{
    return checkWholeNumber(typed, 31, 100, "No. of Coupled Nuclei");
}

CellInput checkAbundance(std::string_view typed)
{
    const CouplingConstantInput input = checkCouplingConstant(typed);
    const std::string text(trimmed(typed));
    using Verdict = CouplingConstantInput::Verdict;
    if (input.verdict == Verdict::InvalidCharacter || input.verdict == Verdict::NotANumber)
        return refused(text, input.message);
    if (input.verdict == Verdict::CannotRound)
        return refused(text, kAbundanceRange);
    // The range applies to what would be written: 0.004 rounds to 0 and is refused.
    const double value = *parseReal(input.text);
    if (!(value > 0 && value <= 100))
        return refused(text, kAbundanceRange);
    return {true, input.text, {}};
}

}  // namespace velmora
