// The message boxes of one Calculate: one per distinct text, counted when repeated.
#include "document/calcmessages.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

using velmora::calculateMessages;
using velmora::CalcResult;
using velmora::kPeakNotFoundMessage;

namespace {

// Held as a std::string so that the expected texts can append a count with +.
const std::string kPeak = kPeakNotFoundMessage;

struct MessageCase {
    const char* name;
    std::vector<std::string> messages;
    // The full number of peak failures, which may exceed the peak texts in messages.
    std::int64_t peakNotFound;
    std::vector<std::string> shown;
};

class CalculateMessagesTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(CalculateMessagesTest, showsEachDistinctTextOnceWithItsCount)
{
    const MessageCase& c = GetParam();
    CalcResult outcome;
    outcome.messages = c.messages;
    outcome.peakNotFound = c.peakNotFound;
    EXPECT_EQ(calculateMessages(outcome), c.shown);
}

// Texts come out in order of first appearance: x, peak, x, peak, peak gives x (2 times) before the
// peak text (3 times). The peak text takes its number from peakNotFound, so 10000 kept texts with
// a count of 499473 show 499473. The y texts are counted in the list, so two of them show 2
// although the peak count is 7.
INSTANTIATE_TEST_SUITE_P(
    Cases, CalculateMessagesTest,
    ::testing::Values(MessageCase{"none", {}, 0, {}},
                      // A single failure keeps the classic box to the byte.
                      MessageCase{"one peak failure as it is", {kPeak}, 1, {kPeak}},
                      MessageCase{"distinct texts keep their order", {"b", "a", "c"}, 0, {"b", "a", "c"}},
                      MessageCase{"repeats are counted in place",
                                  {"x", kPeak, "x", kPeak, kPeak},
                                  3,
                                  {"x (2 times)", kPeak + " (3 times)"}},
                      // Only the first failures are kept as texts; the count covers the rest.
                      MessageCase{"counted beyond the kept texts",
                                  std::vector<std::string>(10000, kPeak),
                                  499473,
                                  {kPeak + " (499473 times)"}},
                      MessageCase{"other repeats are not the peak count", {"y", "y"}, 7, {"y (2 times)"}}),
    [](const ::testing::TestParamInfo<MessageCase>& info) {
        // GoogleTest allows only letters, digits and underscores in a test name, so the spaces of
        // the readable names become underscores. The cast keeps isalnum() defined for negative
        // char values.
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

}  // namespace
