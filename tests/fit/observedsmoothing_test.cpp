#include "fit/observedsmoothing.h"

#include "engine/difgau.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace velmora;

namespace {

// Points from -30 G to +30 G every `step` gauss with the intensities f(field).
template <class F>
ObservedData sampled(F f, double step = 0.01)
{
    ObservedData d;
    for (int k = -static_cast<int>(std::lround(30 / step)); k <= std::lround(30 / step); ++k) {
        d.relativeField.push_back(k * step);
        d.intensity.push_back(f(k * step));
    }
    return d;
}

double fieldOfLargest(const ObservedData& d, bool largest)
{
    const auto it = largest ? std::max_element(d.intensity.begin(), d.intensity.end())
                            : std::min_element(d.intensity.begin(), d.intensity.end());
    return d.relativeField[static_cast<std::size_t>(it - d.intensity.begin())];
}

double largestDistance(const std::vector<double>& values, double from)
{
    double top = 0;
    for (double v : values)
        top = std::max(top, std::abs(v - from));
    return top;
}

}  // namespace

// Smoothing a derivative line of width s with width w gives the line of width sqrt(s^2 + w^2),
// which is what lets a stage compare with model lines broadened to that width.
TEST(ObservedSmoothing, widensADerivativeLineAsTheBroadenedModelLine)
{
    const ObservedData line = sampled([](double x) { return 100 * dif_gau(1.0, x, 0); });
    const ObservedData smoothed = smoothedObserved(line, 2.0);
    const double width = std::sqrt(1.0 + 4.0);
    EXPECT_NEAR(fieldOfLargest(smoothed, true), -width, 0.011);
    EXPECT_NEAR(fieldOfLargest(smoothed, false), width, 0.011);
}

TEST(ObservedSmoothing, keepsTheHeightAboutTheMean)
{
    std::mt19937 random(7);
    std::normal_distribution<double> noise(20, 30);
    const ObservedData raw = sampled([&](double) { return noise(random); }, 0.05);
    double mean = 0;
    for (double v : raw.intensity)
        mean += v;
    mean /= static_cast<double>(raw.intensity.size());

    const ObservedData smoothed = smoothedObserved(raw, 0.3);
    EXPECT_NEAR(largestDistance(smoothed.intensity, 0), largestDistance(raw.intensity, mean), 1e-9);
    EXPECT_EQ(smoothed.relativeField, raw.relativeField);
}

TEST(ObservedSmoothing, widthFarBelowThePointSpacingOnlyRemovesTheMean)
{
    const ObservedData raw{{0, 1, 2, 3}, {10, -2, 4, 0}};
    const ObservedData smoothed = smoothedObserved(raw, 0.01);
    EXPECT_EQ(smoothed.intensity, (std::vector<double>{7, -5, 1, -3}));
}

TEST(ObservedSmoothing, givesEveryPointTheSameValueWhateverTheOrderOfThePoints)
{
    const ObservedData ascending = sampled([](double x) { return 100 * dif_gau(0.7, x, 1.5) + x; }, 0.1);
    ObservedData shuffled = ascending;
    std::vector<std::size_t> order(ascending.intensity.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    std::shuffle(order.begin(), order.end(), std::mt19937(3));
    for (std::size_t k = 0; k < order.size(); ++k) {
        shuffled.relativeField[k] = ascending.relativeField[order[k]];
        shuffled.intensity[k] = ascending.intensity[order[k]];
    }
    const ObservedData a = smoothedObserved(ascending, 1.2);
    const ObservedData s = smoothedObserved(shuffled, 1.2);
    for (std::size_t k = 0; k < order.size(); ++k)
        EXPECT_NEAR(s.intensity[k], a.intensity[order[k]], 1e-9) << "point " << k;
}

TEST(ObservedSmoothing, flatSpectrumStaysFlatAtZero)
{
    const ObservedData flat = sampled([](double) { return 5.0; }, 0.5);
    for (double v : smoothedObserved(flat, 1.0).intensity)
        EXPECT_EQ(v, 0.0);
}
