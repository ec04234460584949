#pragma once
// What the fit minimises: every observed point, placed and scaled as the overlay draws it,
// against the model spectrum interpolated at its field; one residual per observed point, with
// its derivatives with respect to every value the fit can vary.

#include "fit/spectrummodel.h"

#include <vector>

namespace velmora {

// The observed points relative to the starting centre, and their intensities as held.
struct ObservedData {
    std::vector<double> relativeField;  // x_obs[k] - (Field_Fine + x_obs[Obs_Center]), gauss
    std::vector<double> intensity;      // y_obs[k]
};

// Parameter blocks: the couplings (one per usable row), the line widths (sigma alone, or
// sigma, gamma, B and C), the shift of the centre from its start (gauss), Y_scale and
// Y_offset. Each is a block of one value so that any of them can be held constant.
struct FitLayout {
    int couplings = 0;
    int widths = 1;
    int sigma() const { return couplings; }
    int gamma() const { return couplings + 1; }  // with 4 widths only
    int widthB() const { return couplings + 2; }
    int widthC() const { return couplings + 3; }
    int shift() const { return couplings + widths; }
    int scale() const { return couplings + widths + 1; }
    int offset() const { return couplings + widths + 2; }
    int size() const { return couplings + widths + 3; }
};

class OverlayCost {
public:
    // Keeps references to `model` and `observed`, which must outlive it.
    OverlayCost(const SpectrumModel& model, const FieldGrid& grid, const BroadComponent& broad,
                const ObservedData& observed);
    // With blocks for all four widths; `shape` gives the line shape and the group whose
    // projection varies gamma (its widths are taken from the blocks). Its residuals are in the
    // observed spectrum's own units: each is divided by Y_scale / 100.
    OverlayCost(const SpectrumModel& model, const LineWidths& shape, const FieldGrid& grid,
                const BroadComponent& broad, const ObservedData& observed);

    const FitLayout& layout() const { return layout_; }
    int residualCount() const { return static_cast<int>(observed_.intensity.size()); }

    // parameters[b][0] is the value of block b. residuals[k] = Y_scale * y / 100 + Y_offset minus
    // the model at the point's field, 0 for a point outside the grid. jacobians, when given, holds
    // per block either null or room for one derivative per residual. False when the model has no
    // value above zero.
    bool evaluate(double const* const* parameters, double* residuals, double** jacobians) const;

    // Observed points inside the field range and their sum of squares at the last evaluation.
    int lastInside() const { return lastInside_; }
    double lastSum() const { return lastSum_; }
    // The sum of squares of the residuals as evaluate gives them (in observed units or not).
    double lastObservedSum() const { return lastObservedSum_; }

private:
    const SpectrumModel& model_;
    LineWidths shape_;
    FieldGrid grid_;
    BroadComponent broad_;
    const ObservedData& observed_;
    FitLayout layout_;
    mutable int lastInside_ = 0;
    mutable double lastSum_ = 0;
    mutable double lastObservedSum_ = 0;
    bool observedUnits_ = false;
};

}  // namespace velmora
