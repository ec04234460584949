/*
 * Checks the Gaussian smoothing of observed spectra against results known in advance: a derivative
 * line of computable width, a height kept about the mean, and a slow exact sum. The sampled helper
 * turns a function of field into evenly spaced points, smoothedObserved or its cancellable form
 * smoothObserved processes them, and the tests compare the outcome. Random generators have fixed
 * seeds, so a failure repeats.
 */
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
    // Counting whole steps keeps rounding errors from adding up and puts a point at exactly 0.
    // Both ends are included: a step of 0.5 runs k from -60 to 60, 121 points.
    for (int k = -static_cast<int>(std::lround(30 / step)); k <= std::lround(30 / step); ++k) {
        d.relativeField.push_back(k * step);
        d.intensity.push_back(f(k * step));
    }
    return d;
}

// Takes the first such point on a tie; the data must not be empty, as the iterator becomes an
// index unchecked.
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
    // The extremes of a Gaussian derivative lie one width from its centre, here sqrt(5), about
    // 2.236 G. They can only be found on points 0.01 G apart, hence a tolerance just above one
    // spacing.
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
    // Smoothing removes the mean, so the smoothed height is measured from 0 and the raw one from
    // its mean.
    EXPECT_NEAR(largestDistance(smoothed.intensity, 0), largestDistance(raw.intensity, mean), 1e-9);
    EXPECT_EQ(smoothed.relativeField, raw.relativeField);
}

TEST(ObservedSmoothing, widthFarBelowThePointSpacingOnlyRemovesTheMean)
{
    // The mean is 3, so 10, -2, 4, 0 become 7, -5, 1, -3. Neighbours lie at least 100 widths away
    // and add nothing, and small whole numbers allow an exact comparison.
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
    // Shuffled point k came from ascending point order[k]. The tolerance allows for sums that
    // round differently when added in another order.
    for (std::size_t k = 0; k < order.size(); ++k)
        EXPECT_NEAR(s.intensity[k], a.intensity[order[k]], 1e-9) << "point " << k;
}

TEST(ObservedSmoothing, flatSpectrumStaysFlatAtZero)
{
    // No deviation from the mean is left to scale; dividing 0 by 0 would yield NaN, which the
    // comparison rejects.
    const ObservedData flat = sampled([](double) { return 5.0; }, 0.5);
    for (double v : smoothedObserved(flat, 1.0).intensity)
        EXPECT_EQ(v, 0.0);
}

namespace {

// The smoothing summed point by point with exact Gaussian weights, scaled like smoothedObserved.
std::vector<double> exactlySmoothed(const ObservedData& d, double width)
{
    double mean = 0;
    for (double v : d.intensity)
        mean += v;
    mean /= static_cast<double>(d.intensity.size());
    std::vector<double> out(d.intensity.size());
    double before = 0, after = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        double sum = 0;
        for (std::size_t j = 0; j < out.size(); ++j) {
            const double u = (d.relativeField[j] - d.relativeField[i]) / width;
            if (std::abs(u) <= kSmoothingReach)
                sum += std::exp(-0.5 * u * u) * (d.intensity[j] - mean);
        }
        out[i] = sum;
        before = std::max(before, std::abs(d.intensity[i] - mean));
        after = std::max(after, std::abs(sum));
    }
    // The weights need no normalising, since a constant factor cancels in before / after. Flat
    // input would give 0 / 0, so this needs a spectrum that varies.
    for (double& v : out)
        v *= before / after;
    return out;
}

}  // namespace

// Wide smoothing of densely sampled spectra goes through a lattice; it must agree with the sum
// over the points, also for unevenly spaced points and for widths from a few points to the span.
TEST(ObservedSmoothing, agreesWithThePointByPointSumForWideSmoothing)
{
    struct Case {
        double step, width;
        bool uneven;
    };
    for (const Case c : {Case{0.05, 1.5, false}, Case{0.05, 12.0, false}, Case{0.1, 3.0, true}}) {
        std::mt19937 random(5);
        std::uniform_real_distribution<double> jitter(-0.4, 0.4);
        std::normal_distribution<double> noise(0, 3);
        ObservedData d = sampled([&](double x) { return 100 * dif_gau(0.8, x, 2.5) + noise(random); }, c.step);
        // Moving points by at most 0.4 of a step keeps the fields ascending, with neighbours at
        // least 0.2 of a step apart.
        if (c.uneven)
            for (double& f : d.relativeField)
                f += jitter(random) * c.step;
        const std::vector<double> expected = exactlySmoothed(d, c.width);
        const ObservedData got = smoothedObserved(d, c.width);
        for (std::size_t k = 0; k < expected.size(); ++k)
            ASSERT_NEAR(got.intensity[k], expected[k], 0.01 * 100) << "step " << c.step << " width " << c.width
                                                                    << " point " << k;
    }
}

TEST(ObservedSmoothing, stopsWhenCancelled)
{
    const ObservedData d = sampled([](double x) { return 100 * dif_gau(1.0, x, 0); }, 0.001);
    const std::atomic<bool> cancel{true};
    ObservedData out;
    // The flag is set before either call, so both routes must notice it. The widths are 2 and 5000
    // point spacings.
    for (double width : {0.002, 5.0})  // point by point, and on the lattice
        EXPECT_FALSE(smoothObserved(d, width, cancel, out)) << width;
    const std::atomic<bool> goOn{false};
    EXPECT_TRUE(smoothObserved(d, 5.0, goOn, out));
}
