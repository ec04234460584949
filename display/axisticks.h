#pragma once
// Tick marks of a plot axis, without any widget: steps of 1, 2 or 5 times a power of ten, and
// the g-value scale that a known microwave frequency puts along the field axis.

#include <string>
#include <vector>

namespace velmora {

struct AxisTicks {
    double step = 0;              // between neighbouring ticks
    int decimals = 0;             // digits after the point that every tick text needs
    std::vector<double> values;   // the ticks within [low, high], increasing
    std::vector<std::string> texts;  // each value with `decimals` digits, "." as the point
};

// The widest nice step that leaves at most `maxTicks` ticks on [low, high] and at least two.
// Empty when the interval has no width or is not finite.
AxisTicks niceTicks(double low, double high, int maxTicks = 8);

// A tick of the g scale: where it sits on the field axis (gauss, absolute) and its text.
struct GTick {
    double field = 0;
    std::string text;
};

// Nice g values over the absolute field interval [lowField, highField] (both above 0) at
// `frequencyGHz`, at most maxTicks of them; g falls as the field rises.
std::vector<GTick> gScaleTicks(double lowField, double highField, double frequencyGHz, int maxTicks = 6);

}  // namespace velmora
