// The main window's project commands: Open, Save Project, Save Project As and Recent Files, and
// the capture and restoring of the window's state as a project.

#include "app/mainwindow.h"

#include "app/appinfo.h"
#include "app/spinedit.h"
#include "app/tableundo.h"
#include "couplings/couplingconstantdialog.h"
#include "couplings/couplingeditor.h"
#include "display/resizablewindow.h"
#include "dialogs/userdialogs.h"
#include "engine/numtext.h"
#include "export/calcdfile.h"
#include "export/dirmemory.h"
#include "export/safefile.h"
#include "project/recentfiles.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUndoStack>
#include <QUrl>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>

namespace velmora {

namespace {

// The one local file a drag carries; empty for anything else.
QString droppedFile(const QMimeData* data)
{
    if (!data || !data->hasUrls() || data->urls().size() != 1)
        return {};
    const QUrl url = data->urls().first();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

std::string nativePath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}
QString displayPath(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

std::optional<std::string> readWholeFile(const QString& path)
{
    std::ifstream in(nativePath(path), std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return bytes;
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// The observed file named on the first line of an observed-and-calculated file.
std::string observedPathOf(std::string_view bytes)
{
    std::string_view line = bytes.substr(0, bytes.find('\n'));
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return std::string(line.substr(kObservedFileLinePrefix.size()));
}

// A table with at least one row that Calculate would use.
bool hasUsableRow(const CouplingTable& table)
{
    for (int r = 1; r < table.rowCount(); ++r) {
        const auto count = parseReal(table.cell(ColCount, r));
        if (count && *count > 0)
            return true;
    }
    return false;
}

// A saved project's name: with no suffix, ".velmora" is added.
QString withProjectSuffix(const QString& path)
{
    if (QFileInfo(path).fileName().contains(QLatin1Char('.')))
        return path;
    return path + QString::fromLatin1(kProjectSuffix.data(), static_cast<qsizetype>(kProjectSuffix.size()));
}

}  // namespace

void MainWindow::watchForChanges()
{
    savedState_ = captureProject();
    // Every control a project keeps: the caption follows each change.
    for (SpinEdit* spin : {ui_.no_points, ui_.X_Scale, ui_.Y_Margin, ui_.Obs_Disp, ui_.Obs_Center, ui_.Field_Fine,
                           ui_.Y_scale, ui_.Y_offset, ui_.col_selected, ui_.row_selected})
        connect(spin, &SpinEdit::changed, this, &MainWindow::updateTitle);
    for (QLineEdit* box : {ui_.sigma_disp, ui_.sigma2_disp, ui_.Y_factor, ui_.gauss_min, ui_.gauss_max})
        connect(box, &QLineEdit::textChanged, this, &MainWindow::updateTitle);
    connect(ui_.broadComponentBox, &QCheckBox::toggled, this, &MainWindow::updateTitle);
    connect(editor_, &CouplingEditor::changed, this, &MainWindow::updateTitle);
    connect(couplingConstantDialog_.get(), &CouplingConstantDialog::tableChanged, this, &MainWindow::updateTitle);

    recordedTable_ = table_;
    connect(editor_, &CouplingEditor::changed, this, &MainWindow::recordTableChange);
    connect(couplingConstantDialog_.get(), &CouplingConstantDialog::tableChanged, this, &MainWindow::recordTableChange);
}

void MainWindow::recordTableChange()
{
    // The selection is not part of a table change.
    if (sameCells(recordedTable_, table_))
        return;
    // A step belongs to the species whose table it changed: undo shows that species first.
    auto show = [this, species = static_cast<int>(species_.current)](const CouplingTable& table) {
        chooseSpecies(species);
        const int col = table_.col_selected, row = table_.row_selected;
        table_ = table;
        table_.col_selected = col;
        table_.row_selected = row;
        recordedTable_ = table_;
        refreshTable();
        syncSelection();
        updateTitle();
    };
    undoStack_->push(new TableChangeCommand(recordedTable_, table_, show));
    recordedTable_ = table_;
}

void MainWindow::assignKeys()
{
    // Mnemonics underline a letter of each caption and change nothing else that is shown.
    struct Mnemonic {
        QAction* action;
        const char* text;
    };
    for (const Mnemonic& m :
         {Mnemonic{ui_.fileMenu->menuAction(), "&File"}, Mnemonic{ui_.openAction, "&Open\u2026"},
          Mnemonic{ui_.saveProjectAction, "&Save Project"}, Mnemonic{ui_.saveProjectAsAction, "Save Project &As\u2026"},
          Mnemonic{ui_.recentFilesMenu->menuAction(), "&Recent Files"},
          Mnemonic{ui_.importObservedAction, "&Import_Observed_ESR_Spectrum"},
          Mnemonic{ui_.saveCalculatedAction, "Save_&Calculated_Spectrum"},
          Mnemonic{ui_.saveObservedCalculatedAction, "Save_Observed_and_Calculated_&Data"},
          Mnemonic{ui_.savePictureAction, "Save_&Picture"}, Mnemonic{ui_.exitAction, "E&xit"},
          Mnemonic{ui_.resizableViewAction, "Resi&zable View (On/Off)"}, Mnemonic{ui_.helpAction, "&Help"},
          Mnemonic{ui_.fitAction, "Fi&t"}})
        m.action->setText(QString::fromUtf8(m.text));
    // The menus that other features add, so that every entry has its letter.
    viewMenu_->menuAction()->setText(QStringLiteral("&View"));
    analysisViewAction_->setText(QStringLiteral("&Analysis View"));
    // Not every platform theme defines the standard Quit key.
    ui_.exitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    ui_.calculateButton->setShortcut(QKeySequence(Qt::Key_F5));
}

bool MainWindow::hasUnsavedChanges() const
{
    Project now = captureProject();
    now.colSelected = savedState_.colSelected;
    now.rowSelected = savedState_.rowSelected;
    // Choosing the grid's species is no change either.
    now.species.current = savedState_.species.current;
    return !(now == savedState_);
}

void MainWindow::markSaved()
{
    savedState_ = captureProject();
    updateTitle();
}

void MainWindow::updateTitle()
{
    // With no project and nothing changed the caption is the classic one, to the byte.
    QString title = mainWindowCaption();
    if (!projectPath_.isEmpty())
        title += QStringLiteral("- ") + QFileInfo(projectPath_).fileName();
    if (hasUnsavedChanges())
        title += QLatin1Char('*');
    if (title != windowTitle())
        setWindowTitle(title);
}

bool MainWindow::settleUnsavedChanges()
{
    if (!hasUnsavedChanges())
        return true;
    const QString name = projectPath_.isEmpty() ? QStringLiteral("The coupling table and settings")
                                                : QStringLiteral("\"%1\"").arg(QFileInfo(projectPath_).fileName());
    switch (dialogs_.askUnsavedChanges(this, name + QStringLiteral(" have changes that are not saved. Save them?"))) {
    case UnsavedAnswer::Discard:
        return true;
    case UnsavedAnswer::Cancel:
        return false;
    case UnsavedAnswer::Save:
        break;
    }
    saveProject();
    return !hasUnsavedChanges();
}

void MainWindow::buildProjectMenu()
{
    auto add = [this](const char* name, const QString& text, const QKeySequence& keys) {
        auto* action = new QAction(text, ui_.fileMenu);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(keys);
        ui_.fileMenu->addAction(action);
        return action;
    };
    ui_.openAction = add("openAction", QStringLiteral("Open\u2026"), QKeySequence::Open);
    ui_.saveProjectAction = add("saveProjectAction", QStringLiteral("Save Project"), QKeySequence::Save);
    // Ctrl+Shift+S is the SaveAs key of the common desktops, but not every platform theme
    // defines one.
    ui_.saveProjectAsAction = add("saveProjectAsAction", QStringLiteral("Save Project As\u2026"),
                                  QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    ui_.recentFilesMenu = ui_.fileMenu->addMenu(QStringLiteral("Recent Files"));
    ui_.recentFilesMenu->setObjectName(QStringLiteral("recentFilesMenu"));

    // The Edit menu follows File on the bar.
    undoStack_ = new QUndoStack(this);
    ui_.editMenu = ui_.mainMenu->addMenu(QStringLiteral("&Edit"));
    ui_.editMenu->setObjectName(QStringLiteral("editMenu"));
    ui_.undoAction = undoStack_->createUndoAction(ui_.editMenu, QStringLiteral("&Undo"));
    ui_.undoAction->setObjectName(QStringLiteral("undoAction"));
    ui_.undoAction->setShortcut(QKeySequence::Undo);
    ui_.redoAction = undoStack_->createRedoAction(ui_.editMenu, QStringLiteral("&Redo"));
    ui_.redoAction->setObjectName(QStringLiteral("redoAction"));
    ui_.redoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    ui_.editMenu->addAction(ui_.undoAction);
    ui_.editMenu->addAction(ui_.redoAction);
    ui_.fileMenu->addSeparator();

    connect(ui_.openAction, &QAction::triggered, this, &MainWindow::openDocument);
    connect(ui_.saveProjectAction, &QAction::triggered, this, &MainWindow::saveProject);
    connect(ui_.saveProjectAsAction, &QAction::triggered, this, &MainWindow::saveProjectAs);
    rebuildRecentFilesMenu();
}

void MainWindow::rebuildRecentFilesMenu()
{
    ui_.recentFilesMenu->clear();
    const QStringList files = loadRecentFiles();
    for (const QString& path : files) {
        QString text = path;
        text.replace(QLatin1Char('&'), QLatin1String("&&"));
        QAction* action = ui_.recentFilesMenu->addAction(text);
        action->setData(path);
        connect(action, &QAction::triggered, this, [this, path] { openRecentFile(path); });
    }
    ui_.recentFilesMenu->setEnabled(!files.isEmpty());
}

void MainWindow::rememberRecentFile(const QString& path)
{
    storeRecentFiles(recentFilesWith(loadRecentFiles(), QFileInfo(path).absoluteFilePath()));
    rebuildRecentFilesMenu();
}

Project MainWindow::captureProject() const
{
    Project p;
    p.setTable(table_);
    ProjectControls& c = p.controls;
    c.sigma = ui_.sigma_disp->text().toStdString();
    c.broadComponent = ui_.broadComponentBox->isChecked();
    c.sigma2 = ui_.sigma2_disp->text().toStdString();
    c.yFactor = ui_.Y_factor->text().toStdString();
    c.points = ui_.no_points->value();
    c.xScale = ui_.X_Scale->value();
    c.yMargin = ui_.Y_Margin->value();
    c.gaussMin = ui_.gauss_min->text().toStdString();
    c.gaussMax = ui_.gauss_max->text().toStdString();
    p.observed.display = ui_.Obs_Disp->value();
    p.observed.overlay = overlay();
    p.observed.fileDum = FileDum.toStdString();
    if (!observed_.empty())
        p.observed.source = FileDum.toStdString();
    p.observed.points = observed_.points();
    p.model.lineShape = shownLineShape();
    // The grid's table is one species' table; the project holds them all, the first as its table.
    putSpecies(speciesState(), p);
    p.colSelected = table_.col_selected;
    p.rowSelected = table_.row_selected;
    p.fieldRange = fieldRange_;
    return p;
}

void MainWindow::restoreProject(const Project& project)
{
    const SpeciesState before = speciesState();
    {
        // Each control is set as the user would set it, so its handler keeps the boxes that
        // follow it up to date; Calculate runs once at the end instead of after every control.
        holdCalculate_ = true;
        showSpeciesState(speciesFromProject(project));
        const ProjectControls& c = project.controls;
        ui_.sigma_disp->setText(QString::fromStdString(c.sigma));
        ui_.sigma2_disp->setText(QString::fromStdString(c.sigma2));
        ui_.Y_factor->setText(QString::fromStdString(c.yFactor));
        ui_.broadComponentBox->setChecked(c.broadComponent);
        ui_.no_points->setValue(c.points);
        ui_.X_Scale->setValue(c.xScale);
        ui_.Y_Margin->setValue(c.yMargin);
        for (QLineEdit* box : {ui_.gauss_min, resizableWindow_->gaussMin()})
            box->setText(QString::fromStdString(c.gaussMin));
        for (QLineEdit* box : {ui_.gauss_max, resizableWindow_->gaussMax()})
            box->setText(QString::fromStdString(c.gaussMax));

        ObservedSpectrum observed;
        observed.assign(project.observed.points);
        setObservedSpectrum(std::move(observed));
        FileDum = QString::fromStdString(project.observed.fileDum);
        // The points come from the project: no file of an earlier import is loaded any more.
        observedFiles_.clear();
        ui_.Obs_Center->setRange(1, observed_.empty() ? 10000 : observed_.nobs());
        ui_.Obs_Disp->setValue(project.observed.display);
        ui_.Obs_Center->setValue(project.observed.overlay.obsCenter);
        ui_.Field_Fine->setValue(project.observed.overlay.fieldFine);
        ui_.Y_scale->setValue(project.observed.overlay.yScale);
        ui_.Y_offset->setValue(project.observed.overlay.yOffset);
        showLineShape(project.model.lineShape);
        restoreFieldRange(project.fieldRange);
        holdCalculate_ = false;
    }
    recordOpenedState(before);
    if (observedShown()) {
        const auto centre = observed_.point(std::clamp(ui_.Obs_Center->value(), 1, observed_.nobs()));
        ui_.Center_Field->setText(centreFieldText(centre->field));
    }
    if (hasUsableRow(table_))
        calculate();
}

bool MainWindow::openFile(const QString& path)
{
    const std::optional<std::string> bytes = readWholeFile(path);
    if (!bytes) {
        dialogs_.showMessage(this, QStringLiteral("Cannot read \"%1\".").arg(path));
        return false;
    }
    if (looksLikeProject(*bytes)) {
        const ProjectRead read = readProject(*bytes);
        if (!read.project) {
            dialogs_.showMessage(this, QStringLiteral("%1: %2").arg(path, QString::fromStdString(read.error)));
            return false;
        }
        restoreProject(*read.project);
        projectPath_ = path;
        markSaved();
        rememberRecentFile(path);
        return true;
    }

    const bool obcal = startsWith(*bytes, kObservedFileLinePrefix);
    if (obcal || startsWith(*bytes, kRecordHeading)) {
        TableReadResult read = readTableText(*bytes);
        if (read.error) {
            dialogs_.showMessage(this, QStringLiteral("%1: %2").arg(path, QString::fromStdString(*read.error)));
            return false;
        }
        // The file's species (one, its table, unless it records more), frequency and positions.
        const SpeciesState before = speciesState();
        holdCalculate_ = true;
        SpeciesState opened;
        opened.species.front().table = std::move(read.table);
        if (!read.species.species.empty()) {
            opened.species = std::move(read.species.species);
            opened.frequency = read.species.frequency;
            opened.positions = read.species.positions;
        }
        showSpeciesState(opened);
        if (read.sigma)
            ui_.sigma_disp->setText(QString::fromStdString(*read.sigma));
        // A record without a line shape was written for Gaussian lines; the panel's other
        // values stay for a later Lorentzian part.
        LineShapeSettings shape = shownLineShape();
        shape.shape = LineShape::Gaussian;
        if (read.lineShape && read.lineShape->shape != LineShape::Gaussian)
            shape = *read.lineShape;
        showLineShape(shape);
        if (obcal) {
            const QString observedPath = displayPath(observedPathOf(*bytes));
            if (QFileInfo(observedPath).isFile())
                loadObservedFile(observedPath);
            else
                dialogs_.showMessage(this, QStringLiteral("The observed spectrum \"%1\" no longer exists; "
                                                          "only the table and sigma were opened.")
                                               .arg(observedPath));
        }
        holdCalculate_ = false;
        recordOpenedState(before);
        rememberRecentFile(path);
        calculate();
        // The window now shows what the file holds: nothing is unsaved yet.
        markSaved();
        return true;
    }

    if (!loadObservedFile(path))
        return false;
    rememberRecentFile(path);
    return true;
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (!droppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    const QString path = droppedFile(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    if (settleUnsavedChanges())
        openFile(path);
}

void MainWindow::openDocument()
{
    if (!settleUnsavedChanges())
        return;
    const std::string& start = dirMemory_.dirinfo.empty() ? dirMemory_.dirinfo0 : dirMemory_.dirinfo;
    const QString path = dialogs_.getOpenFileName(this, displayPath(start));
    if (path.isEmpty())
        return;
    rememberDirectoryOf(path);
    openFile(path);
}

void MainWindow::openRecentFile(const QString& path)
{
    if (!settleUnsavedChanges())
        return;
    if (!QFileInfo(path).isFile()) {
        QStringList files = loadRecentFiles();
        files.removeAll(path);
        storeRecentFiles(files);
        rebuildRecentFilesMenu();
        dialogs_.showMessage(this,
                             QStringLiteral("\"%1\" no longer exists; it is taken off the recent files.").arg(path));
        return;
    }
    openFile(path);
}

bool MainWindow::writeProjectTo(const QString& path)
{
    if (refuseObservedInput(path))
        return false;
    if (const auto reason = saveFileAtomically(nativePath(path), writeProject(captureProject()))) {
        dialogs_.showMessage(this, QString::fromStdString(*reason));
        return false;
    }
    projectPath_ = path;
    markSaved();
    rememberRecentFile(path);
    return true;
}

void MainWindow::saveProject()
{
    if (projectPath_.isEmpty()) {
        saveProjectAs();
        return;
    }
    writeProjectTo(projectPath_);
}

void MainWindow::saveProjectAs()
{
    const QString proposal = projectPath_.isEmpty() ? QString() : QFileInfo(projectPath_).fileName();
    const QString chosen = dialogs_.getSaveFileName(this, displayPath(dirMemory_.dirinfo), proposal);
    if (chosen.isEmpty())
        return;
    // Asked about the file the project really goes to, suffix and all.
    const QString target = withProjectSuffix(chosen);
    if (!mayReplace(target))
        return;
    rememberDirectoryOf(chosen);
    writeProjectTo(target);
}

}  // namespace velmora
