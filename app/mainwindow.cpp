/*
 * Builds the main window on a surface of fixed size, connects its controls to a Document and shows
 * what the document calculates. Edits go into the document or into table_, the coupling table that
 * the grid, the editor and the coupling dialog are all given. calculate() then hands table changes
 * over, runs the calculation, brings the grid and the selection indicators up to date, shows
 * messages and redraws both plots. The flags closing_, showing_ and holdCalculate_ turn
 * calculate() into a no-op, so handlers can call it freely. Leaving by the menu or by the close
 * button first settles unsaved changes and then runs the replaceable quit function.
 */
#include "app/mainwindow.h"

#include "app/aboutwindow.h"
#include "app/appinfo.h"
#include "app/spinedit.h"
#include "document/stepping.h"
#include "app/updown.h"
#include "couplings/couplingconstantdialog.h"
#include "couplings/couplingediting.h"
#include "couplings/couplingeditor.h"
#include "couplings/couplinggrid.h"
#include "dialogs/userdialogs.h"
#include "display/paintbox.h"
#include "display/resizablewindow.h"
#include "display/spectrumpicture.h"
#include "display/uifont.h"
#include "engine/numtext.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>

#include <algorithm>

namespace velmora {

namespace {

const QColor kMoneyGreen(192, 220, 192);
const QColor kFuchsia(255, 0, 255);
const QColor kGrey(128, 128, 128);
const QColor kBlue(0, 0, 255);

// The controls keep fixed places; scroll bars appear when the window is smaller.
constexpr int kSurfaceWidth = 792;
constexpr int kSurfaceHeight = 528;

QLabel* addLabel(QWidget* parent, const QString& text, int x, int y, const QColor& colour = Qt::black)
{
    auto* label = new QLabel(text, parent);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
    // No layout manages these labels, so the size must be set here; the helpers below use the
    // label's width and height to place it.
    label->adjustSize();
    label->move(x, y);
    return label;
}

// Labels placed against the control they caption, so they fit whatever font the machine has.
QLabel* labelLeftOf(QWidget* control, const QString& text, int dy = 0, const QColor& colour = Qt::black)
{
    QLabel* label = addLabel(control->parentWidget(), text, 0, 0, colour);
    // The label is made at 0, 0 first because its size is known only afterwards. It ends 3 pixels
    // left of the control and is centred on its height, then shifted by dy. Beside a control at y
    // 101 that is 26 high, a label 16 high would sit at 106, so dy values of -7 and 8 give two
    // caption lines at 99 and 114.
    label->move(control->x() - 3 - label->width(), control->y() + (control->height() - label->height()) / 2 + dy);
    return label;
}

QLabel* labelRightOf(QWidget* control, const QString& text)
{
    QLabel* label = addLabel(control->parentWidget(), text, 0, 0);
    label->move(control->x() + control->width() + 3, control->y() + (control->height() - label->height()) / 2);
    return label;
}

QLabel* labelAbove(QWidget* control, const QString& text, int lines = 1, const QColor& colour = Qt::black)
{
    QLabel* label = addLabel(control->parentWidget(), text, 0, 0, colour);
    // `lines` counts label heights above the control: 2 leaves room for a second caption, placed
    // with 1, directly under this one.
    label->move(control->x() + 2, control->y() - lines * label->height());
    return label;
}

// A caption wider than its control's fixed width is set in a narrower face of the same font.
void narrowToFit(QWidget* widget)
{
    // Tries the mildest narrowing first and stops as soon as the caption fits. After the last face
    // nothing more is tried, so a caption still too wide stays condensed. The widget must have its
    // final width before this is called.
    for (int stretch : {QFont::SemiCondensed, QFont::Condensed}) {
        if (widget->sizeHint().width() <= widget->width())
            return;
        QFont font = widget->font();
        font.setStretch(stretch);
        widget->setFont(font);
    }
}

QLineEdit* addBox(QWidget* parent, const char* name, const char* text, int x, int y, int w, int h)
{
    auto* box = new QLineEdit(QString::fromLatin1(text), parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setReadOnly(true);
    box->setAlignment(Qt::AlignCenter);
    box->setGeometry(x, y, w, h);
    return box;
}

SpinEdit* addSpin(QWidget* parent, const char* name, int min, int max, int value, int x, int y, int w, int h)
{
    auto* spin = new SpinEdit(min, max, value, parent);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setGeometry(x, y, w, h);
    return spin;
}

UpDown* addUpDown(QWidget* parent, const char* name, int x, int y)
{
    auto* pair = new UpDown(parent);
    pair->setObjectName(QString::fromLatin1(name));
    // Pairs in a row are placed 19 pixels apart but are 20 wide, so neighbours overlap by one
    // pixel.
    pair->setGeometry(x, y, 20, 25);
    return pair;
}

QPushButton* addButton(QWidget* parent, const char* name, const char* caption, int x, int y, int w, int h)
{
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(x, y, w, h);
    return button;
}

// Takes a plain QWidget so that the same helper serves a menu and the menu bar; an action added to
// the bar itself is a command without a submenu. The menu owns the action.
QAction* addMenuAction(QWidget* menu, const char* name, const char* text)
{
    auto* action = new QAction(QString::fromLatin1(text), menu);
    action->setObjectName(QString::fromLatin1(name));
    menu->addAction(action);
    return action;
}

}  // namespace

// The order is a chain of needs. The document and the controls must exist before refreshTable,
// which hands over the table and refreshes the grid, and the coupling dialog must exist before the
// editor, which takes a reference to it. Document::changed is connected only after the controls
// and the other windows have been made, so showDocument does not run on a half-built window.
MainWindow::MainWindow(UserDialogs& dialogs, DirMemory dirMemory, QWidget* parent)
    : QMainWindow(parent), dialogs_(dialogs), dirMemory_(std::move(dirMemory)), quit_([] { QCoreApplication::exit(0); })
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(mainWindowCaption());
    setAcceptDrops(true);
    document_ = new Document(this);
    buildMenu();
    buildControls();
    buildSpeciesControls();
    refreshTable();
    connectHandlers();
    // Adds the menu bar's height to the surface's, so the whole surface fits without scroll bars
    // at the starting size. The size hint is used because the bar has not been laid out yet.
    resize(kSurfaceWidth, kSurfaceHeight + ui_.mainMenu->sizeHint().height());

