/*
 * Computes the new text of a line-shape box after one press of an arrow. stepBox looks up the
 * button's Rule, reads the text as a whole count of tenths or units, steps it behind an overflow
 * check, and formats the result or hands back the rule's substitute and message. Nothing is kept
 * between calls.
 */
#include "document/stepping.h"

#include "engine/numtext.h"

#include <charconv>
#include <cstdint>
#include <limits>

namespace velmora {

namespace {

struct Rule {
    bool real;               // sigma_disp is read as a real, the others as integers
    std::int64_t step;       // in tenths for the real box, in units for the others
    const char* substitute;  // written instead of a refused down step
    const char* message;
};

const Rule& ruleOf(Stepper s)
{
    // Rows are picked by the enumerator's value, so they must stay in the order of Stepper.
    static const Rule rules[] = {
        {true, 100, "5", "Sigma=5 has been adopted to avoid an error!"},
        {true, 10, "0.5", "Sigma=0.5 has been adopted to avoid an error!"},
        {true, 1, "0.1", "Permission denied to avoid an error!"},
        {false, 100, "50", "Sigma2=50 has been adopted to avoid an error!"},
        {false, 10, "5", "Sigma2=5 has been adopted to avoid an error!"},
        {false, 1, "1", "Permission denied to avoid an error!"},
        {false, 1000, "500", "Y_factor=500 has been adopted to avoid an error!"},
        {false, 100, "50", "Y_factor=50 has been adopted to avoid an error!"},
        {false, 10, "5", "Y_factor=5 has been adopted to avoid an error!"},
    };
    return rules[static_cast<int>(s)];
}

std::string integerText(std::int64_t v)
{
    // The longest 64-bit value takes 20 characters with its sign. to_chars writes no terminator,
    // so the string ends at its pointer.
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
    return std::string(buf, end);
}

StepOutcome refused(const Rule& rule)
{
    return {rule.substitute, std::string(rule.message)};
}

}  // namespace

std::optional<StepOutcome> stepBox(const std::string& text, Stepper stepper, StepDirection direction)
{
    const Rule& rule = ruleOf(stepper);
    const bool down = direction == StepDirection::Down;
    std::optional<std::int64_t> value;
    if (rule.real) {
        // sigma_disp holds a multiple of 0.1: step on whole tenths, so that 10.3 - 10 gives
        // 0.3 and not the 0.300000000000001 of binary arithmetic.
        const auto real = parseReal(text);
        if (real)
            value = roundHalfEven(static_cast<long double>(*real) * 10);
    } else {
        value = parseInteger(text);
    }
    if (!value)
        return std::nullopt;
    constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t bottom = std::numeric_limits<std::int64_t>::min();
    // The limit is moved by the step, not the value, because signed overflow is undefined.
    if (down ? *value < bottom + rule.step : *value > top - rule.step)
        return std::nullopt;
    const std::int64_t result = down ? *value - rule.step : *value + rule.step;
    // Only down steps are refused: 10 less 10 gives 0, so Sigma_100 writes 5, while -20 plus 10
    // passes as -10.
    if (down && result <= 0)
        return refused(rule);
    if (rule.real)
        return StepOutcome{formatGeneral(static_cast<long double>(result) / 10), std::nullopt};
    return StepOutcome{integerText(result), std::nullopt};
}

std::string ratioText(int value, int divisor)
{
    // Without the cast, 3 / 2 would divide as ints and give 1.
    return formatGeneral(static_cast<long double>(value) / divisor);
}

}  // namespace velmora
