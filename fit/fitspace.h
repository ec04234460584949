#pragma once
// The values the solver moves, one block of one value each so that any of them can be held,
// with their bounds, and the model state they stand for. Most are the model's values
// themselves; the shares of the species whose weights are free are held as f - 1 fractions
// v_j in [0, 1] (stick breaking: the first takes v_1 of what is free, the next v_2 of the
// rest, ..., the last what remains), so that every share stays in [0, 1] and they add up to 1;
// the sigma of Voigt lines is held as its square, so that it can reach 0 (a Lorentzian line)
// with a slope that does not vanish there.

#include "fit/fitparameters.h"
#include "fit/mixturemodel.h"
#include "fit/modelfit.h"

#include <optional>
#include <string>
#include <vector>

namespace velmora {

// Where the observed points lie, in their own fields.
struct ObservedSpan {
    double low = 0, high = 0;  // gauss
    double spacing = 0;        // median distance between neighbouring points, gauss
};
ObservedSpan observedSpan(const ObservedSpectrum& observed);

struct FitBlock {
    FitQuantity quantity = FitQuantity::Coupling;  // Weight: a share fraction v_j
    int species = 0;
    int row = 0;         // a coupling: index into its species' model rows
    int parameter = -1;  // index into the parameter list; -1 for a share fraction
    bool free = false;
    bool squared = false;  // a Voigt sigma, held as sigma^2
    double start = 0, lower = 0, upper = 0;
};

class FitSpace {
public:
    // The blocks of `parameters` (modelParameters(request.start)), free as `free` says. `rows`
    // holds each species' model rows, `centreStart` the start of the overlay's centre field.
    static FitSpace build(const FitRequest& request, const std::vector<ModelParameter>& parameters,
                          const std::vector<bool>& free, const std::vector<std::vector<ModelRow>>& rows,
                          const ObservedSpan& span, double centreStart);

    const std::vector<FitBlock>& blocks() const { return blocks_; }
    std::vector<double> start() const;
    bool absolute() const { return absolute_; }
    // Per species: the species whose sigma it uses (see MixtureModel).
    const std::vector<int>& sigmaGroups() const { return sigmaGroups_; }
    // The group of the common sigma: the first species without a width of its own (-1: none).
    int commonSigmaGroup() const { return commonSigma_; }
    // The overlay's centre field at the start (relative axis: the observed fields are measured
    // from it), gauss.
    double centreStart() const { return centreStart_; }

    MixtureState stateAt(const std::vector<double>& x) const;
    // Each species' share at x, and d share[i] / d x[block] for the share fractions
    // (slopes[i][j] for the j-th fraction block).
    std::vector<double> sharesAt(const std::vector<double>& x) const;
    std::vector<std::vector<double>> shareSlopes(const std::vector<double>& x) const;
    // Index of block b among the share fractions, or -1.
    int fractionIndex(std::size_t b) const;
    const std::vector<int>& freeShareSpecies() const { return freeShares_; }

    std::size_t centreBlock() const { return centre_; }
    std::size_t scaleBlock() const { return scale_; }
    std::size_t offsetBlock() const { return offset_; }
    // The value of parameter p at x as the outcome reports it (share, sigma, centre field ...).
    double reported(std::size_t p, const std::vector<double>& x) const;

private:
    bool describe(const ModelParameter& mp, const FitRequest& request, const ObservedSpan& span,
                  const std::vector<std::vector<ModelRow>>& rows, FitBlock& b, double& value);
    void addBlock(FitBlock block, double value);
    void addShareFractions(const std::vector<bool>& free);

    CalcRequest request_;
    std::vector<ModelParameter> parameters_;
    std::vector<FitBlock> blocks_;
    std::vector<double> startValues_;
    bool absolute_ = false;
    std::vector<int> sigmaGroups_;
    std::vector<double> startShares_;
    std::vector<int> freeShares_;         // species whose shares move
    std::vector<std::size_t> fractions_;  // their blocks, f - 1 of them
    double freeTotal_ = 0;                // the share they hold together
    std::vector<std::vector<double>> startCouplings_;
    std::size_t centre_ = 0, scale_ = 0, offset_ = 0;
    double centreStart_ = 0;
    int commonSigma_ = -1;
};

}  // namespace velmora
