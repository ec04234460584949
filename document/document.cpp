/*
 * Holds the document's state and emits changed() once a new state is in place. edit() and
 * editSpecies() run a change on a copy and record a before/after step, while the smaller setters
 * write in place and record none. undo() and redo() move index_ through steps_ and put back only
 * what a step touched. Whatever alters the observed points or the overlay must be followed by
 * syncObservedSweep(), because the request carries a range derived from them. calculate() runs the
 * engine and decides whether the last result is replaced, emptied or kept.
 */
#include "document/document.h"

#include "engine/numtext.h"
#include "observed/observedrange.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace velmora {

namespace {

double valueOf(const std::string& text)
{
    // NaN marks a text that is no number; the text itself is stored beside the value, so what was
    // typed is not lost.
    return parseReal(text).value_or(std::numeric_limits<double>::quiet_NaN());
}

// A sigma text that reads as no number gives NaN, which is never equal to itself: two requests
// holding the same such text are the same request.
bool sameRequest(const CalcRequest& a, const CalcRequest& b)
{
    if (std::isnan(a.sigma) && std::isnan(b.sigma) && a.sigmaText == b.sigmaText) {
        CalcRequest x = a, y = b;
        // Zeroing the sigmas in the copies lets the plain comparison judge the remaining fields.
        x.sigma = y.sigma = 0;
        return x == y;
    }
    return a == b;
}

// `now` takes the value of the step's end (`target`) when the step changed it.
template <class T>
void take(T& now, const T& before, const T& after, const T& target)
{
    // If a step changed gamma from 1 to 2 and the number of points was set afterwards, undo puts
    // gamma back to 1 and leaves the points alone.
    if (!(before == after))
        now = target;
}

void restoreSpecies(SpeciesRequest& now, const SpeciesRequest& before, const SpeciesRequest& after,
                    const SpeciesRequest& target)
{
    take(now.name, before.name, after.name, target.name);
    if (!sameCells(before.table, after.table)) {
        // The selection is where the user is, not part of the step.
        const int col = now.table.col_selected, row = now.table.row_selected;
        now.table = target.table;
        now.table.col_selected = col;
        now.table.row_selected = row;
    }
    take(now.weight, before.weight, after.weight, target.weight);
    take(now.shift, before.shift, after.shift, target.shift);
    take(now.g, before.g, after.g, target.g);
    take(now.sigma, before.sigma, after.sigma, target.sigma);
    take(now.widthVariation, before.widthVariation, after.widthVariation, target.widthVariation);
}

// Only what the step changed goes back, species by species while the list keeps its length, so
// that settings changed since without a step of their own stay.
void restoreRequest(CalcRequest& now, const CalcRequest& before, const CalcRequest& after, bool undoing,
                    StepScope scope)
{
    const CalcRequest& target = undoing ? before : after;
    // Species are paired by index, which works only while the three lists have the same length.
    // Otherwise the whole list is taken from the target.
    if (before.species.size() == after.species.size() && now.species.size() == before.species.size()) {
        for (std::size_t i = 0; i < now.species.size(); ++i)
            restoreSpecies(now.species[i], before.species[i], after.species[i], target.species[i]);
    } else {
        now.species = target.species;
    }
    take(now.frequency, before.frequency, after.frequency, target.frequency);
    take(now.positions, before.positions, after.positions, target.positions);
    take(now.shape, before.shape, after.shape, target.shape);
    take(now.gamma, before.gamma, after.gamma, target.gamma);
    take(now.harmonic, before.harmonic, after.harmonic, target.harmonic);
    take(now.modAmp, before.modAmp, after.modAmp, target.modAmp);
    take(now.phase, before.phase, after.phase, target.phase);
    // Undoing an "Open" stops here, so sigma, range, points, broadening and overlay stay as they
    // are now.
    if (scope == StepScope::SpeciesAndLineShape)
        return;
    if (before.sigmaText != after.sigmaText || !(before.sigma == after.sigma)) {
        now.sigma = target.sigma;
        now.sigmaText = target.sigmaText;
    }
    take(now.range, before.range, after.range, target.range);
    take(now.xScale, before.xScale, after.xScale, target.xScale);
    take(now.points, before.points, after.points, target.points);
    take(now.broad, before.broad, after.broad, target.broad);
    take(now.overlay, before.overlay, after.overlay, target.overlay);
}

bool sameSpeciesAndLineShape(const CalcRequest& a, const CalcRequest& b)
{
    return a.species == b.species && a.frequency == b.frequency && a.positions == b.positions && a.shape == b.shape &&
           a.gamma == b.gamma && a.detection() == b.detection();
}

bool nothingNormalised(StopReason reason)
{
    return reason == StopReason::NothingToNormalise || reason == StopReason::OnlyRounding;
}

}  // namespace

