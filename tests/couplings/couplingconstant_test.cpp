/*
 * Tests the check behind the coupling constant edit box as a plain function, without any window.
 * Each row gives a typed text, the expected verdict and the expected text, with one group for
 * accepted input and one for refused input. A separate test fixes the wording of the messages, as
 * the rows compare only whether a message is present.
 */
#include "couplings/couplingconstant.h"

#include <gtest/gtest.h>

using velmora::checkCouplingConstant;
using Verdict = velmora::CouplingConstantInput::Verdict;

namespace {

struct Case {
    const char* typed;
    Verdict verdict;
    const char* text;  // what the edit box shows afterwards (and the table gets when accepted)
};

// Test names show the typed text, control characters escaped.
std::ostream& operator<<(std::ostream& out, const Case& c)
{
    // The quotes keep an empty text and one made of blanks apart in the output. The loop below
    // stops at the terminating zero, so typed must not be null.
    out << '"';
    for (const char* p = c.typed; *p; ++p) {
        switch (*p) {
        case '\t':
            out << "\\t";
            break;
        case '\r':
            out << "\\r";
            break;
        case '\n':
            out << "\\n";
            break;
        default:
            out << *p;
        }
    }
    return out << '"';
}

class CouplingConstantTest : public testing::TestWithParam<Case> {};

}  // namespace

TEST_P(CouplingConstantTest, trimsChecksAndRoundsToHundredths)
{
    const Case& c = GetParam();
    const auto input = checkCouplingConstant(c.typed);
    EXPECT_EQ(input.verdict, c.verdict);
    EXPECT_EQ(input.text, c.text);
    // Ties the message to the verdict in both directions: accepted input carries none, and each
    // kind of refusal must bring one.
    EXPECT_EQ(input.message.empty(), c.verdict == Verdict::Accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Accepted, CouplingConstantTest,
    testing::Values(Case{" 12.5 ", Verdict::Accepted, "12.5"}, Case{"\t15.3\r\n", Verdict::Accepted, "15.3"},
                    Case{"3.456", Verdict::Accepted, "3.46"}, Case{"1.234", Verdict::Accepted, "1.23"},
                    Case{"12.001", Verdict::Accepted, "12"},
                    Case{"10.125", Verdict::Accepted, "10.12"},  // hundredths tie goes to the even neighbour
                    Case{"10.375", Verdict::Accepted, "10.38"}, Case{"2.5", Verdict::Accepted, "2.5"},
                    Case{"7", Verdict::Accepted, "7"},
                    Case{"1.2301", Verdict::Accepted, "1.2301"},  // thousandths digit 0: kept as typed
                    Case{"007.5", Verdict::Accepted, "007.5"}, Case{"0.004", Verdict::Accepted, "0"},
                    Case{"3.", Verdict::Accepted, "3."}, Case{"123456.7891", Verdict::Accepted, "123456.79"},
                    Case{"1234567890123.456", Verdict::Accepted, "1234567890123.46"},
                    Case{"9000000000000", Verdict::Accepted, "9000000000000"}));

// Blanks are removed at the ends only, so " 1 5 " keeps its inner one and is refused for it.
// "9300000000000000" has no decimals to round, yet it is refused for its size.
INSTANTIATE_TEST_SUITE_P(
    Refused, CouplingConstantTest,
    testing::Values(Case{"-5", Verdict::InvalidCharacter, "-5"}, Case{"+5", Verdict::InvalidCharacter, "+5"},
                    Case{"1,5", Verdict::InvalidCharacter, "1,5"}, Case{"1e5", Verdict::InvalidCharacter, "1e5"},
                    Case{" 1 5 ", Verdict::InvalidCharacter, "1 5"}, Case{"", Verdict::NotANumber, ""},
                    Case{"   ", Verdict::NotANumber, ""}, Case{"1.2.3", Verdict::NotANumber, "1.2.3"},
                    Case{".", Verdict::NotANumber, "."},
                    Case{"9300000000000000", Verdict::CannotRound, "9300000000000000"},
                    Case{"99999999999999999999999", Verdict::CannotRound, "99999999999999999999999"}));

TEST(CouplingConstant, messagesNameTheProblem)
{
    EXPECT_EQ(checkCouplingConstant("-5").message, "Input Error!!! Please check!!!");
    // The quoted text is the trimmed one, without the blanks that were typed around it.
    EXPECT_EQ(checkCouplingConstant(" 1.2.3 ").message, "'1.2.3' is not a valid number.");
    EXPECT_EQ(checkCouplingConstant("").message, "'' is not a valid number.");
    EXPECT_EQ(checkCouplingConstant("9300000000000000").message,
              "'9300000000000000' is too large to be rounded to hundredths.");
}
