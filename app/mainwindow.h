#pragma once
// The main window. It shows the document (document/document.h), which holds every setting, the
// observed spectrum and the last result, and hands each edit of its controls to it; handlers
// read the document, not the controls. The grid edits a working copy of the grid species' table
// that goes to the document after each change.
// Classic names (objectName = member (handler)): Form1 = MainWindow, PaintBox1 = plot, StringGrid1 =
// couplingGrid, Add_Nucleus = addNucleusButton (Add_NucleusClick), Button2 = deleteRowButton
// (Button2Click), Calculate = calculateButton (CalculateClick), initialize_xrange = initializeRangeButton,
// CheckBox1 = broadComponentBox (CheckBox1Click), Sigma_100/Sigma_10/Sigma_1 =
// sigmaStep10/sigmaStep1/sigmaStepTenth, Sigma2_100/Sigma2_10/sigma2_1 =
// sigma2Step100/sigma2Step10/sigma2Step1, Y_factor_1000/Y_factor_100/Y_factor_10 =
// yFactorStep1000/yFactorStep100/yFactorStep10 (their UpClick/DownClick: the table in connectStepArrows),
// X_Scale (X_ScaleChange = xScaleChanged), Y_Margin (Y_MarginChange = yMarginChanged), Obs_Disp
// (Obs_DispChange = calculate), Obs_Center, Y_scale, Y_offset (Obs_CenterChange = overlayMoved),
// Field_Fine (Field_FineChange = calculate), MainMenu1 = mainMenu, File1 = fileMenu,
// ImportObservedESRSpectrum1 = importObservedAction (importObserved), SaveCalculatedSpectrum1 =
// saveCalculatedAction (saveCalculatedSpectrum), SaveObservedandCalculatedData1 =
// saveObservedCalculatedAction (saveObservedAndCalculatedData), SavePicture1 = savePictureAction
// (savePicture), Exit1 = exitAction (exitProgram), ResizableSpectralWindow1 = resizableViewAction
// (toggleResizableWindow), Help1 = helpAction (toggleAboutWindow), Fit1 = fitAction (openFitWindow),
// Model menu (modelMenu, lineShapeAction, fieldRangeAction, the Detection submenu detectionMenu),
// the line-shape and field-range panels,
// the View menu (viewMenu, analysisViewAction) and the analysis view are new. FormMouseDown = surfacePressed, FormClose = endProgram, Form2/Form3/Form4 =
// couplingConstantDialog/resizableWindow/aboutWindow.

#include "app/valueinputdialog.h"
#include "document/document.h"
#include "engine/couplingtable.h"
#include "export/dirmemory.h"
#include "observed/bruker.h"
#include "observed/observedspectrum.h"
#include "display/analysisdata.h"
#include "display/spectrumpicture.h"

#include <QMainWindow>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;

