/*
 * Checks how text is quoted for messages, first by calling the quoting function over a table of
 * inputs, then through the message a calculation gives for a cell that is not a number. The table
 * fixes a limit of 60 bytes, the dots placed inside the closing quote and the question mark shown
 * for a control byte.
 */
#include "engine/quotedtext.h"

#include "engine/calculation.h"
#include "tests/support/tables.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using namespace velmora;
using velmora::testing::makeTable;
using velmora::testing::proton;

struct QuoteCase {
    const char* name;
    std::string text;
    std::string quoted;
    // googletest finds this by argument-dependent lookup when it prints a parameter; the name
    // alone keeps ten megabytes of digits out of the output.
    friend void PrintTo(const QuoteCase& c, std::ostream* os) { *os << c.name; }
};
class QuotedText : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(QuotedText, isShortAndPrintable)
{
    EXPECT_EQ(quotedText(GetParam().text), GetParam().quoted);
}

// With 59 letters before a two-byte character the limit falls inside it, so 59 bytes remain; with
// 58 it ends exactly at byte 60 and nothing is cut.
INSTANTIATE_TEST_SUITE_P(
    Engine, QuotedText,
    ::testing::Values(QuoteCase{"ordinaryTextUnchanged", "10,5", "'10,5'"}, QuoteCase{"emptyText", "", "''"},
                      QuoteCase{"sixtyCharactersWhole", std::string(60, 'a'), "'" + std::string(60, 'a') + "'"},
                      QuoteCase{"longerTextCut", std::string(61, 'a'), "'" + std::string(60, 'a') + "...'"},
                      QuoteCase{"tenMegabytesCut", std::string(10'000'000, '9'), "'" + std::string(60, '9') + "...'"},
                      QuoteCase{"controlCharactersShownAsQuestionMarks", "1\t2\x1b[31m\x7f\r\n",
                                "'1?2?[31m" + std::string(3, '?') + "'"},
                      QuoteCase{"nulByteShown", std::string("a\0b", 3), "'a?b'"},
                      // "é" is two bytes: the cut moves back before it rather than split it.
                      QuoteCase{"cutNeverSplitsACharacter", std::string(59, 'a') + "\xc3\xa9" + "zz",
                                "'" + std::string(59, 'a') + "...'"},
                      QuoteCase{"wholeCharactersKept", std::string(58, 'a') + "\xc3\xa9",
                                "'" + std::string(58, 'a') + "\xc3\xa9'"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NumberMessage, quotesAHugeCellShortened)
{
    // The 'x' that spoils the number lies far behind the cut, so the message shows digits only.
    CouplingTable table = makeTable({proton(std::string(10'000'000, '1') + "x")});
    Calculator calc;
    const CalcOutcome out = calc.calculate(table, {});
    ASSERT_EQ(out.stop, CalcStop::InvalidNumber);
    ASSERT_EQ(out.messages.size(), 1u);
    EXPECT_EQ(out.messages[0],
              "'" + std::string(60, '1') + "...' is not a valid number (row 1, column \"Coupling Const (G)\").");
}

TEST(NumberMessage, ordinaryTextReadsAsBefore)
{
    // The second character is the letter O, not a zero.
    CouplingTable table = makeTable({proton("1O")});
    Calculator calc;
    const CalcOutcome out = calc.calculate(table, {});
    ASSERT_EQ(out.messages.size(), 1u);
    EXPECT_EQ(out.messages[0], "'1O' is not a valid number (row 1, column \"Coupling Const (G)\").");
}

}  // namespace
