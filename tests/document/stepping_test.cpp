/*
 * Checks the up and down steppers of the number boxes as plain text functions: stepBox takes the
 * text in a box and returns the new text, with a message when a full step down was not possible.
 * The tables fix single steps, and the two walking tests feed each result back in as the next
 * input, so that errors in the decimal text would build up. A text the stepper cannot use gives no
 * outcome at all.
 */
#include "document/stepping.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using velmora::ratioText;
using velmora::StepDirection;
using velmora::Stepper;
using velmora::stepBox;

namespace {

constexpr auto Up = StepDirection::Up;
constexpr auto Down = StepDirection::Down;

struct StepCase {
    Stepper stepper;
    StepDirection direction;
    std::string before, after, message;  // message empty: none
};

void PrintTo(const StepCase& c, std::ostream* os)
{
    *os << "stepper " << static_cast<int>(c.stepper) << (c.direction == Up ? " up" : " down") << " from \"" << c.before
        << "\"";
}

class StepTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(StepTest, writesTheStepOrTheSubstitute)
{
    const StepCase& c = GetParam();
    const auto outcome = stepBox(c.before, c.stepper, c.direction);
    // This has to come first, as the two checks below dereference the outcome.
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->text, c.after);
    EXPECT_EQ(outcome->message.value_or(""), c.message);
}

// Sigma_100, Sigma_10 and Sigma_1 step by 10, 1 and 0.1. Where a step down would reach zero or
// less, the two larger ones write half the step instead: 0.7 - 1 becomes 0.5, and 1.0 - 10 becomes
// 5, which even raises the value. Sigma_1 leaves 0.1 as it is, with another message.
INSTANTIATE_TEST_SUITE_P(
    Sigma, StepTest,
    ::testing::Values(
        StepCase{Stepper::Sigma_100, Up, "1.0", "11", ""}, StepCase{Stepper::Sigma_10, Up, "1.0", "2", ""},
        StepCase{Stepper::Sigma_1, Up, "1.0", "1.1", ""}, StepCase{Stepper::Sigma_1, Up, "0.2", "0.3", ""},
        StepCase{Stepper::Sigma_1, Down, "0.3", "0.2", ""}, StepCase{Stepper::Sigma_1, Down, "0.5", "0.4", ""},
        StepCase{Stepper::Sigma_1, Down, "1.1", "1", ""}, StepCase{Stepper::Sigma_10, Down, "1.1", "0.1", ""},
        StepCase{Stepper::Sigma_100, Down, "10.3", "0.3", ""},
        StepCase{Stepper::Sigma_1, Down, "0.1", "0.1", "Permission denied to avoid an error!"},
        StepCase{Stepper::Sigma_10, Down, "1.0", "0.5", "Sigma=0.5 has been adopted to avoid an error!"},
        StepCase{Stepper::Sigma_10, Down, "0.7", "0.5", "Sigma=0.5 has been adopted to avoid an error!"},
        StepCase{Stepper::Sigma_100, Down, "10", "5", "Sigma=5 has been adopted to avoid an error!"},
        StepCase{Stepper::Sigma_100, Down, "1.0", "5", "Sigma=5 has been adopted to avoid an error!"}));

// The steps are 100, 10 and 1. 100 - 100 is zero, so 50 is adopted, while 50 - 10 = 40 passes
// without a message.
INSTANTIATE_TEST_SUITE_P(
    Sigma2, StepTest,
    ::testing::Values(StepCase{Stepper::Sigma2_100, Up, "100", "200", ""},
                      StepCase{Stepper::Sigma2_10, Up, "100", "110", ""},
                      StepCase{Stepper::sigma2_1, Up, "100", "101", ""},
                      StepCase{Stepper::Sigma2_100, Down, "100", "50", "Sigma2=50 has been adopted to avoid an error!"},
                      StepCase{Stepper::Sigma2_10, Down, "50", "40", ""},
                      StepCase{Stepper::Sigma2_10, Down, "10", "5", "Sigma2=5 has been adopted to avoid an error!"},
                      StepCase{Stepper::sigma2_1, Down, "2", "1", ""},
                      StepCase{Stepper::sigma2_1, Down, "1", "1", "Permission denied to avoid an error!"}));

