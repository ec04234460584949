#pragma once
// The continuous model of a request as the fit evaluates it: every species' lines (first order
// or exact) at fields that follow its couplings and its shift or g-value, weighted by its share,
// broadened by its own widths (Gaussian, Lorentzian or Voigt, the Lorentzian width varying over
// one row), detected as the request says (harmonic, modulation, phase), the broad component
// added, detected alike, and the sum normalised to a largest value of 100 on a
// uniform grid, as Calculate normalises. Derivatives come with it for any chosen values.

#include "fit/modellines.h"
#include "fit/spectrummodel.h"

#include <atomic>
#include <optional>
#include <vector>

namespace velmora {

// What the model is, fixed for one fit.
struct MixtureSetup {
    std::vector<SpeciesPattern> species;
    LinePositions positions = LinePositions::FirstOrder;
    // With a frequency the model's axis is absolute (gauss): species k centred at B0(g_k), the
    // broad component at B0(g_1). Without, relative: species k at its shift, the broad
    // component at 0.
    std::optional<double> frequency;  // GHz
    BroadComponent broad;
};

// The values of one evaluation.
struct SpeciesState {
    std::vector<double> couplings;  // gauss, the size of each row's coupling
    double position = 0;            // g with a frequency, otherwise the shift in gauss
    double share = 1;               // of the sample; the shares add up to 1
    double sigma = 1;               // Gaussian width, gauss (0 allowed for Voigt lines)
    double B = 0, C = 0;            // Lorentzian width variation over the followed row, gauss
};
struct MixtureState {
    std::vector<SpeciesState> species;
    LineShape shape = LineShape::Gaussian;
    double gamma = 0;  // Lorentzian half width, gauss
    Detection detection;
};

// A value the derivatives are taken for.
enum class SlotKind {
    Coupling,      // of species `species`, row index `row` (into its rows)
    Position,      // g or shift of species `species`
    Share,         // of species `species`
    Sigma,         // of every species whose `sigmaGroup` is `species`
    SigmaSquared,  // the same, as sigma^2 (for Voigt lines, whose sigma may reach 0)
    Gamma,         // common
    WidthB,        // of species `species`
    WidthC,
    ModAmp,  // the modulation amplitude, gauss
    Phase,   // the detection phase, degrees
};
struct ModelSlot {
    SlotKind kind = SlotKind::Coupling;
    int species = 0;
    int row = 0;
};

class MixtureModel {
public:
    // sigmaGroups[k]: the species whose sigma species k's is (itself when it has its own, else
    // the first species sharing the common one), so that a Sigma slot moves them together.
    MixtureModel(MixtureSetup setup, std::vector<int> sigmaGroups);

    const MixtureSetup& setup() const { return setup_; }
    std::size_t lineCount() const;

    // The model's field of species k's centre: B0(g) with a frequency, its shift without.
    double centreOf(const SpeciesState& species) const;
    // The farthest any line of the species lies from its centre at these couplings, first order.
    double extentOf(std::size_t k, const SpeciesState& species) const;

    // Normalised values on the grid and, for each slot in order, their derivatives, a column of
    // the grid's points per slot (out.derivative[p * points + i]). False when the sum has no value above zero, a
    // width cannot broaden the lines, an exact line has no resonance, or `cancel` was set.
    bool evaluate(const MixtureState& state, const FieldGrid& grid, const std::vector<ModelSlot>& slots,
                  ModelSpectrum& out, const std::atomic<bool>* cancel = nullptr) const;

    // Rough cost of one evaluation without derivatives, in line-point terms: for timing the fit.
    double evaluationCost(const MixtureState& state, const FieldGrid& grid) const;

private:
    struct Work;
    bool addSpecies(std::size_t k, const MixtureState& state, const std::vector<ModelSlot>& slots, Work& work) const;
    bool widthSlopes(const MixtureState& state, const std::vector<ModelSlot>& slots, Work& work) const;
    // `sum` is the value at `state` before normalisation.
    bool detectionSlopes(const MixtureState& state, const std::vector<ModelSlot>& slots, const std::vector<double>& sum,
                         Work& work) const;
    // The sum of every species by its share and the broad component, without slopes.
    bool plainSum(const MixtureState& state, Work& work, std::vector<double>& sum) const;
    // Adds the broad component to `value`, and to `positionColumn` (when given) its slope in
    // species 1's g.
    void addBroad(const MixtureState& state, const FieldGrid& grid, std::vector<double>& value,
                  double* positionColumn) const;

    MixtureSetup setup_;
    std::vector<int> sigmaGroups_;
};

}  // namespace velmora
