/*
 * Turns one set of trial values into residuals and derivatives for a least-squares solver. The
 * model spectrum is computed once per evaluate call; each observed point is then moved by the
 * shift, located between two grid points with bracketOf, and compared with the interpolated model.
 * The count and sums are stored only when evaluate succeeds, so after a false return the last*
 * getters still describe an earlier call.
 */
#include "fit/overlaycost.h"

#include "fit/overlayresidual.h"

#include <optional>

namespace velmora {

OverlayCost::OverlayCost(const SpectrumModel& model, const FieldGrid& grid, const BroadComponent& broad,
                         const ObservedData& observed)
    : model_(model), grid_(grid), broad_(broad), observed_(observed)
{
    layout_.couplings = model.groupCount();
}

OverlayCost::OverlayCost(const SpectrumModel& model, const LineWidths& shape, const FieldGrid& grid,
                         const BroadComponent& broad, const ObservedData& observed)
    : model_(model), shape_(shape), grid_(grid), broad_(broad), observed_(observed)
{
    layout_.couplings = model.groupCount();
    // The later block indices depend on this count: with 2 couplings the shift is block 6 here,
    // but block 3 when sigma is the only width.
    layout_.widths = 4;
    observedUnits_ = true;
}

bool OverlayCost::evaluate(double const* const* parameters, double* residuals, double** jacobians) const
{
    const std::size_t g = static_cast<std::size_t>(layout_.couplings);
    std::vector<double> couplings(g);
    for (std::size_t r = 0; r < g; ++r)
        couplings[r] = parameters[r][0];
    LineWidths widths = shape_;
    widths.sigma = parameters[layout_.sigma()][0];
    if (layout_.widths == 4) {
        widths.gamma = parameters[layout_.gamma()][0];
        widths.B = parameters[layout_.widthB()][0];
        widths.C = parameters[layout_.widthC()][0];
    }
    const double shift = parameters[layout_.shift()][0];
    const double scale = parameters[layout_.scale()][0];
    const double offset = parameters[layout_.offset()][0];

    // Model derivatives are requested only if a coupling or width block wants them; those of
    // shift, scale and offset follow from the model values alone.
    bool modelDerivatives = false;
    if (jacobians)
        for (std::size_t p = 0; p < g + static_cast<std::size_t>(layout_.widths); ++p)
            modelDerivatives = modelDerivatives || jacobians[p] != nullptr;
    ModelSpectrum m;
    const bool ok = layout_.widths == 4 ? model_.evaluate(couplings, widths, grid_, broad_, modelDerivatives, m)
                                        : model_.evaluate(couplings, widths.sigma, grid_, broad_, modelDerivatives, m);
    if (!ok)
        return false;

    const std::size_t params = static_cast<std::size_t>(m.parameterCount);
    const std::size_t blocks = static_cast<std::size_t>(layout_.size());
    int inside = 0;
    double sum = 0, observedSum = 0;
    // In observed units the residual is divided by the share the scale draws the observed
    // spectrum with: shrinking the observed spectrum towards a flat model then costs as much
    // as it gains.
    const double weight = observedUnits_ ? 100 / scale : 1.0;
    for (std::size_t k = 0; k < observed_.intensity.size(); ++k) {
        const std::optional<GridBracket> at = bracketOf(m.field, observed_.relativeField[k] - shift);
        if (!at) {
            // The solver expects a fixed number of residuals, so a point outside the grid stays in
            // the list with no cost and no slope.
            residuals[k] = 0;
            if (jacobians)
                for (std::size_t b = 0; b < blocks; ++b)
                    if (jacobians[b])
                        jacobians[b][k] = 0;
            continue;
        }
        const double y = observed_.intensity[k];
        const double r = scale * y / 100 + offset - interpolated(m.value, *at);
        // Summed before weighting, so in plot units: with scale 50 the weight is 2, and r = 3 adds
        // 9 here but 36 to observedSum.
        sum += r * r;
        residuals[k] = r * weight;
        observedSum += residuals[k] * residuals[k];
        ++inside;
        if (!jacobians)
            continue;
        const std::size_t j = at->index;
        const double t = at->fraction;
        // Minus because the model is subtracted in r. Derivatives are stored grid point by grid
        // point, params values each, and blend like the values.
        for (std::size_t p = 0; p < params; ++p)
            if (jacobians[p])
                jacobians[p][k] = -((1 - t) * m.derivative[j * params + p] + t * m.derivative[(j + 1) * params + p]);
        // Positive slope: the model is read at field minus shift, and the two minus signs cancel.
        if (double* d = jacobians[layout_.shift()])
            d[k] = (m.value[j + 1] - m.value[j]) / (m.field[j + 1] - m.field[j]);
        if (double* d = jacobians[layout_.scale()])
            d[k] = y / 100;
        if (double* d = jacobians[layout_.offset()])
            d[k] = 1;
        // Must follow the plain derivatives above, since it multiplies them in place. With scale
        // 50, y = 4 and r = 1, the scale entry is 2 * (0.04 - 0.02) = 0.04.
        if (observedUnits_)
            for (std::size_t b = 0; b < blocks; ++b)
                if (double* d = jacobians[b])
                    // d (weight * r) = weight * dr, and for the scale also r * d weight.
                    d[k] = b == static_cast<std::size_t>(layout_.scale()) ? weight * (y / 100 - r / scale)
                                                                          : weight * d[k];
    }
    lastInside_ = inside;
    lastSum_ = sum;
    lastObservedSum_ = observedSum;
    return true;
}

}  // namespace velmora
