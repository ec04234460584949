#pragma once
// The arrow steppers of the line-shape boxes: sigma_disp (a real, multiples of 0.1),
// sigma2_disp and Y_factor (integers). Pure functions of the box text; no Qt.

#include <optional>
#include <string>

namespace velmora {

// One up/down button pair, named after the control.
enum class Stepper {
    Sigma_100,
    Sigma_10,
    Sigma_1,  // sigma_disp: 10, 1, 0.1 G
    Sigma2_100,
    Sigma2_10,
    sigma2_1,  // sigma2_disp: 100, 10, 1
    Y_factor_1000,
    Y_factor_100,
    Y_factor_10  // Y_factor: 1000, 100, 10
};

enum class StepDirection { Up, Down };

struct StepOutcome {
    std::string text;                    // the new box text
    std::optional<std::string> message;  // shown before the text is written: a refused step
};

// The box text after one press. A down step ending at or below zero is refused: the fixed
// substitute value is written instead, with its message. Empty when the text is not a number
// of the box's kind or the step would overflow (the box is then left alone).
std::optional<StepOutcome> stepBox(const std::string& text, Stepper stepper, StepDirection direction);

// value / divisor in the general real format: X_Scale_Disp ("1.5") and Y_Margin_Disp ("0.105").
std::string ratioText(int value, int divisor);

}  // namespace velmora