int xScaleTenths(const CalcRequest& request)
{
    // The inverse of setXScaleTenths(): 1.3 gives 13. Finer values lose digits, so 1.34 also gives
    // 13, and passing that back stores 1.3.
    return static_cast<int>(roundHalfEven(static_cast<long double>(request.xScale) * 10).value_or(0));
}

bool sameDocument(const DocumentState& a, const DocumentState& b)
{
    // The copy takes the other state's current species, so merely choosing another species does
    // not count as an unsaved change.
    ViewState va = a.view;
    va.currentSpecies = b.view.currentSpecies;
    return va == b.view && a.fileDum == b.fileDum && a.observed.points() == b.observed.points() &&
           sameRequest(a.request, b.request);
}

Document::Document(QObject* parent) : QObject(parent)
{
    // The starting state counts as saved, so a new document has no unsaved changes.
    saved_ = state_;
}

const CouplingTable& Document::gridTable() const
{
    return state_.request.species.at(state_.view.currentSpecies).table;
}

FieldRangeSetting Document::fieldRange() const
{
    FieldRangeSetting s;
    s.mode = state_.request.range.mode;
    // The texts come from the view because the request holds only their parsed numbers.
    s.from = state_.view.rangeFrom;
    s.to = state_.view.rangeTo;
    return s;
}

void Document::editGridTable(const CouplingTable& table)
{
    CouplingTable& now = state_.request.species.at(state_.view.currentSpecies).table;
    // Moving the selection alone updates the table and signals, but makes no undo step.
    if (sameCells(now, table)) {
        if (now.col_selected == table.col_selected && now.row_selected == table.row_selected)
            return;
        now.col_selected = table.col_selected;
        now.row_selected = table.row_selected;
        emit changed();
        return;
    }
    editSpecies(QString(), [&](CalcRequest& r, std::size_t& current) { r.species.at(current).table = table; });
}

bool Document::edit(const QString& label, const std::function<void(CalcRequest&)>& change)
{
    return editSpecies(label, [&](CalcRequest& r, std::size_t&) { change(r); });
}

bool Document::editSpecies(const QString& label, const std::function<void(CalcRequest&, std::size_t&)>& change)
{
    // The change works on copies, so a refused edit leaves the document untouched.
    CalcRequest after = state_.request;
    std::size_t current = state_.view.currentSpecies;
    change(after, current);
    // At least one species must remain, since gridTable() and the clamp below rely on a first
    // entry.
    if (after.species.empty())
        return false;
    // If the last of three species is removed while current is 2, current becomes 1.
    current = std::min(current, after.species.size() - 1);
    if (sameRequest(after, state_.request) && current == state_.view.currentSpecies)
        return false;
    // The step copies both requests, and must do so before `after` is moved into the state.
    Step step{label, state_.request, after, state_.view.currentSpecies, current, StepScope::Everything};
    state_.request = std::move(after);
    state_.view.currentSpecies = current;
    syncObservedSweep();
    record(std::move(step));
    emit changed();
    return true;
}

