#pragma once
// What the coupling constant dialog's OK makes of the typed text: trimmed, checked character by
// character, converted, and rounded to hundredths when its thousandths digit is not zero.

#include <string>
#include <string_view>

namespace velmora {

struct CouplingConstantInput {
    enum class Verdict { Accepted, InvalidCharacter, NotANumber, CannotRound };
    Verdict verdict = Verdict::Accepted;
    // The text the edit box shows afterwards: the trimmed text, or its rounded form when
    // accepted and rounded. When accepted, this is what goes into the table.
    std::string text;
    // The message box text when not accepted; empty when accepted.
    std::string message;
};

// `typed` is the edit box text as the user left it. Only digits and "." pass the character
// check, so signs, exponents, commas and inner blanks are refused.
CouplingConstantInput checkCouplingConstant(std::string_view typed);

}  // namespace velmora
