/*
 * Pins down how decode breaks one line of text into fields and how it behaves at its limit of 100
 * fields. Short lines sit in a table that one parameterised test walks through, checking the
 * reported count and the field list separately because DecodedLine carries both. Longer lines are
 * generated in the tests below the table.
 */
#include "observed/decode.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace velmora {
namespace {

struct SplitCase {
    const char* name;
    std::string line;
    std::vector<std::string> fields;
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// SplitCase; without it a failure would show the raw bytes of the struct.
void PrintTo(const SplitCase& c, std::ostream* os)
{
    *os << c.name;
}

class DecodeSplits : public ::testing::TestWithParam<SplitCase> {};

TEST_P(DecodeSplits, intoTheExpectedFields)
{
    const DecodedLine decoded = decode(GetParam().line);
    EXPECT_EQ(decoded.ncode, static_cast<int>(GetParam().fields.size()));
    EXPECT_EQ(decoded.strcode, GetParam().fields);
}

// Each name becomes a test name suffix, so it must be unique in the list and hold just letters,
// digits or underscores. In tabSpaceTab the first tab is dropped, the space and second tab lead
// the next field, and stripping that field leaves "15".
INSTANTIATE_TEST_SUITE_P(Lines, DecodeSplits,
                         ::testing::Values(SplitCase{"tab", "3350.2\t15", {"3350.2", "15"}},
                                           SplitCase{"commaThenSpace", "3350.2, 15", {"3350.2", "15"}},
                                           SplitCase{"threeSpaces", "3350.2   15", {"3350.2", "15"}},
                                           SplitCase{"bareComma", "3350.2,15", {"3350.2", "15"}},
                                           // Only a run's first character is dropped; the rest leads the next field.
                                           SplitCase{"spaceThenComma", "3350.2 ,15", {"3350.2", ",15"}},
                                           SplitCase{"twoCommas", "3350.2,,15", {"3350.2", ",15"}},
                                           SplitCase{"tabSpaceTab", "3350.2\t \t15", {"3350.2", "15"}},
                                           SplitCase{"oneNumber", "3350.2", {"3350.2"}},
                                           SplitCase{"emptyLine", "", {""}}, SplitCase{"blanksOnly", " \t \r", {""}},
                                           SplitCase{"threeNumbers", "1 2 3", {"1", "2", "3"}},
                                           SplitCase{"strippedFirst", "  \t3350.2\t15 \r", {"3350.2", "15"}},
                                           // The first and last characters of the stripped line never start a run.
                                           SplitCase{"outerCommas", ",3350.2 15,", {",3350.2", "15,"}},
                                           SplitCase{"commasOnly", ",,,,", {",,,,"}},
                                           // A control character is not a separator but is stripped from its field.
                                           SplitCase{"controlBetweenRuns", "1 \x01 2", {"1", "", "2"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Field i holds the text of i, so a test can tell from a field's content where it stood in the
// line.
std::string numbersSeparatedBySpaces(int count)
{
    std::string line;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            line += ' ';
        line += std::to_string(i);
    }
    return line;
}

TEST(Decode, holdsExactlyOneHundredFields)
{
    const DecodedLine decoded = decode(numbersSeparatedBySpaces(100));
    ASSERT_EQ(decoded.ncode, 100);
    EXPECT_EQ(decoded.strcode.front(), "0");
    EXPECT_EQ(decoded.strcode.back(), "99");
}

TEST(Decode, keepsTheRestOfALongerLineInTheLastField)
{
    const std::string line = numbersSeparatedBySpaces(150);
    const DecodedLine decoded = decode(line);
    ASSERT_EQ(decoded.ncode, 100);
    ASSERT_EQ(decoded.strcode.size(), 100u);
    EXPECT_EQ(decoded.strcode[98], "98");
    // Adding 1 skips the leading space of the match, so the expected field is "99 100 101" and so
    // on up to "149".
    EXPECT_EQ(decoded.strcode[99], line.substr(line.find(" 99 ") + 1));
}

TEST(Decode, neverReportsTwoFieldsForAHugeLine)
{
    // 100000 times "1," and a final "1" make 100001 numbers, and the count still stops at 100.
    std::string line;
    for (int i = 0; i < 100000; ++i)
        line += "1,";
    line += "1";
    EXPECT_EQ(decode(line).ncode, 100);
}

}  // namespace
}  // namespace velmora