void Document::open(DocumentState opened, std::vector<std::filesystem::path> files)
{
    if (opened.request.species.empty())
        opened.request.species.emplace_back();
    opened.view.currentSpecies = std::min(opened.view.currentSpecies, opened.request.species.size() - 1);
    // Compared before state_ is replaced; afterwards the old request would be gone. The step below
    // is built here for the same reason.
    const bool changesModel = !sameSpeciesAndLineShape(state_.request, opened.request);
    Step step{QStringLiteral("Open"),
              state_.request,
              opened.request,
              state_.view.currentSpecies,
              opened.view.currentSpecies,
              StepScope::SpeciesAndLineShape};
    state_ = std::move(opened);
    observedFiles_ = std::move(files);
    syncObservedSweep();
    // A file that brings the same species and line shape adds no step, and the redo steps then
    // survive too.
    if (changesModel)
        record(std::move(step));
    emit changed();
}

void Document::reset()
{
    state_ = DocumentState{};
    saved_ = state_;
    observedFiles_.clear();
    steps_.clear();
    index_ = 0;
    projectPath_.clear();
    result_ = CalcResult{};
    calculated_ = CalcRequest{};
    usableRows_ = 0;
    emit changed();
}

void Document::record(Step step)
{
    // A new step drops the ones that could still be redone: with five steps and index_ at 3, the
    // last two go, the new one becomes the fourth and index_ is 4.
    steps_.resize(index_);
    steps_.push_back(std::move(step));
    index_ = steps_.size();
}

void Document::restore(const Step& step, bool undoing)
{
    restoreRequest(state_.request, step.before, step.after, undoing, step.scope);
    const std::size_t current = undoing ? step.currentBefore : step.currentAfter;
    // The list may have become shorter, so the index is clamped after the request has been
    // restored.
    state_.view.currentSpecies = std::min(current, state_.request.species.size() - 1);
    syncObservedSweep();
    emit changed();
}

QString Document::undoText() const
{
    // index_ counts the steps in effect: the one before it can be undone, the one at it redone.
    return canUndo() ? steps_[index_ - 1].label : QString();
}

QString Document::redoText() const
{
    return canRedo() ? steps_[index_].label : QString();
}

void Document::undo()
{
    if (!canUndo())
        return;
    // From index_ 3, undo lowers it to 2 and reverts steps_[2]; redo raises it to 3 and applies
    // the same step again.
    --index_;
    restore(steps_[index_], true);
}

void Document::redo()
{
    if (!canRedo())
        return;
    ++index_;
    restore(steps_[index_ - 1], false);
}

void Document::requestChanged()
{
    // The range is brought up to date before the signal, so listeners do not read a stale one.
    syncObservedSweep();
    emit changed();
}

void Document::syncObservedSweep()
{
    state_.request.range.observed = observedFieldRange(state_.observed, state_.request.overlay);
}

void Document::setSigmaText(const std::string& text)
{
    // Texts are compared, not values: "2" and "2.0" differ, and an unreadable text entered twice
    // is still no change, although its NaN equals nothing.
    if (text == state_.request.sigmaText)
        return;
    state_.request.sigmaText = text;
    state_.request.sigma = valueOf(text);
    requestChanged();
}

void Document::setBroadOn(bool on)
{
    if (on == state_.request.broad.on)
        return;
    state_.request.broad.on = on;
    requestChanged();
}

void Document::setBroadSigmaText(const std::string& text)
{
    if (text == state_.view.broadSigmaText)
        return;
    state_.view.broadSigmaText = text;
    state_.request.broad.sigma = valueOf(text);
    requestChanged();
}

void Document::setBroadFactorText(const std::string& text)
{
    if (text == state_.view.broadFactorText)
        return;
    state_.view.broadFactorText = text;
    state_.request.broad.factor = valueOf(text);
    requestChanged();
}

void Document::setPoints(int points)
{
    // Clamping comes first, so a value beyond the limit counts as no change when the limit is
    // already set.
    points = std::clamp(points, kMinPoints, kMaxPoints);
    if (points == state_.request.points)
        return;
    state_.request.points = points;
    requestChanged();
}