    // The other windows, in this order, all hidden and free-standing (the main window may
    // cover them).
    couplingConstantDialog_ = std::make_unique<CouplingConstantDialog>(table_, dialogs_);
    // These windows have no parent widget, so Qt does not delete them with the main window; the
    // unique_ptr members do.
    resizableWindow_ = std::make_unique<ResizableSpectrumWindow>();
    aboutWindow_ = std::make_unique<AboutWindow>();

    // The editor answers the grid, Add_Nucleus and Delete_Row itself.
    editor_ = new CouplingEditor(table_, *ui_.couplingGrid, *ui_.addNucleusButton, *ui_.deleteRowButton, *this,
                                 *couplingConstantDialog_, dialogs_, this);
    // Connected before recordTableChange, so the row and column indicators are already up to date
    // when the change is recorded.
    connect(editor_, &CouplingEditor::changed, this, &MainWindow::syncSelection);
    connect(editor_, &CouplingEditor::changed, this, &MainWindow::recordTableChange);
    // The dialog is given table_ itself, so its edits need their own route to the document besides
    // the editor's signal.
    connect(couplingConstantDialog_.get(), &CouplingConstantDialog::tableChanged, this, &MainWindow::recordTableChange);
    couplingConstantDialog_->installEventFilter(this);
    connect(resizableWindow_.get(), &ResizableSpectrumWindow::calculateRequested, this, &MainWindow::calculate);
    connect(document_, &Document::changed, this, &MainWindow::showDocument);
    connectDocumentEdits();
    // Comes after refreshTable has handed over the starting table, so that building the window
    // does not count as an unsaved change.
    document_->markSaved();
    assignKeys();
}

MainWindow::~MainWindow()
{
    // Members are destroyed after this body. With the flag set, a signal arriving meanwhile cannot
    // start a calculation, and the coupling dialog being hidden does not try to activate this
    // window.
    closing_ = true;
}

void MainWindow::buildMenu()
{
    ui_.mainMenu = new QMenuBar(this);
    ui_.mainMenu->setObjectName(QStringLiteral("MainMenu1"));
    // Keeps the bar inside the window on platforms that would otherwise move it to a bar of the
    // system; the starting height set in the constructor counts on it being here.
    ui_.mainMenu->setNativeMenuBar(false);
    setMenuBar(ui_.mainMenu);

    // Entries appear in the order in which they are added, so the order of the calls below is the
    // order the user sees.
    ui_.fileMenu = ui_.mainMenu->addMenu(QStringLiteral("File"));
    ui_.fileMenu->setObjectName(QStringLiteral("File1"));
    buildProjectMenu();
    ui_.importObservedAction =
        addMenuAction(ui_.fileMenu, "ImportObservedESRSpectrum1", "Import_Observed_ESR_Spectrum");
    ui_.saveCalculatedAction = addMenuAction(ui_.fileMenu, "SaveCalculatedSpectrum1", "Save_Calculated_Spectrum");
    ui_.saveObservedCalculatedAction =
        addMenuAction(ui_.fileMenu, "SaveObservedandCalculatedData1", "Save_Observed_and_Calculated_Data");
    ui_.savePictureAction = addMenuAction(ui_.fileMenu, "SavePicture1", "Save_Picture");
    ui_.exitAction = addMenuAction(ui_.fileMenu, "Exit1", "Exit");
    // Commands on the bar itself.
    ui_.resizableViewAction = addMenuAction(ui_.mainMenu, "ResizableSpectralWindow1", "Resizable View (On/Off)");
    ui_.helpAction = addMenuAction(ui_.mainMenu, "Help1", "Help");
    ui_.fitAction = addMenuAction(ui_.mainMenu, "Fit1", "Fit");
    buildModelMenu();
    buildViewMenu();
}

// Places every control by hand in surface coordinates. The order of creation is more than style: a
// later sibling lies over an earlier one, and Qt's default Tab order follows it too. Moving a
// block therefore changes which control is on top and where Tab goes next.
void MainWindow::buildControls()
{
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // A click outside any control still takes the focus from the one being typed in, but Tab
    // passes the scroll area by: it shows no focus.
    scroll->setFocusPolicy(Qt::ClickFocus);
    auto* s = new QWidget(scroll);
    s->setObjectName(QStringLiteral("surface"));
    s->setFixedSize(kSurfaceWidth, kSurfaceHeight);
    s->setFont(velmoraFont(13));
    // Lets eventFilter see mouse presses on the bare surface, which it passes to the coupling
    // editor.
    s->installEventFilter(this);
    ui_.surface = s;

    // The plot area first: the range edits lie over its bottom corners.
    ui_.plot = new PaintBox(s);
    ui_.plot->setObjectName(QStringLiteral("PaintBox1"));
    ui_.plot->setGeometry(3, 0, 573, 310);
    // Both range boxes end flush with the plot: 286 + 24 gives its bottom edge at 310, and for the
    // right one 501 + 75 gives its right edge at 576, which is 3 + 573.
    ui_.gauss_min = addBox(s, "gauss_min", "-50", 4, 286, 75, 24);
    ui_.gauss_max = addBox(s, "gauss_max", "50", 501, 286, 75, 24);

    // Observed-data column.
    ui_.Obs_Disp = addSpin(s, "Obs_Disp", 0, 1, 0, 697, 7, 55, 26);
    ui_.Obs_Center = addSpin(s, "Obs_Center", 1, 10000, 1, 602, 69, 79, 26);
    ui_.Center_Field = addBox(s, "Center_Field", "", 682, 69, 76, 24);
    ui_.Field_Fine = addSpin(s, "Field_Fine", -20, 20, 0, 679, 101, 79, 26);
    ui_.Field_Fine->setTextColour(kBlue);
    ui_.Y_scale = addSpin(s, "Y_scale", 1, 10000, 100, 597, 154, 79, 26);
    ui_.Y_offset = addSpin(s, "Y_offset", -100, 100, 0, 701, 154, 78, 26);

    // Margin, scale, points and Calculate.
    ui_.Y_Margin = addSpin(s, "Y_Margin", 0, 200, 20, 690, 196, 20, 26);
    ui_.Y_Margin_Disp = addBox(s, "Y_Margin_Disp", "0.1", 711, 196, 69, 24);
    ui_.X_Scale = addSpin(s, "X_Scale", 10, 100, 15, 690, 231, 20, 26);
    ui_.X_Scale_Disp = addBox(s, "X_Scale_Disp", "1.5", 711, 231, 69, 24);
    ui_.no_points = addSpin(s, "no_points", 100, 10000, 2000, 687, 268, 92, 26);
    ui_.calculateButton = addButton(s, "Calculate", "Calculate", 628, 304, 120, 36);
    // The range pass runs inside Calculate; the button is never shown.
    ui_.initializeRangeButton = addButton(s, "initialize_xrange", "initialize_xrange", 281, 170, 202, 31);
    ui_.initializeRangeButton->setVisible(false);

    // Table commands and the table.
    ui_.addNucleusButton = addButton(s, "Add_Nucleus", "Add_Nucleus", 57, 313, 120, 30);
    // The maximum of 10 is only a start; syncSelection sets the range from the table. The two
    // indicators are read-only, since the selection is made elsewhere and only shown here.
    ui_.col_selected = addSpin(s, "col_selected", 0, 10, 0, 286, 317, 62, 26);
    ui_.col_selected->setReadOnly(true);
    ui_.col_selected->setBackground(kGrey);
    ui_.row_selected = addSpin(s, "row_selected", 0, 10, 0, 350, 317, 62, 26);
    ui_.row_selected->setReadOnly(true);
    ui_.row_selected->setBackground(kMoneyGreen);
    ui_.deleteRowButton = addButton(s, "Button2", "<--- Delete_Row", 446, 315, 120, 30);
    ui_.couplingGrid = new CouplingGrid(table_, s);
    ui_.couplingGrid->setGeometry(3, 347, 782, 145);
    installCouplingMHz();

    // Line-shape row.
    ui_.sigmaStep10 = addUpDown(s, "Sigma_100", 168, 497);
    ui_.sigmaStep1 = addUpDown(s, "Sigma_10", 187, 497);
    ui_.sigmaStepTenth = addUpDown(s, "Sigma_1", 206, 497);
    ui_.sigma_disp = addBox(s, "sigma_disp", "1.0", 225, 497, 50, 24);
    ui_.broadComponentBox = new QCheckBox(QStringLiteral("Add a Broad Component: Sigma="), s);
    ui_.broadComponentBox->setObjectName(QStringLiteral("CheckBox1"));
    ui_.broadComponentBox->setGeometry(290, 499, 213, 21);
    ui_.sigma2Step100 = addUpDown(s, "Sigma2_100", 503, 497);
    ui_.sigma2Step10 = addUpDown(s, "Sigma2_10", 522, 497);
    ui_.sigma2Step1 = addUpDown(s, "sigma2_1", 541, 497);
    ui_.sigma2_disp = addBox(s, "sigma2_disp", "100", 560, 497, 50, 24);
    addLabel(s, QStringLiteral("Factor@Y"), 621, 500);
    ui_.yFactorStep1000 = addUpDown(s, "Y_factor_1000", 680, 496);
    ui_.yFactorStep100 = addUpDown(s, "Y_factor_100", 699, 496);
    ui_.yFactorStep10 = addUpDown(s, "Y_factor_10", 718, 496);
    ui_.Y_factor = addBox(s, "Y_factor", "100", 737, 497, 50, 24);

    // Captions are placed against the geometry of the controls, so they can be made only once all
    // of those are in place.
    buildCaptions();
    scroll->setWidget(s);
    setCentralWidget(scroll);
    // At start the scroll area holds the focus, as it always did: no control shows it until the
    // user clicks or presses Tab.
    scroll->setFocus();
}

void MainWindow::buildCaptions()
{
    QLabel* below = addLabel(ui_.surface, QStringLiteral("(G)"), 0, 0);
    // Centred under the left range box and one pixel below it. The box ends at 310, so the label
    // starts at 311, just outside the plot.
    below->move(ui_.gauss_min->x() + (ui_.gauss_min->width() - below->width()) / 2,
                ui_.gauss_min->y() + ui_.gauss_min->height() + 1);
    labelRightOf(ui_.gauss_max, QStringLiteral("(G)"));
    labelLeftOf(ui_.Obs_Disp, QStringLiteral("Observed Data"), -14, kFuchsia);
    labelLeftOf(ui_.Obs_Disp, QStringLiteral("Display On/Off"), 2);
    labelAbove(ui_.Obs_Center, QStringLiteral("Center Field"), 2, kFuchsia);
    labelAbove(ui_.Obs_Center, QStringLiteral("data point"));
    labelAbove(ui_.Center_Field, QStringLiteral("field (G)"));
    labelLeftOf(ui_.Field_Fine, QStringLiteral("field fine"), -7);
    labelLeftOf(ui_.Field_Fine, QStringLiteral("(ideally-->0)"), 8, kBlue);
    labelAbove(ui_.Y_scale, QStringLiteral("Y(obs) Scale"), 1, kFuchsia);
    labelAbove(ui_.Y_offset, QStringLiteral("Y(obs) Offset"), 1, kFuchsia);
    labelLeftOf(ui_.Y_Margin, QStringLiteral("Y-margin Ratio"));
    labelLeftOf(ui_.X_Scale, QStringLiteral("X-axis (G) Scale"));
    labelLeftOf(ui_.no_points, QStringLiteral("Data_points"), -7);
    labelLeftOf(ui_.no_points, QStringLiteral("(simulation)"), 8);
    labelLeftOf(ui_.col_selected, QStringLiteral("Column"));
    labelRightOf(ui_.row_selected, QStringLiteral("Row"));
    // labelLeftOf is used here only for the vertical centring. The label is then moved to x 6, so
    // it starts at the left edge whatever its width.
    QLabel* contact = labelLeftOf(ui_.sigmaStep10, QString::fromLatin1(kContactAddress));
    contact->move(6, contact->y());
    // The check box has 213 pixels from x 290, which ends exactly at 503 where the first
    // broad-sigma arrows begin, so a wide font has to be narrowed rather than given more room.
    narrowToFit(ui_.broadComponentBox);
}

// Hands the table to the document before the grid is refreshed from it. Code that has changed
// table_ directly can call this to bring both into step.
void MainWindow::refreshTable()
{
    recordTableChange();
    ui_.couplingGrid->refresh();
}

void MainWindow::syncSelection()
{
    // Rows past the tenth are usable, so the indicators' range follows the table; the maximum
    // goes first so that the value is not clamped.
    const int maximum = selectionIndicatorMaximum(table_);
    // With row 12 selected while the maximum is still 10, setting the value first would leave the
    // indicator at 10.
    ui_.col_selected->setRange(0, maximum);
    ui_.row_selected->setRange(0, maximum);
    ui_.col_selected->setValue(table_.col_selected);
    ui_.row_selected->setValue(table_.row_selected);
}

void MainWindow::connectHandlers()
{
    connect(ui_.calculateButton, &QPushButton::clicked, this, &MainWindow::calculate);
    connectStepArrows();

    connect(ui_.importObservedAction, &QAction::triggered, this, &MainWindow::importObserved);
    connect(ui_.saveCalculatedAction, &QAction::triggered, this, &MainWindow::saveCalculatedSpectrum);
    connect(ui_.saveObservedCalculatedAction, &QAction::triggered, this, &MainWindow::saveObservedAndCalculatedData);
    connect(ui_.savePictureAction, &QAction::triggered, this, &MainWindow::savePicture);
    connect(ui_.exitAction, &QAction::triggered, this, &MainWindow::exitProgram);
    connect(ui_.resizableViewAction, &QAction::triggered, this, &MainWindow::toggleResizableWindow);
    connect(ui_.helpAction, &QAction::triggered, this, &MainWindow::toggleAboutWindow);
    connect(ui_.fitAction, &QAction::triggered, this, &MainWindow::openFitWindow);
}

void MainWindow::connectStepArrows()
{
    // Each arrow pair steps one of the document's texts by its rule; every press that changes
    // it calculates.
    enum class Box { Sigma, BroadSigma, BroadFactor };
    // Names each arrow pair by a pointer to a member of Controls instead of by the widget, so the
    // table can be a compile-time constant that does not depend on any one window.
    struct StepArrows {
        UpDown* Controls::*arrows;
        Box box;
        Stepper rule;
    };
    static constexpr StepArrows table[] = {
        {&Controls::sigmaStep10, Box::Sigma, Stepper::Sigma_100},
        {&Controls::sigmaStep1, Box::Sigma, Stepper::Sigma_10},
        {&Controls::sigmaStepTenth, Box::Sigma, Stepper::Sigma_1},
        {&Controls::sigma2Step100, Box::BroadSigma, Stepper::Sigma2_100},
        {&Controls::sigma2Step10, Box::BroadSigma, Stepper::Sigma2_10},
        {&Controls::sigma2Step1, Box::BroadSigma, Stepper::sigma2_1},
        {&Controls::yFactorStep1000, Box::BroadFactor, Stepper::Y_factor_1000},
        {&Controls::yFactorStep100, Box::BroadFactor, Stepper::Y_factor_100},
        {&Controls::yFactorStep10, Box::BroadFactor, Stepper::Y_factor_10},
    };
    for (const StepArrows& entry : table) {
        // Copies the box and the rule out of the entry, and each connection below copies this
        // closure in turn, so nothing refers to the loop variable once the loop has moved on.
        const auto step = [this, box = entry.box, rule = entry.rule](StepDirection direction) {
            Document& d = *document_;
            // The current text is read from the document at each press, not from the box on
            // screen. The reference may point into the document, so it must not be used after one
            // of the setters below.
            const std::string& text = box == Box::Sigma        ? d.request().sigmaText
                                      : box == Box::BroadSigma ? d.view().broadSigmaText
                                                               : d.view().broadFactorText;
            const auto outcome = stepBox(text, rule, direction);
            // Without an outcome the press has no effect: the text stays as it is and nothing is
            // calculated.
            if (!outcome)
                return;
            // A message does not cancel the step. It is shown first, and the text that came with
            // it is then stored and calculated as usual.
            if (outcome->message)
                dialogs_.showMessage(this, QString::fromStdString(*outcome->message));
            if (box == Box::Sigma)
                d.setSigmaText(outcome->text);
            else if (box == Box::BroadSigma)
                d.setBroadSigmaText(outcome->text);
            else
                d.setBroadFactorText(outcome->text);
            calculate();
        };
        // Turns the member pointer into this window's own arrow pair. With `this` as context of
        // the connections, they end with the window.
        UpDown* arrows = ui_.*entry.arrows;
        connect(arrows, &UpDown::upClicked, this, [step] { step(StepDirection::Up); });
        connect(arrows, &UpDown::downClicked, this, [step] { step(StepDirection::Down); });
    }
}

// The document takes the spectrum, its path text and its file list in one call, so the two that do
// not change are passed back as they are. setFileDum does the same with only the path replaced.
void MainWindow::setObservedSpectrum(ObservedSpectrum observed)
{
    document_->setObserved(std::move(observed), document_->fileDum(), document_->observedFiles());
}

void MainWindow::setFileDum(const QString& path)
{
    document_->setObserved(document_->observed(), path.toStdString(), document_->observedFiles());
}

bool MainWindow::observedShown() const
{
    // The qualification is needed: inside the class the plain name finds this member, which takes
    // no arguments and hides the free function.
    return velmora::observedShown(document_->observed(), document_->view().obsDisp);
}

// overlayMoved ends in calculate() itself, so each branch calculates once. Calling both would do
// the work twice.
void MainWindow::calculateAfterFit()
{
    // With the overlay shown, its handler also shows the centre point's field.
    if (observedShown())
        overlayMoved();
    else
        calculate();
}

void MainWindow::calculate()
{
    // A call made while one of these is set is dropped, not queued, and table changes are not
    // recorded either. Code that sets a flag must call calculate() after clearing it if a
    // calculation is still wanted.
    if (closing_ || showing_ || holdCalculate_)
        return;
    // A change of the grid's table not yet handed over is its own step.
    recordTableChange();
    const CalculationReport report = document_->calculate();
    // The range pass may have deleted unfilled rows and moved the selection.
    refreshTable();
    // Follows refreshTable so that the indicators take both their range and their values from the
    // table as the calculation left it.
    syncSelection();
    for (const std::string& message : report.messages)
        dialogs_.showMessage(this, QString::fromStdString(message));
    // If nothing was drawn, both plots keep their previous pictures, although the messages have
    // already been shown.
    if (report.drawn) {
        drawPictures();
        refreshAnalysisView();
    }
}

// Gathers all that a drawing needs. The spectrum and the observed data go in as pointers, not
// copies, so the result is for immediate use: build it afresh for each drawing and do not keep it
// across a change of the document.
PictureInput MainWindow::pictureInput() const
{
    const Spectrum& s = document_->result().spectrum;
    PictureInput input;
    input.window = plotWindow(s.dxmin, s.dxmax, s.dymin, s.dymax, document_->view().yMargin);
    input.spectrum = &s;
    input.observed = &document_->observed();
    input.obsDisp = document_->view().obsDisp;
    input.overlay = overlay();
    return input;
}

void MainWindow::drawPictures()
{
    // One input serves both plots, so they show the same axis window and overlay and differ only
    // in size.
    const PictureInput input = pictureInput();
    // Main window first, then the resizable window, shown or not, each at its own size.
    ui_.plot->setPicture(drawPicture(ui_.plot->size(), input));
    PaintBox* other = resizableWindow_->plot();
    other->setPicture(drawPicture(other->size(), input));
}

void MainWindow::xScaleChanged()
{
    // The text comes from the document, not from the spin, so the document must hold the new scale
    // before this runs. A stored 15 tenths is shown as 1.5.
    ui_.X_Scale_Disp->setText(QString::fromStdString(ratioText(xScaleTenths(document_->request()), 10)));
    calculate();
}

void MainWindow::yMarginChanged()
{
    // As for the X scale, the document must be up to date first. A stored margin of 20 is shown as
    // 20 / 200, which is 0.1.
    ui_.Y_Margin_Disp->setText(QString::fromStdString(ratioText(document_->view().yMargin, 200)));
    calculate();
}

void MainWindow::overlayMoved()
{
    if (!observedShown())
        return;
    // A value typed beyond the stored points names the nearest end point, as in the drawing.
    const ObservedSpectrum& observed = document_->observed();
    // usableCenter brings the number within the stored points: with 1000 of them, a typed 5000
    // gives the last. Together with the early return above, this is why `centre` is used below
    // without a test, so keep both ahead of it.
    const auto centre = observed.point(usableCenter(observed, overlay().obsCenter));
    ui_.Center_Field->setText(centreFieldText(centre->field));
    calculate();
}

void MainWindow::toggleResizableWindow()
{
    if (resizableWindow_->isVisible()) {
        resizableWindow_->hide();
        return;
    }
    resizableWindow_->show();
    // Runs after show(), so that the plot has been laid out and its picture is drawn at the size
    // it really has. Hiding the window needs no calculation.
    calculate();
}

void MainWindow::toggleAboutWindow()
{
    aboutWindow_->setVisible(!aboutWindow_->isVisible());
}

void MainWindow::exitProgram()
{
    // A false answer means the user did not let the program end, so nothing has changed yet and
    // the window stays open.
    if (!settleUnsavedChanges())
        return;
    endProgram();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The same question as in exitProgram, but here the event must also be refused, or Qt would
    // close the window regardless.
    if (!settleUnsavedChanges()) {
        event->ignore();
        return;
    }
    event->accept();
    endProgram();
}

void MainWindow::endProgram()
{
    // Nothing is asked and nothing saved; the other windows go with the process.
    closing_ = true;
    // Runs after closing_ is set, so whatever quitting sets off can no longer calculate. By
    // default it ends the event loop with status 0; main.cpp puts an empty function here for an
    // unattended run, which then ends with a status of its own.
    quit_();
}

void MainWindow::surfacePressed(QPoint point)
{
    editor_->surfacePressed(point);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The coupling dialog, closed while no other window took over, hands the keyboard back to the
    // grid it was opened from.
    if (watched == couplingConstantDialog_.get() && event->type() == QEvent::Hide && !closing_ && isVisible()) {
        // Qt reports only this program's windows here, and null if none is active. If another of
        // its windows has already taken over, it keeps the keyboard; otherwise, or if the dialog
        // being hidden still counts as active, this window asks for it.
        const QWidget* active = QApplication::activeWindow();
        if (!active || active == couplingConstantDialog_.get())
            activateWindow();
    }
    // Only presses on the surface itself count, not those that a control passed on.
    if (watched == ui_.surface &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        // A control that ignores a press passes it to its parent with the position mapped, so the
        // surface also sees presses made on its children. childAt tells them apart, as it is null
        // only where no visible child lies. Double clicks are included because the second press of
        // a quick pair arrives as one.
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        if (!ui_.surface->childAt(at))
            surfacePressed(at);
    }
    // The filter only watches: neither case above returns early, so the events still reach the
    // dialog and the surface.
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace velmora
