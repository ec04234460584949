#pragma once
// The desktop's document: the request of the next calculation, the observed spectrum, what the
// windows show beyond the request, the project path, the undo history, the saved state that the
// unsaved-changes check compares with, and the last calculation's result. The windows and panels
// show it and hand every edit to it; changed() tells them to show it again. Qt Core only: the
// history keeps document states, not QUndoCommands.

#include "document/calcmessages.h"
#include "engine/fieldrange.h"
#include "engine/pipeline.h"
#include "engine/request.h"
#include "observed/observedspectrum.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace velmora {

// What the windows show that the request does not hold, as a project keeps it.
struct ViewState {
    int yMargin = 20;                // Y_Margin, in 1/200 of the plot's height
    int obsDisp = 0;                 // Obs_Disp: the overlay is drawn at 1
    std::size_t currentSpecies = 0;  // the species the grid edits
    std::string gaussMin = "-50";    // the range boxes, as the last Calculate wrote them
    std::string gaussMax = "50";
    std::string broadSigmaText = "100";  // sigma2_disp and Y_factor as shown: a project keeps the texts
    std::string broadFactorText = "100";
    std::string rangeFrom = "-25";  // the field-range panel's custom texts, as last applied
    std::string rangeTo = "25";
    bool analysisMillitesla = false;  // the analysis view's field axis in mT, not G

    bool operator==(const ViewState&) const = default;
};

// Everything a project keeps, as values.
struct DocumentState {
    CalcRequest request;  // range.observed follows the observed spectrum and the overlay
    ViewState view;
    ObservedSpectrum observed;  // nobs 0 until an import
    std::string fileDum;        // the path last chosen in the import dialog (UTF-8)
};

// What one Calculate has to show: its messages as the boxes show them (calculateMessages), and
// whether a new spectrum is to be drawn.
struct CalculationReport {
    std::vector<std::string> messages;
    bool drawn = false;
};

// The same document as far as saving goes: the request (tables by their cells), the view state
// but the current species, the observed points and fileDum.
bool sameDocument(const DocumentState& a, const DocumentState& b);

// X_Scale's value for the request's scale factor: the factor in tenths, ties to even.
int xScaleTenths(const CalcRequest& request);

// What one undo step restores, beyond the parts it changed: an Open restores only the species
// (tables included), the frequency, the line positions, the line shape and the detection.
enum class StepScope { Everything, SpeciesAndLineShape };

class Document : public QObject {
    Q_OBJECT
public:
    explicit Document(QObject* parent = nullptr);

    const DocumentState& state() const { return state_; }
    const CalcRequest& request() const { return state_.request; }
    const ViewState& view() const { return state_.view; }
    const ObservedSpectrum& observed() const { return state_.observed; }
    const std::string& fileDum() const { return state_.fileDum; }
    std::size_t currentSpecies() const { return state_.view.currentSpecies; }
    // The table of the species the grid edits, with its selection.
    const CouplingTable& gridTable() const;
    // The field range as the panel shows it (texts as applied, without the observed sweep).
    FieldRangeSetting fieldRange() const;

    // --- Edits that are one undo step each ---
    // The grid species' table as the user edited it: a step (without a label) when its cells
    // changed; the selection alone is taken without one.
    void editGridTable(const CouplingTable& table);
    // Any change of the request, one step named `label`; nothing is recorded when it changed
    // nothing. The current species may be changed with it (`current`, clamped to the list).
    bool edit(const QString& label, const std::function<void(CalcRequest&)>& change);
    bool editSpecies(const QString& label, const std::function<void(CalcRequest&, std::size_t& current)>& change);
    // A whole new state (File > Open): the rest replaced, and one step "Open" for the species and
    // the line shape when they changed.
    // `files`: those the observed spectrum was read from, when the opened file named one.
    void open(DocumentState opened, std::vector<std::filesystem::path> files = {});
    // File > New: the document the program starts with, no history, no project, no result, and
    // nothing unsaved.
    void reset();

    // --- Settings that are no undo step (as the controls that hold them never were) ---
    void setSigmaText(const std::string& text);  // sigma_disp; its value NaN when it reads as none
    void setBroadOn(bool on);
    void setBroadSigmaText(const std::string& text);
    void setBroadFactorText(const std::string& text);
    void setPoints(int points);        // brought into kMinPoints..kMaxPoints
    void setXScaleTenths(int tenths);  // X_Scale: the factor in tenths
    void setYMargin(int yMargin);
    void setObsDisp(int obsDisp);
    void setAnalysisMillitesla(bool millitesla);
    void setOverlay(const Overlay& overlay);  // values as typed, bounds unchecked
    // A field range already checked by fieldRangeRefusal.
    void setFieldRange(const FieldRangeSetting& setting);
    // Makes species `index` the grid's; out of range: nothing.
    void chooseSpecies(std::size_t index);
    // An imported spectrum: its points, the path chosen and the files it was read from (absolute).
    void setObserved(ObservedSpectrum observed, const std::string& fileDum, std::vector<std::filesystem::path> files);

    // The files the observed spectrum was imported from: a save must not replace them. A
    // project's points come from no file.
    const std::vector<std::filesystem::path>& observedFiles() const { return observedFiles_; }

    // --- History ---
    bool canUndo() const { return index_ > 0; }
    bool canRedo() const { return index_ < steps_.size(); }
    QString undoText() const;
    QString redoText() const;
    void undo();
    void redo();
    // Steps recorded, and how many of them are done.
    int historySize() const { return static_cast<int>(steps_.size()); }
    int historyIndex() const { return static_cast<int>(index_); }

    // --- Saving ---
    const QString& projectPath() const { return projectPath_; }
    void setProjectPath(const QString& path);
    // The document now is the saved one.
    void markSaved();
    // Differs from the state last saved or opened (sameDocument: selecting a cell or a species
    // is no change).
    bool hasUnsavedChanges() const;

    // --- Calculation ---
    // Purges every species' table of its unfilled rows (moving the selection), runs the pipeline
    // on the request, writes the range boxes and keeps the result. A calculation that stops keeps
    // the previous spectrum, unless nothing could be normalised: then none is left to draw or save.
    CalculationReport calculate();
    // The last calculation's spectrum, sticks, components and centre field.
    const CalcResult& result() const { return result_; }
    // A spectrum to draw and save: the last calculation found a usable row and normalised.
    bool hasSpectrum() const { return usableRows_ > 0 && !result_.spectrum.empty(); }
    // The request of the last finished spectrum (its species, line shape and frequency for the
    // record of a saved file).
    const CalcRequest& calculatedRequest() const { return calculated_; }

signals:
    // Anything of the document changed: the windows show it again.
    void changed();

private:
    struct Step {
        QString label;
        CalcRequest before, after;
        std::size_t currentBefore = 0, currentAfter = 0;
        StepScope scope = StepScope::Everything;
    };
    void record(Step step);
    void restore(const Step& step, bool undoing);
    void requestChanged();
    void syncObservedSweep();

    DocumentState state_;
    DocumentState saved_;
    std::vector<std::filesystem::path> observedFiles_;
    std::vector<Step> steps_;
    std::size_t index_ = 0;  // steps_[0, index_) are done
    QString projectPath_;
    CalcResult result_;
    CalcRequest calculated_;
    int usableRows_ = 0;
};

}  // namespace velmora