void Document::setXScaleTenths(int tenths)
{
    // Dividing by 10.0 gives the double nearest to the decimal, so 13 yields the same value as a
    // literal 1.3 and the exact comparison works.
    const double factor = tenths / 10.0;
    if (factor == state_.request.xScale)
        return;
    state_.request.xScale = factor;
    requestChanged();
}

void Document::setYMargin(int yMargin)
{
    if (yMargin == state_.view.yMargin)
        return;
    // The margin belongs to the view and not to the request, so a plain signal without a range
    // sync is enough.
    state_.view.yMargin = yMargin;
    emit changed();
}

void Document::setAnalysisMillitesla(bool millitesla)
{
    if (millitesla == state_.view.analysisMillitesla)
        return;
    state_.view.analysisMillitesla = millitesla;
    emit changed();
}

void Document::setObsDisp(int obsDisp)
{
    if (obsDisp == state_.view.obsDisp)
        return;
    state_.view.obsDisp = obsDisp;
    emit changed();
}

void Document::setOverlay(const Overlay& overlay)
{
    if (overlay == state_.request.overlay)
        return;
    state_.request.overlay = overlay;
    requestChanged();
}

void Document::setFieldRange(const FieldRangeSetting& setting)
{
    RangeRequest& range = state_.request.range;
    if (setting.mode == range.mode && setting.from == state_.view.rangeFrom && setting.to == state_.view.rangeTo)
        return;
    range.mode = setting.mode;
    // A bound that reads as no number is stored as NaN, whatever the mode.
    range.custom = FieldSpan{valueOf(setting.from), valueOf(setting.to)};
    state_.view.rangeFrom = setting.from;
    state_.view.rangeTo = setting.to;
    requestChanged();
}

void Document::chooseSpecies(std::size_t index)
{
    if (index >= state_.request.species.size() || index == state_.view.currentSpecies)
        return;
    state_.view.currentSpecies = index;
    emit changed();
}

void Document::setObserved(ObservedSpectrum observed, const std::string& fileDum,
                           std::vector<std::filesystem::path> files)
{
    state_.observed = std::move(observed);
    state_.fileDum = fileDum;
    observedFiles_ = std::move(files);
    // The new points change the observed range, so this goes through requestChanged() and not a
    // bare signal.
    requestChanged();
}

void Document::setProjectPath(const QString& path)
{
    if (path == projectPath_)
        return;
    projectPath_ = path;
    emit changed();
}

void Document::markSaved()
{
    saved_ = state_;
    emit changed();
}

bool Document::hasUnsavedChanges() const
{
    return !sameDocument(state_, saved_);
}

CalculationReport Document::calculate()
{
    // This alters the document's own tables, not a copy, and records no undo step. It comes first
    // so that the engine and calculated_ see the same rows.
    for (SpeciesRequest& s : state_.request.species)
        purgeUnfilledRows(s.table);
    CalcResult r = velmora::calculate(state_.request);
    // The report is built before r is moved from below.
    CalculationReport report{calculateMessages(r), r.finished()};
    usableRows_ = r.usableRows;
    // The range texts are updated even when the calculation did not finish.
    if (r.range) {
        state_.view.gaussMin = formatGeneral(r.range->from);
        state_.view.gaussMax = formatGeneral(r.range->to);
    }
    if (r.finished()) {
        result_ = std::move(r);
        // Remembers the request that belongs to result_. After a stop that fits neither branch,
        // both keep their earlier values.
        calculated_ = state_.request;
    } else if (nothingNormalised(r.stop)) {
        // A spectrum that could not be normalised must not be drawn or saved in its place.
        result_.spectrum = Spectrum{};
        // The sticks and the centre field do come from this run, so they replace the old ones
        // while the spectrum and components are emptied.
        result_.sticks = std::move(r.sticks);
        result_.components.clear();
        result_.centreField = r.centreField;
    }
    emit changed();
    return report;
}

}  // namespace velmora
