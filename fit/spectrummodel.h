#pragma once
// The continuous model the fit works on: every line of the stick spectrum in closed form, its
// field a linear function of the couplings and its intensity fixed, broadened by the same
// derivative Gaussian and normalised to a largest value of 100 on the same output grid as
// Calculate. With couplings in hundredths of a gauss it gives Calculate's spectrum; in between it
// is smooth, so the fit gets derivatives with respect to the couplings and the line width.

#include "engine/lineshapes.h"

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace velmora {

// One usable row of the coupling table, as the splitting reads it.
struct NucleusGroup {
    int spin2 = 1;         // twice the nuclear spin, 2I
    int count = 1;         // number of equivalent nuclei, above 0
    double abundance = 1;  // share of the magnetic isotope (abundance cell / 100)
};

// The output grid: point i at gaussMin + i * range / intervals, i = 0 .. intervals.
struct FieldGrid {
    double gaussMin = -50;  // gauss
    double range = 100;     // gauss
    int intervals = 2000;
    double at(int i) const;
};

// The optional broad derivative component centred at 0 G.
struct BroadComponent {
    bool on = false;
    double sigma = 100;   // gauss
    double weight = 100;  // absorption area, in the units where the lines add up to 100
};

// Model values on the grid.
struct ModelSpectrum {
    std::vector<double> field;  // gauss, one per grid point
    std::vector<double> value;  // normalised: the first largest value is exactly 100
    // d value[i] / d parameter p at derivative[i * parameterCount + p]; the parameters are the
    // couplings in group order, then sigma. Empty unless derivatives were asked for.
    std::vector<double> derivative;
    int parameterCount = 0;
};

// The width of every line: the Gaussian sigma and, for Lorentzian and Voigt lines, the
// Lorentzian half width gamma + B*m + C*m^2, m the projection of one group's nuclei.
struct LineWidths {
    LineShape shape = LineShape::Gaussian;
    double sigma = 1;           // gauss; unused by the Lorentzian
    double gamma = 0;           // gauss; unused by the Gaussian
    int variationGroup = -1;    // group whose projection varies gamma; -1: none
    double B = 0, C = 0;        // gauss
};

class SpectrumModel {
public:
    // The lines of the groups (abundance shares that do not split stay in place, as in
    // Calculate). Empty when there would be more than maxLines lines.
    static std::optional<SpectrumModel> build(const std::vector<NucleusGroup>& groups, std::size_t maxLines);

    int groupCount() const { return groups_; }
    std::size_t lineCount() const { return weights_.size(); }

    // Line fields in gauss for the given couplings (one per group, gauss).
    std::vector<double> lineFields(std::span<const double> couplings) const;
    // Line intensities; they add up to 100 when every abundance is at most 1.
    const std::vector<double>& lineIntensities() const { return weights_; }

    // Evaluates the normalised spectrum for couplings (gauss, one per group) and sigma (gauss,
    // above 0). False, with `out` unspecified, when the largest value is not above zero.
    bool evaluate(std::span<const double> couplings, double sigma, const FieldGrid& grid, const BroadComponent& broad,
                  bool withDerivatives, ModelSpectrum& out) const;

    // The same for any line shape. With derivatives, parameterCount is groupCount() + 4: the
    // couplings, then sigma, gamma, B and C. False also when a Lorentzian half width is not
    // above zero (or a Voigt one below zero) for some line.
    bool evaluate(std::span<const double> couplings, const LineWidths& widths, const FieldGrid& grid,
                  const BroadComponent& broad, bool withDerivatives, ModelSpectrum& out) const;

    // Projection m of group `group`'s nuclei for line `line`.
    double projection(std::size_t line, int group) const
    {
        return halfSteps_[line * static_cast<std::size_t>(groups_) + static_cast<std::size_t>(group)];
    }

private:
    // Unnormalised sum of Lorentzian or Voigt derivative lines; with `byField`, also
    // d value / d coupling per point (groupCount() per point). False for a width out of range.
    bool lorentzianSum(std::span<const double> fields, const LineWidths& widths, const FieldGrid& grid,
                       std::vector<double>& value, std::vector<double>* byCoupling) const;
    // Unnormalised Gaussian sum with its derivatives (couplings, then sigma).
    bool evaluateGaussian(std::span<const double> couplings, double sigma, const FieldGrid& grid,
                          const BroadComponent& broad, bool withDerivatives, ModelSpectrum& out) const;
    // Normalises to a largest value of 100, the derivatives too.
    bool normalise(ModelSpectrum& out, bool withDerivatives) const;

    int groups_ = 0;
    std::vector<double> weights_;    // per line
    std::vector<double> halfSteps_;  // per line and group: field offset per gauss of coupling
};

}  // namespace velmora
