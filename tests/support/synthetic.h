#pragma once
// Synthetic observed spectra for the fit tests and benchmark: every combination of nuclear spin
// projections enumerated nucleus by nucleus (independent of the fit's closed-form model),
// broadened with dif_gau at the observed fields, seeded Gaussian noise added, and normalised to
// -100..+100 the way the import does.

#include "engine/difgau.h"
#include "engine/pipeline.h"
#include "observed/observedspectrum.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <vector>

namespace velmora::testing {

struct Nuclei {
    int spin2;
    int count;
    double coupling;  // gauss
};

// Line field (gauss, relative to the centre) -> intensity, intensities adding up to 100.
inline std::map<double, double> enumeratedLines(const std::vector<Nuclei>& groups)
{
    std::vector<std::pair<int, double>> nuclei;  // spin2, coupling of each single nucleus
    for (const Nuclei& g : groups)
        for (int n = 0; n < g.count; ++n)
            nuclei.emplace_back(g.spin2, g.coupling);
    std::map<double, double> lines;
    std::vector<int> projection(nuclei.size(), 0);  // j = 0 .. spin2 per nucleus
    for (;;) {
        double field = 0, weight = 100;
        for (std::size_t i = 0; i < nuclei.size(); ++i) {
            field += nuclei[i].second * (projection[i] - nuclei[i].first / 2.0);
            weight /= nuclei[i].first + 1;
        }
        lines[std::round(field * 1e9) / 1e9] += weight;
        std::size_t i = 0;
        while (i < nuclei.size() && ++projection[i] > nuclei[i].first)
            projection[i++] = 0;
        if (i == nuclei.size())
            break;
    }
    return lines;
}

struct ObservedRecipe {
    std::vector<Nuclei> groups;
    double sigma = 1;      // gauss
    double centre = 3480;  // field of the spectrum's centre, gauss
    double step = 0.05;    // gauss between observed points
    int points = 1024;
    double noise = 0.01;  // standard deviation as a share of the largest value
    unsigned seed = 1;
    double gridShift = 0;  // gauss the observed points are moved from the centre
};

// Seeded Gaussian noise of `noise` times the largest value, then intensities mapped onto
// -100..+100 as the import maps them.
inline void addNoiseAndNormalise(std::vector<ObservedPoint>& points, double noise, unsigned seed)
{
    double top = 0;
    for (const ObservedPoint& p : points)
        top = std::max(top, std::abs(p.intensity));
    std::mt19937 random(seed);
    std::normal_distribution<double> spread(0.0, noise * top);
    for (ObservedPoint& p : points)
        p.intensity += spread(random);
    const auto [low, high] =
        std::minmax_element(points.begin(), points.end(),
                            [](const ObservedPoint& a, const ObservedPoint& b) { return a.intensity < b.intensity; });
    const double min = low->intensity, max = high->intensity;
    for (ObservedPoint& p : points)
        p.intensity = (p.intensity - min) * 200 / (max - min) - 100;
}

// A measured spectrum as Calculate gives `truth` (any species, shape and line positions), on
// `points` points evenly from `from` to `to` gauss of the calculated axis, at fields measured
// from `centre` (without a frequency) or from the first species' centre field (with one);
// seeded noise added. Empty when Calculate refuses.
inline ObservedSpectrum calculatedObserved(CalcRequest truth, double from, double to, int points, double noise,
                                           unsigned seed, double centre = 3480)
{
    truth.range.mode = FieldRangeMode::Custom;
    truth.range.custom = {std::floor(from) - 1, std::ceil(to) + 1};
    truth.points = kMaxPoints;
    const CalcResult result = calculate(truth);
    if (!result.finished())
        return {};
    const double origin = result.centreField ? static_cast<double>(*result.centreField) : centre;
    std::vector<ObservedPoint> observed;
    for (int k = 0; k < points; ++k) {
        const double rel = from + (to - from) * k / (points - 1);
        const std::vector<double>& x = result.spectrum.x_real;
        const auto above = std::upper_bound(x.begin(), x.end(), rel);
        double y = 0;
        if (above != x.begin() && above != x.end()) {
            const auto i = static_cast<std::size_t>(above - x.begin()) - 1;
            const double t = (rel - x[i]) / (x[i + 1] - x[i]);
            y = (1 - t) * result.spectrum.y_sum[i] + t * result.spectrum.y_sum[i + 1];
        }
        observed.push_back({origin + rel, y});
    }
    addNoiseAndNormalise(observed, noise, seed);
    ObservedSpectrum spectrum;
    spectrum.assign(std::move(observed));
    return spectrum;
}

// Points k = 1..points at centre + gridShift + (k - points / 2) * step; without a shift, point
// points / 2 (where the import puts Obs_Center) lies exactly at the centre.
inline ObservedSpectrum syntheticObserved(const ObservedRecipe& recipe)
{
    const std::map<double, double> lines = enumeratedLines(recipe.groups);
    std::vector<ObservedPoint> points;
    for (int k = 1; k <= recipe.points; ++k) {
        const double offset = recipe.gridShift + (k - recipe.points / 2) * recipe.step;
        double y = 0;
        for (const auto& [field, weight] : lines)
            y += weight * dif_gau(recipe.sigma, offset, field);
        points.push_back({recipe.centre + offset, y});
    }
    double top = 0;
    for (const ObservedPoint& p : points)
        top = std::max(top, std::abs(p.intensity));
    std::mt19937 random(recipe.seed);
    std::normal_distribution<double> noise(0.0, recipe.noise * top);
    for (ObservedPoint& p : points)
        p.intensity += noise(random);
    const auto [low, high] =
        std::minmax_element(points.begin(), points.end(),
                            [](const ObservedPoint& a, const ObservedPoint& b) { return a.intensity < b.intensity; });
    const double min = low->intensity, max = high->intensity;
    for (ObservedPoint& p : points)
        p.intensity = (p.intensity - min) * 200 / (max - min) - 100;
    ObservedSpectrum observed;
    observed.assign(std::move(points));
    return observed;
}

}  // namespace velmora::testing
