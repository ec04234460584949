#pragma once
// The continuous model the fit works on: every line of the stick spectrum in closed form, its
// field a linear function of the couplings and its intensity fixed, broadened by the same
// derivative Gaussian and normalised to a largest value of 100 on the same output grid as
// Calculate. With couplings in hundredths of a gauss it gives Calculate's spectrum; in between it
// is smooth, so the fit gets derivatives with respect to the couplings and the line width.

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

private:
    int groups_ = 0;
    std::vector<double> weights_;    // per line
    std::vector<double> halfSteps_;  // per line and group: field offset per gauss of coupling
};

}  // namespace velmora
