/*
 * Decides whether a fit's result may still go into the document, builds the request that carries
 * it, and formats the result's texts. The plan compares what the fit started from with what the
 * document holds now, refuses at the first difference that matters, and only then lays the fitted
 * values over the current request. Nothing here changes the document: the caller gets a plan or a
 * string.
 */
#include "document/fitapply.h"

#include "engine/numtext.h"

#include <cmath>

namespace velmora {

namespace {

bool sameObserved(const ObservedSpectrum& a, const ObservedSpectrum& b)
{
    // Equal nobs is taken to mean equally many points, which the shared index below relies on.
    // Values are compared exactly, without a tolerance.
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

bool sameTables(const CalcRequest& a, const CalcRequest& b)
{
    if (a.species.size() != b.species.size())
        return false;
    // Cells alone count, so selecting another cell while the fit runs does not block Apply.
    for (std::size_t k = 0; k < a.species.size(); ++k)
        if (!sameCells(a.species[k].table, b.species[k].table))
            return false;
    return true;
}

// Everything a fitted value depends on, the tables aside; NaN sigmas compare by their text.
bool sameModel(const CalcRequest& a, const CalcRequest& b)
{
    // Indexes b by a's species count, so sameTables must have succeeded before this is called.
    for (std::size_t k = 0; k < a.species.size(); ++k) {
        SpeciesRequest s = a.species[k], t = b.species[k];
        // Both copies get an empty table, which leaves == to compare the rest of the species.
        s.table = t.table = CouplingTable{};
        if (!(s == t))
            return false;
    }
    // NaN never equals itself; without the isnan test an unreadable sigma box would count as a
    // changed model even when untouched.
    const bool sameSigma =
        a.sigmaText == b.sigmaText && (a.sigma == b.sigma || (std::isnan(a.sigma) && std::isnan(b.sigma)));
    // The overlay, the range and the broad component are left out, so changing them during a fit
    // does not lead to a refusal.
    return sameSigma && a.shape == b.shape && a.gamma == b.gamma && a.frequency == b.frequency &&
           a.positions == b.positions && a.detection() == b.detection();
}

FitApplyPlan refused(std::string message)
{
    FitApplyPlan plan;
    plan.refusal = std::move(message);
    return plan;
}

int decimalsOf(FitQuantity quantity)
{
    switch (quantity) {
    case FitQuantity::Scale:
    case FitQuantity::Offset:
        return 1;
    case FitQuantity::G:
        return 5;
    default:
        return 3;
    }
}

std::string fixed(double value, int decimals)
{
    return formatFixed(value, 0, decimals);
}

}  // namespace

FitApplyPlan planFitApply(const CalcRequest& requestAtStart, const ObservedSpectrum& observedAtStart,
                          const CalcRequest& requestNow, const ObservedSpectrum& observedNow, const FitOutcome& outcome)
{
    if (outcome.error || outcome.parameters.empty())
        return refused("There is no fit result to apply.");
    // The tables go first because this check also establishes equal species counts, which
    // sameModel needs.
    if (!sameTables(requestAtStart, requestNow))
        return refused("The coupling table has changed since the fit started; nothing was applied. "
                       "Run the fit again.");
    if (!sameModel(requestAtStart, requestNow))
        return refused("The model has changed since the fit started; nothing was applied. Run the fit again.");
    if (!sameObserved(observedAtStart, observedNow))
        return refused("The observed spectrum has changed since the fit started; nothing was applied. "
                       "Run the fit again.");
    // Guards the indexing of the fitted species in the loop below.
    if (outcome.fitted.species.size() != requestNow.species.size())
        return refused("There is no fit result to apply.");

    FitApplyPlan plan;
    plan.request = requestNow;
    CalcRequest& r = plan.request;
    const CalcRequest& f = outcome.fitted;
    for (std::size_t k = 0; k < r.species.size(); ++k) {
        SpeciesRequest& s = r.species[k];
        // The whole species is replaced, its table included, so the selection of now is set aside
        // and put back afterwards.
        const int col = s.table.col_selected, row = s.table.row_selected;
        s = f.species[k];
        s.table.col_selected = col;
        s.table.row_selected = row;
    }
    r.sigma = f.sigma;
    r.sigmaText = f.sigmaText;
    r.gamma = f.gamma;
    r.modAmp = f.modAmp;
    r.phase = f.phase;
    // Only the overlay controls the fit moved: one the user set meanwhile stays.
    const Overlay& was = requestAtStart.overlay;
    Overlay& o = r.overlay;
    // Centre and fine setting travel as a pair: if the fit moved either one, both are taken from
    // it, so they still add up to the fitted place.
    if (f.overlay.obsCenter != was.obsCenter || f.overlay.fieldFine != was.fieldFine) {
        o.obsCenter = f.overlay.obsCenter;
        o.fieldFine = f.overlay.fieldFine;
    }
    // If the scale was 100 at the start and the fit left it at 100, a 150 typed meanwhile stays;
    // if the fit made it 120, 120 replaces the 150.
    if (f.overlay.yScale != was.yScale)
        o.yScale = f.overlay.yScale;
    if (f.overlay.yOffset != was.yOffset)
        o.yOffset = f.overlay.yOffset;
    return plan;
}

std::string fitStartText(const FitParameterResult& value)
{
    // A start derived from the overlay carries every digit of a division; six decimals are
    // more than any typed value has.
    return formatGeneral(roundToDecimals(value.start, 6));
}

std::string fitFittedText(const FitParameterResult& value)
{
    if (!value.free)
        return fitStartText(value) + " (fixed)";
    const int decimals = decimalsOf(value.parameter.quantity);
    // Value and error share the quantity's decimals: a three-decimal quantity of 4.9012 with error
    // 0.0018 reads 4.901 ± 0.002.
    std::string text = fixed(value.value, decimals);
    if (value.standardError)
        text += " \u00b1 " + fixed(*value.standardError, decimals);
    return text;
}

std::string fitResidualsText(const FitOutcome& outcome)
{
    std::string text = "RMS residual: before " + fixed(outcome.rmsBefore, 3) + ", fitted " + fixed(outcome.rmsAfter, 3);
    if (outcome.rmsCalculated)
        text += ", calculated " + fixed(*outcome.rmsCalculated, 3);
    return text + " (" + std::to_string(outcome.pointsUsed) + " points)";
}

std::string fitSharesText(const FitOutcome& outcome)
{
    if (outcome.shares.size() < 2)
        return {};
    std::string text = "Shares:";
    for (std::size_t k = 0; k < outcome.shares.size(); ++k) {
        const FitShare& s = outcome.shares[k];
        // Species are numbered from 1 here, while k counts from 0.
        text += (k ? ", species " : " species ") + std::to_string(k + 1) + " " + fixed(s.share, 3);
        if (s.standardError)
            text += " \u00b1 " + fixed(*s.standardError, 3);
    }
    return text;
}

std::string fitNotesText(const FitOutcome& outcome)
{
    std::string text;
    // The break goes in front of a note once there is text, so the result does not end in an empty
    // line.
    for (const std::string& note : outcome.notes)
        text += (text.empty() ? "" : "\n") + note;
    return text;
}

std::string fitQualityText(const FitOutcome& outcome)
{
    if (!outcome.poor())
        return {};
    std::string text = "Poor fit:";
    for (const std::string& reason : outcome.poorReasons)
        text += " " + reason;
    return text;
}

std::string correlationText(double coefficient)
{
    // No "-0.00": a sign on nothing reads as an anticorrelation.
    const double shown = roundToDecimals(coefficient, 2);
    // -0.004 rounds to a negative zero, which compares equal to 0 and is replaced by a plain 0.0,
    // giving 0.00.
    return fixed(shown == 0 ? 0.0 : shown, 2);
}

}  // namespace velmora