namespace velmora {

class AboutWindow;
class AnalysisView;
class CouplingConstantDialog;
class CouplingEditor;
class CouplingGrid;
class FieldRangePanel;
class LineShapePanel;
class PaintBox;
class SpeciesPanel;
class ResizableSpectrumWindow;
class SpinEdit;
class UpDown;
class UserDialogs;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Builds the main window with every control at its default, then the coupling constant
    // dialog, the resizable window and the About window, all hidden. Nothing is calculated.
    // Message boxes and file dialogs go through `dialogs`.
    explicit MainWindow(UserDialogs& dialogs, DirMemory dirMemory = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    UserDialogs& dialogs() { return dialogs_; }
    // Everything the window shows and edits; the window follows its changed().
    Document& document() { return *document_; }
    const Document& document() const { return *document_; }

    // The grid's working copy of the grid species' table. recordTableChange() hands a change
    // made here to the document; refreshTable() only shows it.
    CouplingTable& table() { return table_; }

    // The imported spectrum (nobs = 0 until an import). Setting points keeps fileDum and does
    // not redraw.
    const ObservedSpectrum& observedSpectrum() const { return document_->observed(); }
    void setObservedSpectrum(ObservedSpectrum observed);
    // The overlay as the document holds it.
    const Overlay& overlay() const { return document_->request().overlay; }
    // More than one observed point is stored and Obs_Disp is 1: the overlay is drawn.
    bool observedShown() const;

    // The line shape of the grid's species as Calculate uses it: the default for Gaussian lines.
    LineShapeSettings lineShapeSettings() const;
    // Takes a field range for every Calculate that follows and calculates again when a spectrum
    // is shown; a setting that cannot be used is refused with a message, and nothing changes
    // (mainwindow_range.cpp).
    bool applyFieldRange(const FieldRangeSetting& setting);

    // dirinfo0 and dirinfo; FileDum, the path last chosen in the import dialog.
    DirMemory& dirMemory() { return dirMemory_; }
    QString fileDum() const { return QString::fromStdString(document_->fileDum()); }
    void setFileDum(const QString& path);

    CouplingConstantDialog* couplingConstantDialog() const { return couplingConstantDialog_.get(); }
    ResizableSpectrumWindow* resizableWindow() const { return resizableWindow_.get(); }
    AboutWindow* aboutWindow() const { return aboutWindow_.get(); }
    // The analysis view; none until it is first opened.
    AnalysisView* analysisView() const { return analysisView_; }
    // What the analysis view draws of the last Calculate; none before one (mainwindow_analysis.cpp).
    std::optional<AnalysisInput> analysisInput() const;

    // Opens a file as File > Open does: a project, a saved calculated-spectrum or
    // observed-and-calculated file (its table and sigma), or any other file as the observed
    // spectrum. False, after a message, when nothing was opened. A project with a usable row
    // is calculated once (mainwindow_project.cpp).
    bool openFile(const QString& path);
    // The project file last opened or saved; empty for none.
    const QString& projectPath() const { return document_->projectPath(); }
    // The document differs from the one last saved (as a project, a calculated spectrum or
    // observed-and-calculated data) or opened. Selecting a cell is no change.
    bool hasUnsavedChanges() const { return document_->hasUnsavedChanges(); }
    // With unsaved changes, asks Save / Discard / Cancel; false when the command that asked must
    // stop (Cancel, or a save that did not happen).
    bool settleUnsavedChanges();
    // Hands the grid's table to the document: one undo step when its cells changed.
    void recordTableChange();

    // What ends the program (File > Exit, closing this window). By default the event loop
    // ends with status 0; tests put a recorder here.
    void setQuitFunction(std::function<void()> quit) { quit_ = std::move(quit); }

public slots:
    void calculate();

    void xScaleChanged();
    void yMarginChanged();
    // A change of Obs_Center, Y_scale or Y_offset: with the overlay shown, Center_Field shows
    // the centre point's field and the picture is drawn again.
    void overlayMoved();

    void toggleResizableWindow();
    void toggleAboutWindow();
    // Opens the fit window (mainwindow_fit.cpp).
    void openFitWindow();
    // Model > Line shape…: shows the line-shape panel (mainwindow_model.cpp).
    void openLineShapePanel();
    // The line-shape panel, made (hidden) when first asked for.
    LineShapePanel* lineShapePanel();
    // Model > Species…: shows the Species panel (mainwindow_species.cpp).
    void openSpeciesPanel();
    // Makes species `index` the one the grid edits (no undo step: it changes no data)
    // (mainwindow_species.cpp).
    void chooseSpecies(int index);
    // Model > Field range…: shows the field-range panel (mainwindow_range.cpp).
    void openFieldRangePanel();
    // Model > Detection: the harmonic chosen, and the dialogs of the modulation amplitude and the
    // detection phase; each change is one undo step, a refusal a message (mainwindow_detection.cpp).
    void chooseHarmonic(int harmonic);
    void askModulationAmplitude();
    void askDetectionPhase();
    // View > Analysis View (F6): shows the analysis view, drawn from the last Calculate
    // (mainwindow_analysis.cpp).
    void openAnalysisView();
    void exitProgram();

    // The File menu's data commands (mainwindow_files.cpp).
    void importObserved();
    void saveCalculatedSpectrum();
    void saveObservedAndCalculatedData();
    // File > New: after the unsaved-changes question, the document the program starts with
    // (mainwindow_project.cpp).
    void newDocument();
    // File > Open, Save Project, Save Project As and the Recent Files entries
    // (mainwindow_project.cpp).
    void openDocument();
    void saveProject();
    void saveProjectAs();
    void openRecentFile(const QString& path);
    // File > Save_Picture: the plot as a PNG or SVG file (mainwindow_picture.cpp).
    void savePicture();

    // Shows the table model in the grid again.
    void refreshTable();
    // Shows table().col_selected and row_selected in their spin edits.
    void syncSelection();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A file dropped on the window is opened as File > Open opens it.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct Controls {
        QWidget* surface = nullptr;  // the window surface that holds the controls
        PaintBox* plot = nullptr;
        QLineEdit* gauss_min = nullptr;
        QLineEdit* gauss_max = nullptr;
        CouplingGrid* couplingGrid = nullptr;
        SpinEdit* col_selected = nullptr;
        SpinEdit* row_selected = nullptr;
        QPushButton* addNucleusButton = nullptr;
        QPushButton* deleteRowButton = nullptr;
        QPushButton* calculateButton = nullptr;
        QPushButton* initializeRangeButton = nullptr;

        QLineEdit* sigma_disp = nullptr;
        UpDown* sigmaStep10 = nullptr;
        UpDown* sigmaStep1 = nullptr;
        UpDown* sigmaStepTenth = nullptr;
        QCheckBox* broadComponentBox = nullptr;
        QLineEdit* sigma2_disp = nullptr;
        UpDown* sigma2Step100 = nullptr;
        UpDown* sigma2Step10 = nullptr;
        UpDown* sigma2Step1 = nullptr;
        QLineEdit* Y_factor = nullptr;
        UpDown* yFactorStep1000 = nullptr;
        UpDown* yFactorStep100 = nullptr;
        UpDown* yFactorStep10 = nullptr;

        SpinEdit* no_points = nullptr;
        SpinEdit* X_Scale = nullptr;
        QLineEdit* X_Scale_Disp = nullptr;
        SpinEdit* Y_Margin = nullptr;
        QLineEdit* Y_Margin_Disp = nullptr;

        SpinEdit* Obs_Disp = nullptr;
        SpinEdit* Obs_Center = nullptr;
        QLineEdit* Center_Field = nullptr;
        SpinEdit* Field_Fine = nullptr;
        SpinEdit* Y_scale = nullptr;
        SpinEdit* Y_offset = nullptr;

        QMenuBar* mainMenu = nullptr;
        QMenu* fileMenu = nullptr;
        QAction* newAction = nullptr;
        QAction* openAction = nullptr;
        QAction* saveProjectAction = nullptr;
        QAction* saveProjectAsAction = nullptr;
        QMenu* recentFilesMenu = nullptr;
        QMenu* editMenu = nullptr;
        QAction* undoAction = nullptr;
        QAction* redoAction = nullptr;
        QAction* importObservedAction = nullptr;
        QAction* saveCalculatedAction = nullptr;
        QAction* saveObservedCalculatedAction = nullptr;
        QAction* savePictureAction = nullptr;
        QAction* exitAction = nullptr;
        QAction* resizableViewAction = nullptr;
        QAction* helpAction = nullptr;
        QAction* fitAction = nullptr;
    };

    void buildMenu();
    // The Model menu, every entry of it: Line shape…, Field range…, Species….
    void buildModelMenu();
    // The species label and the grid's row menu.
    void buildSpeciesControls();
    // Applies `change` to the request and the current species as one undo step named `what`; a
    // refusal is shown and changes nothing. False when nothing changed.
    bool changeSpecies(const QString& what,
                       const std::function<std::optional<std::string>(CalcRequest&, std::size_t&)>& change);
    void connectSpeciesPanel();
    void showRowMenu(QPoint at);
    // Splits the current species by the natural isotopes of table row `row`.
    void naturalIsotopeMixtureOf(int row);
    // Table row `row` of the grid species names a nucleus: the mixture can be made of it.
    bool mixtureApplies(int row) const;
    // A spectrometer file's microwave frequency, offered as the frequency (asked, as it turns
    // the field axis absolute).
    void offerFrequency(double ghz);
    // A spectrometer file's modulation amplitude and harmonic, offered as the detection.
    void offerDetection(const StatedDetection& stated);
    // Center_Field's text for an observed point's field: the field, or its g-value with a frequency.
    QString centreFieldText(double field) const;
    void buildControls();
    void buildCaptions();
    void connectHandlers();
    void connectStepArrows();
    // Every control's change handed to the document.
    void connectDocumentEdits();
    // The document on every control, panel and caption; a control already showing its value is
    // left alone, so that nothing being typed is overwritten (mainwindow_document.cpp).
    void showDocument();
    void showSettings();
    void showTableOfDocument();
    void showSpecies();
    void showHistory();
    // The calculated spectrum, the overlay and the plot window as the document holds them now.
    PictureInput pictureInput() const;
    void drawPictures();
    // A mouse press on the window surface outside any control; point in surface coordinates.
    void surfacePressed(QPoint point);
    void endProgram();
    // The project commands' part of the File menu, ahead of the data commands.
    void buildProjectMenu();
    void buildEditMenu();
    void rebuildRecentFilesMenu();
    void rememberRecentFile(const QString& path);
    // The directory-memory update of a path chosen in a dialog. A file "dirinfo" that cannot be
    // written is said once per run and blocks nothing.
    void rememberDirectoryOf(const QString& chosen);
    // Whether a save may write `path` (mainwindow_files.cpp): never over the observed spectrum's
    // files (a message says so), and over any other existing file only when the user agrees.
    bool mayReplace(const QString& path);
    // True, after a message, when `path` is one of the observed spectrum's files.
    bool refuseObservedInput(const QString& path);
    // Imports `path` as the observed spectrum, as the import command does after its dialog.
    bool loadObservedFile(const QString& path);
    // Opens a saved file's record (table, sigma, line shape, species).
    bool openRecordFile(const QString& path, std::string_view bytes);
    bool writeProjectTo(const QString& path);
    // The caption: the classic one, then the project's name and "*" for unsaved changes.
    void updateTitle();
    // The line-shape panel's change: one undo step (mainwindow_model.cpp).
    void lineShapeEdited();
    // What the line-shape panel shows: the shape, gamma and the grid species' width variation.
    LineShapeSettings shownLineShape() const;
    // Menu mnemonics and the keys of Calculate and Exit.
    void assignKeys();
    // After a fit's Apply: one Calculate, with the overlay's centre field shown.
    void calculateAfterFit();

    UserDialogs& dialogs_;
    DirMemory dirMemory_;
    DirMemoryNotice dirMemoryNotice_;
    Document* document_ = nullptr;
    CouplingTable table_;       // the grid's working copy
    CouplingTable shownTable_;  // the document's grid table when last shown
    Controls ui_;
    std::function<void()> quit_;
    // Set once the program is ending: controls losing their focus as the window goes must not
    // run Calculate any more.
    bool closing_ = false;
    // Set while showDocument writes the controls: their signals are no edits.
    bool showing_ = false;
    // Set while a saved file is opened: the observed spectrum it names is loaded, and Calculate
    // waits for the end.
    bool holdCalculate_ = false;

    CouplingEditor* editor_ = nullptr;
    std::unique_ptr<CouplingConstantDialog> couplingConstantDialog_;
    std::unique_ptr<ResizableSpectrumWindow> resizableWindow_;
    std::unique_ptr<AboutWindow> aboutWindow_;
    QMenu* modelMenu_ = nullptr;
    QAction* lineShapeAction_ = nullptr;
    LineShapePanel* lineShapePanel_ = nullptr;  // a child window, made when first opened
    LineShapeSettings panelShape_;              // what the panel was last given to show
    QLabel* speciesLabel_ = nullptr;
    QAction* speciesAction_ = nullptr;
    SpeciesPanel* speciesPanel_ = nullptr;  // a child window, made when first opened
    QMenu* rowMenu_ = nullptr;
    QAction* naturalMixtureAction_ = nullptr;
    QAction* modelMixtureAction_ = nullptr;  // the Model menu's entry of the same command
    QAction* fieldRangeAction_ = nullptr;
    FieldRangePanel* fieldRangePanel_ = nullptr;  // a child window, made when first opened
    FieldRangeSetting panelRange_;                // what the panel was last given to show
    QMenu* viewMenu_ = nullptr;
    QAction* analysisViewAction_ = nullptr;
    AnalysisView* analysisView_ = nullptr;  // a child window, made when first opened
    void buildViewMenu();
    // Model > Detection and what it shows (mainwindow_detection.cpp).
    QMenu* detectionMenu_ = nullptr;
    std::array<QAction*, kMaxHarmonic + 1> harmonicActions_{};
    QAction* modulationAction_ = nullptr;
    QAction* phaseAction_ = nullptr;
    void buildDetectionMenu();
    void showDetection();
    // Applies `change` to the request's detection as one undo step named `what`; a refusal is
    // shown and changes nothing.
    bool changeDetection(const QString& what, const std::function<std::optional<std::string>(CalcRequest&)>& change);
    using DetectionTextSetter = std::optional<std::string> (*)(CalcRequest&, const std::string&);
    void askDetectionValue(const ValueInputDialog::Texts& texts, const QString& what, double current,
                           DetectionTextSetter set);
    // The grid's coupling column with each value in MHz once a frequency is set: the g-value it
    // converts with (none without a frequency), and the one the grid was last drawn with.
    std::optional<double> couplingMHzG() const;
    void installCouplingMHz();
    void showCouplingMHz();
    std::optional<double> shownMHzG_;
    // Shows the last Calculate in the analysis view, when it is open.
    void refreshAnalysisView();
    // The document's field unit on the analysis view, when there is one.
    void showAnalysisUnit();
};

}  // namespace velmora
