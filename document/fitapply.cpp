#include "document/fitapply.h"

#include "engine/numtext.h"

#include <limits>

namespace velmora {

namespace {

bool sameObserved(const ObservedSpectrum& a, const ObservedSpectrum& b)
{
    if (a.nobs() != b.nobs())
        return false;
    for (std::size_t k = 0; k < a.points().size(); ++k) {
        const ObservedPoint& p = a.points()[k];
        const ObservedPoint& q = b.points()[k];
        if (p.field != q.field || p.intensity != q.intensity)
            return false;
    }
    return true;
}

FitApplyPlan refused(std::string message)
{
    FitApplyPlan plan;
    plan.refusal = std::move(message);
    return plan;
}

}  // namespace

FitApplyPlan planFitApply(const CouplingTable& tableAtStart, const ObservedSpectrum& observedAtStart,
                          const CouplingTable& tableNow, const ObservedSpectrum& observedNow, const FitResult& result,
                          const CouplingTextCheck& acceptedAsIs)
{
    if (result.error || result.values.empty())
        return refused("There is no fit result to apply.");
    if (!sameCells(tableAtStart, tableNow))
        return refused("The coupling table has changed since the fit started; nothing was applied. "
                       "Run the fit again.");
    if (!sameObserved(observedAtStart, observedNow))
        return refused("The observed spectrum has changed since the fit started; nothing was applied. "
                       "Run the fit again.");

    FitApplyPlan plan;
    plan.table = tableNow;
    for (const FittedValue& v : result.values) {
        if (!v.free)
            continue;
        switch (v.parameter.kind) {
        case FitParameterKind::Coupling: {
            const int row = v.parameter.row;
            if (row < 1 || row >= plan.table.rowCount())
                return refused("The fit result names row " + std::to_string(row) +
                               ", which the table does not hold; nothing was applied.");
            const std::string& text = result.table.cell(ColCoupling, row);
            if (!acceptedAsIs(text))
                return refused("The fitted coupling \"" + text + "\" of row " + std::to_string(row) +
                               " is not a valid coupling constant; nothing was applied.");
            plan.table.setCell(ColCoupling, row, text);
            break;
        }
        case FitParameterKind::Sigma:
            plan.sigma = result.sigma;
            break;
        case FitParameterKind::Gamma:
        case FitParameterKind::WidthB:
        case FitParameterKind::WidthC:
            plan.lineShape = result.lineShape;
            break;
        case FitParameterKind::FieldPosition:
            plan.obsCenter = result.overlay.obsCenter;
            plan.fieldFine = result.overlay.fieldFine;
            break;
        case FitParameterKind::IntensityScale:
            plan.yScale = result.overlay.yScale;
            break;
        case FitParameterKind::IntensityOffset:
            plan.yOffset = result.overlay.yOffset;
            break;
        }
    }
    return plan;
}

void applyFitPlan(const FitApplyPlan& plan, CalcRequest& request, std::size_t current)
{
    SpeciesRequest& species = request.species.at(current);
    const int col = species.table.col_selected, row = species.table.row_selected;
    species.table = plan.table;
    species.table.col_selected = col;
    species.table.row_selected = row;
    if (plan.sigma) {
        request.sigmaText = *plan.sigma;
        request.sigma = parseReal(*plan.sigma).value_or(std::numeric_limits<double>::quiet_NaN());
    }
    if (plan.lineShape) {
        request.gamma = plan.lineShape->gamma;
        species.widthVariation.B = plan.lineShape->widthVariation.B;
        species.widthVariation.C = plan.lineShape->widthVariation.C;
    }
    Overlay& o = request.overlay;
    o.obsCenter = plan.obsCenter.value_or(o.obsCenter);
    o.fieldFine = plan.fieldFine.value_or(o.fieldFine);
    o.yScale = plan.yScale.value_or(o.yScale);
    o.yOffset = plan.yOffset.value_or(o.yOffset);
}

}  // namespace velmora
