/*
 * Works out the text a box shows after one step up or down. A step kind selects a row of a fixed
 * table, the row decides whether the text is parsed as a real or an integer, and the stepped value
 * is formatted back to text. A downward step that would reach zero or less yields the row's
 * substitute text and a message instead.
 */
#include "stepping.h"

#include "numtext.h"

#include <charconv>
#include <cstdint>
#include <limits>

namespace velmora {

namespace {

struct Rule {
    bool real;              // sigma_disp is read as a real, the others as integers
    double realStep;        // real boxes
    std::int64_t intStep;   // integer boxes
    const char* substitute; // written instead of a refused down step
    const char* message;
};

// The enumerator's value is the row index and is not range checked, so the rows must stay in the
// order of Stepper, with one for each value.
const Rule& ruleOf(Stepper s)
{
    static const Rule rules[] = {
        {true, 10.0, 0, "5", "Sigma=5 has been adopted to avoid an error!"},
        {true, 1.0, 0, "0.5", "Sigma=0.5 has been adopted to avoid an error!"},
        {true, 0.1, 0, "0.1", "Permission denied to avoid an error!"},
        {false, 0, 100, "50", "Sigma2=50 has been adopted to avoid an error!"},
        {false, 0, 10, "5", "Sigma2=5 has been adopted to avoid an error!"},
        {false, 0, 1, "1", "Permission denied to avoid an error!"},
        {false, 0, 1000, "500", "Y_factor=500 has been adopted to avoid an error!"},
        {false, 0, 100, "50", "Y_factor=50 has been adopted to avoid an error!"},
        {false, 0, 10, "5", "Y_factor=5 has been adopted to avoid an error!"},
    };
    return rules[static_cast<int>(s)];
}

std::string integerText(std::int64_t v)
{
    // The longest value, -9223372036854775808, takes 20 characters. to_chars writes no terminating
    // zero, hence the string is built from the end pointer.
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    return std::string(buf, end);
}

StepOutcome refused(const Rule& rule)
{
    return {rule.substitute, std::string(rule.message)};
}

} // namespace

std::optional<StepOutcome> stepBox(const std::string& text, Stepper stepper, StepDirection direction)
{
    const Rule& rule = ruleOf(stepper);
    const bool down = direction == StepDirection::Down;
    if (rule.real) {
        const auto value = parseReal(text);
        if (!value) return std::nullopt;
        // The step is the same double that the text "0.1" reads as, so 0.1 - 0.1 is exactly 0
        // and 0.3 - 0.1 is 0.2 to far more than the 15 digits written.
        const long double v = *value;
        const long double result = down ? v - rule.realStep : v + rule.realStep;
        // Only down steps are refused: with step 10, "12" gives 2, while "10" gives 0 and so "5"
        // with the message.
        if (down && result <= 0) return refused(rule);
        return StepOutcome{formatGeneral(static_cast<double>(result)), std::nullopt};
    }
    const auto value = parseInteger(text);
    if (!value) return std::nullopt;
    constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t bottom = std::numeric_limits<std::int64_t>::min();
    // Tested before the arithmetic because signed overflow is undefined; a value too near either
    // end gives no outcome, like unreadable text.
    if (down ? *value < bottom + rule.intStep : *value > top - rule.intStep) return std::nullopt;
    const std::int64_t result = down ? *value - rule.intStep : *value + rule.intStep;
    if (down && result <= 0) return refused(rule);
    return StepOutcome{integerText(result), std::nullopt};
}

// The cast makes this a real division: 1 and 2 give 0.5, not 0.
std::string ratioText(int value, int divisor)
{
    return formatGeneral(static_cast<long double>(value) / divisor);
}

} // namespace velmora