// The smallest step is 10 and has a substitute as well: 10 - 10 gives 5. A large step is taken in
// full when something is left over, as in 1100 - 1000 = 100.
INSTANTIATE_TEST_SUITE_P(
    YFactor, StepTest,
    ::testing::Values(
        StepCase{Stepper::Y_factor_1000, Up, "100", "1100", ""}, StepCase{Stepper::Y_factor_100, Up, "100", "200", ""},
        StepCase{Stepper::Y_factor_10, Up, "100", "110", ""},
        StepCase{Stepper::Y_factor_1000, Down, "100", "500", "Y_factor=500 has been adopted to avoid an error!"},
        StepCase{Stepper::Y_factor_1000, Down, "1000", "500", "Y_factor=500 has been adopted to avoid an error!"},
        StepCase{Stepper::Y_factor_1000, Down, "1100", "100", ""},
        StepCase{Stepper::Y_factor_100, Down, "100", "50", "Y_factor=50 has been adopted to avoid an error!"},
        StepCase{Stepper::Y_factor_10, Down, "20", "10", ""},
        StepCase{Stepper::Y_factor_10, Down, "10", "5", "Y_factor=5 has been adopted to avoid an error!"}));

// Tenths as text, the way the box must show them: 3 -> "0.3", 10 -> "1", 12 -> "1.2".
std::string tenths(int t)
{
    // Integer arithmetic throughout, so the expected text carries no rounding of its own: 94 gives
    // 9 and 4, hence "9.4".
    const std::string whole = std::to_string(t / 10);
    return t % 10 == 0 ? whole : whole + "." + std::to_string(t % 10);
}

TEST(SigmaStepping, tenthsStayCleanAllTheWayUpAndDown)
{
    // Repeated binary addition drifts, 0.1 + 0.2 already being 0.30000000000000004, so the text
    // must be brought back to a clean decimal at each step.
    std::string box = "0.1";
    for (int t = 2; t <= 300; ++t) {
        box = stepBox(box, Stepper::Sigma_1, Up)->text;
        ASSERT_EQ(box, tenths(t));
    }
    for (int t = 299; t >= 1; --t) {
        const auto outcome = stepBox(box, Stepper::Sigma_1, Down);
        ASSERT_FALSE(outcome->message) << box;
        box = outcome->text;
        ASSERT_EQ(box, tenths(t));
    }
    EXPECT_TRUE(stepBox(box, Stepper::Sigma_1, Down)->message);
}

TEST(SigmaStepping, mixedStepsKeepTheDecimalValue)
{
    // 0.5 + 10 - 0.1 - 1 - 0.1 + 0.1 - 1 - 0.1, checked against tenths after every press.
    struct Press {
        Stepper s;
        StepDirection d;
        int delta;
    };
    // The texts run 10.5, 10.4, 9.4, 9.3, 9.4, 8.4 and 8.3; delta is the same step in tenths.
    const Press presses[] = {{Stepper::Sigma_100, Up, 100},  {Stepper::Sigma_1, Down, -1},
                             {Stepper::Sigma_10, Down, -10}, {Stepper::Sigma_1, Down, -1},
                             {Stepper::Sigma_1, Up, 1},      {Stepper::Sigma_10, Down, -10},
                             {Stepper::Sigma_1, Down, -1}};
    std::string box = "0.5";
    int t = 5;
    for (const Press& p : presses) {
        box = stepBox(box, p.s, p.d)->text;
        t += p.delta;
        ASSERT_EQ(box, tenths(t));
    }
}

TEST(Stepping, textOfTheWrongKindLeavesTheBoxAlone)
{
    EXPECT_FALSE(stepBox("abc", Stepper::Sigma_1, Up));
    // Sigma2 takes whole numbers, so a decimal is refused that a sigma stepper would accept.
    EXPECT_FALSE(stepBox("1.5", Stepper::Sigma2_10, Up));
    // The text itself fits a signed 64-bit integer, but the sum with 1000 does not; the step must
    // be refused rather than wrap.
    EXPECT_FALSE(stepBox("9223372036854775800", Stepper::Y_factor_1000, Up));
}

struct RatioCase {
    int value, divisor;
    std::string text;
};

void PrintTo(const RatioCase& c, std::ostream* os)
{
    *os << c.value << "/" << c.divisor;
}

class RatioTest : public ::testing::TestWithParam<RatioCase> {};

TEST_P(RatioTest, writesTheRatioInGeneralFormat)
{
    // General format drops trailing zeros and a bare decimal point: 100 / 10 is "10" and 21 / 200
    // is "0.105".
    EXPECT_EQ(ratioText(GetParam().value, GetParam().divisor), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Cases, RatioTest,
                         ::testing::Values(RatioCase{15, 10, "1.5"}, RatioCase{16, 10, "1.6"}, RatioCase{100, 10, "10"},
                                           RatioCase{10, 10, "1"}, RatioCase{20, 200, "0.1"},
                                           RatioCase{21, 200, "0.105"}, RatioCase{0, 200, "0"},
                                           RatioCase{199, 200, "0.995"}, RatioCase{-1, 200, "-0.005"}));

}  // namespace
