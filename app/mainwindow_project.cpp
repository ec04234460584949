// The main window's project commands: Open, Save Project, Save Project As and Recent Files, the
// Edit menu's undo and redo, and the unsaved-changes question.

#include "app/mainwindow.h"

#include "app/appinfo.h"
#include "app/spinedit.h"
#include "couplings/couplingconstantdialog.h"
#include "couplings/couplingeditor.h"
#include "couplings/couplinggrid.h"
#include "display/analysisview.h"
#include "display/paintbox.h"
#include "display/resizablewindow.h"
#include "dialogs/userdialogs.h"
#include "engine/numtext.h"
#include "document/documentproject.h"
#include "document/savedfiles.h"
#include "export/calcdfile.h"
#include "export/dirmemory.h"
#include "export/safefile.h"
#include "observed/boundedfile.h"
#include "project/recentfiles.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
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
#include <string>

namespace velmora {

namespace {

// The one local file a drag carries; empty for anything else.
QString droppedFile(const QMimeData* data)
{
    // Several files at once count as nothing, since openFile takes one path and each opening would
    // replace the one before.
    if (!data || !data->hasUrls() || data->urls().size() != 1)
        return {};
    const QUrl url = data->urls().first();
    // A web link dragged from a browser is a URL too, but not a local file, and gives the empty
    // string.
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

bool startsWith(std::string_view text, std::string_view prefix)
{
    // substr stops at the end of the text, so a text shorter than the prefix simply compares
    // unequal: "ab" against "abc" is false.
    return text.substr(0, prefix.size()) == prefix;
}

// The observed file named on the first line of an observed-and-calculated file.
std::string observedPathOf(std::string_view bytes)
{
    // The caller must have checked that the bytes start with kObservedFileLinePrefix, or the
    // substr below could throw. Without a line break, find gives npos and the whole text is the
    // line.
    std::string_view line = bytes.substr(0, bytes.find('\n'));
    // A file with CRLF line ends would otherwise leave a carriage return at the end of the path,
    // and the file would not be found.
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return std::string(line.substr(kObservedFileLinePrefix.size()));
}

// A table with at least one row that Calculate would use.
bool hasUsableRow(const CouplingTable& table)
{
    // Rows are counted from 1 here; row 0 is left out. A count that is no number, zero or negative
    // does not make a row usable.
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
    // Any dot in the file name counts as a suffix: "run" becomes "run.velmora" while "run.1" stays
    // as it is. Dots in folder names do not matter.
    if (QFileInfo(path).fileName().contains(QLatin1Char('.')))
        return path;
    return path + QString::fromLatin1(kProjectSuffix.data(), static_cast<qsizetype>(kProjectSuffix.size()));
}

}  // namespace

// Call it after the File, Edit, View and recent-files menus and their actions are built, because
// it goes through their pointers without checking them.
void MainWindow::assignKeys()
{
    // Mnemonics underline a letter of each caption and change nothing else that is shown.
    struct Mnemonic {
        QAction* action;
        const char* text;
    };
    // Each letter after an ampersand occurs once in this table. Keep it so when adding an entry:
    // two equal letters in one menu make the key only step between them.
    for (const Mnemonic& m : {Mnemonic{ui_.fileMenu->menuAction(), "&File"}, Mnemonic{ui_.newAction, "&New"},
                              Mnemonic{ui_.openAction, "&Open\u2026"}, Mnemonic{ui_.saveProjectAction, "&Save Project"},
                              Mnemonic{ui_.saveProjectAsAction, "Save Project &As\u2026"},
                              Mnemonic{ui_.recentFilesMenu->menuAction(), "&Recent Files"},
                              Mnemonic{ui_.importObservedAction, "&Import_Observed_ESR_Spectrum"},
                              Mnemonic{ui_.saveCalculatedAction, "Save_&Calculated_Spectrum"},
                              Mnemonic{ui_.saveObservedCalculatedAction, "Save_Observed_and_Calculated_&Data"},
                              Mnemonic{ui_.savePictureAction, "Save_&Picture"}, Mnemonic{ui_.exitAction, "E&xit"},
                              Mnemonic{ui_.resizableViewAction, "Resi&zable View (On/Off)"},
                              Mnemonic{ui_.helpAction, "&Help"}, Mnemonic{ui_.fitAction, "Fi&t"}})
        m.action->setText(QString::fromUtf8(m.text));
    // The menus that other features add, so that every entry has its letter.
    viewMenu_->menuAction()->setText(QStringLiteral("&View"));
    analysisViewAction_->setText(QStringLiteral("&Analysis View"));
    // Not every platform theme defines the standard Quit key.
    ui_.exitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Setting a button's text replaces its shortcut, so a later change of this caption would have
    // to set F5 again.
    ui_.calculateButton->setShortcut(QKeySequence(Qt::Key_F5));
}

// True means the caller may replace the document. New, Open, a recent file and a drop all ask here
// first, as openFile itself does not.
bool MainWindow::settleUnsavedChanges()
{
    if (!hasUnsavedChanges())
        return true;
    const QString name = projectPath().isEmpty() ? QStringLiteral("The coupling table and settings")
                                                 : QStringLiteral("\"%1\"").arg(QFileInfo(projectPath()).fileName());
    switch (dialogs_.askUnsavedChanges(this, name + QStringLiteral(" have changes that are not saved. Save them?"))) {
    case UnsavedAnswer::Discard:
        return true;
    case UnsavedAnswer::Cancel:
        return false;
    case UnsavedAnswer::Save:
        break;
    }
    // saveProject returns nothing, and the user may cancel its dialog or the write may fail. The
    // unsaved mark tells the outcome: if it is still set, the answer is false and the document
    // stays.
    saveProject();
    return !hasUnsavedChanges();
}

// Entries appear in the order they are added here, with their plain captions; assignKeys puts in
// the mnemonics later.
void MainWindow::buildProjectMenu()
{
    auto add = [this](const char* name, const QString& text, const QKeySequence& keys) {
        auto* action = new QAction(text, ui_.fileMenu);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(keys);
        ui_.fileMenu->addAction(action);
        return action;
    };
    ui_.newAction = add("newAction", QStringLiteral("New"), QKeySequence(Qt::CTRL | Qt::Key_N));
    ui_.openAction = add("openAction", QStringLiteral("Open\u2026"), QKeySequence::Open);
    ui_.saveProjectAction = add("saveProjectAction", QStringLiteral("Save Project"), QKeySequence::Save);
    // Ctrl+Shift+S is the SaveAs key of the common desktops, but not every platform theme
    // defines one.
    ui_.saveProjectAsAction = add("saveProjectAsAction", QStringLiteral("Save Project As\u2026"),
                                  QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    ui_.recentFilesMenu = ui_.fileMenu->addMenu(QStringLiteral("Recent Files"));
    ui_.recentFilesMenu->setObjectName(QStringLiteral("recentFilesMenu"));
    buildEditMenu();
    // Closes the group of project commands; whatever is added to the File menu afterwards comes
    // below the line.
    ui_.fileMenu->addSeparator();

    connect(ui_.newAction, &QAction::triggered, this, &MainWindow::newDocument);
    connect(ui_.openAction, &QAction::triggered, this, &MainWindow::openDocument);
    connect(ui_.saveProjectAction, &QAction::triggered, this, &MainWindow::saveProject);
    connect(ui_.saveProjectAsAction, &QAction::triggered, this, &MainWindow::saveProjectAs);
    rebuildRecentFilesMenu();
}

void MainWindow::buildEditMenu()
{
    // The Edit menu follows File on the bar; its entries undo and redo the document's steps.
    ui_.editMenu = ui_.mainMenu->addMenu(QStringLiteral("&Edit"));
    ui_.editMenu->setObjectName(QStringLiteral("editMenu"));
    ui_.undoAction = new QAction(QStringLiteral("&Undo"), ui_.editMenu);
    ui_.undoAction->setObjectName(QStringLiteral("undoAction"));
    ui_.undoAction->setShortcut(QKeySequence::Undo);
    // Both entries start disabled, and showHistory then sets their state and captions from the
    // document.
    ui_.undoAction->setEnabled(false);
    ui_.redoAction = new QAction(QStringLiteral("&Redo"), ui_.editMenu);
    ui_.redoAction->setObjectName(QStringLiteral("redoAction"));
    ui_.redoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    ui_.redoAction->setEnabled(false);
    ui_.editMenu->addAction(ui_.undoAction);
    ui_.editMenu->addAction(ui_.redoAction);
    // Undo and redo go straight to the document, with no handler of the window in between; the
    // controls follow through showDocument.
    connect(ui_.undoAction, &QAction::triggered, document_, &Document::undo);
    connect(ui_.redoAction, &QAction::triggered, document_, &Document::redo);
}

// Builds the submenu anew from the stored list, so it must run after each change to that list, as
// rememberRecentFile and openRecentFile do.
void MainWindow::rebuildRecentFilesMenu()
{
    ui_.recentFilesMenu->clear();
    const QStringList files = loadRecentFiles();
    for (const QString& path : files) {
        QString text = path;
        // A single ampersand in a menu text would become a mnemonic: "R&D" has to be written
        // "R&&D" to show as it is. The data and the handler keep the real path.
        text.replace(QLatin1Char('&'), QLatin1String("&&"));
        QAction* action = ui_.recentFilesMenu->addAction(text);
        action->setData(path);
        connect(action, &QAction::triggered, this, [this, path] { openRecentFile(path); });
    }
    ui_.recentFilesMenu->setEnabled(!files.isEmpty());
}

void MainWindow::rememberRecentFile(const QString& path)
{
    // Stored as an absolute path, because the directory memory moves the working directory and a
    // relative entry would then point elsewhere.
    storeRecentFiles(recentFilesWith(loadRecentFiles(), QFileInfo(path).absoluteFilePath()));
    rebuildRecentFilesMenu();
}

// Chooses the reader by the file's content, not its name: a project, then a saved record, then a
// measured spectrum. Each failing route shows its own message and returns false, and a file joins
// the recent list only once opened.
bool MainWindow::openFile(const QString& path)
{
    // Read within velmora-calc's limits: a directory, a named pipe or a device is refused
    // before it is opened, and no file takes more than 64 MiB of memory.
    const BoundedRead file = readBoundedFile(nativePath(path), kMaxTableBytes);
    if (!file.ok()) {
        const std::string reason = readRefusalMessage(file, "a project, a table or a spectrum");
        dialogs_.showMessage(this, QStringLiteral("%1: %2").arg(path, QString::fromStdString(reason)));
        return false;
    }
    const std::string& bytes = *file.bytes;
    if (looksLikeProject(bytes)) {
        const ProjectRead read = readProject(bytes);
        // The project is read completely before the document is touched, so a damaged file leaves
        // the current work open.
        if (!read.project) {
            dialogs_.showMessage(this, QStringLiteral("%1: %2").arg(path, QString::fromStdString(read.error)));
            return false;
        }
        DocumentState opened = documentStateOf(*read.project);
        // The centre's bounds follow the points before the centre is shown.
        ui_.Obs_Center->setRange(1, opened.observed.empty() ? 10000 : opened.observed.nobs());
        // The state is moved away here, so anything needed from opened must be read above this
        // line.
        document_->open(std::move(opened));
        // A project brings its observed points along and loadObservedFile does not run, so the
        // centre's field is written here. The clamp keeps the index on a real point: a centre of
        // 1200 with 1000 points reads point 1000.
        if (observedShown()) {
            const ObservedSpectrum& observed = document_->observed();
            const auto centre = observed.point(std::clamp(overlay().obsCenter, 1, observed.nobs()));
            ui_.Center_Field->setText(centreFieldText(centre->field));
        }
        if (hasUsableRow(document_->gridTable()))
            calculate();
        document_->setProjectPath(path);
        // Marked as saved after the calculation, so the project just opened starts without unsaved
        // changes.
        document_->markSaved();
        rememberRecentFile(path);
        return true;
    }
    // Either heading marks a file saved by this program; the file with observed points also names
    // its spectrum on the first line.
    if (startsWith(bytes, kObservedFileLinePrefix) || startsWith(bytes, kRecordHeading))
        return openRecordFile(path, bytes);
    if (!loadObservedFile(path))
        return false;
    rememberRecentFile(path);
    return true;
}

bool MainWindow::openRecordFile(const QString& path, std::string_view bytes)
{
    // Starts from the present state and puts the record's contents into it. On an error the
    // document has not been changed yet.
    OpenedRecord opened = openRecord(bytes, document_->state());
    if (opened.error) {
        dialogs_.showMessage(this, QStringLiteral("%1: %2").arg(path, QString::fromStdString(*opened.error)));
        return false;
    }
    // Held while the table and then the spectrum are replaced, so that one calculation at the end
    // covers both. Do not return between here and the release, or the hold would stay on.
    holdCalculate_ = true;
    document_->open(std::move(*opened.state), document_->observedFiles());
    if (startsWith(bytes, kObservedFileLinePrefix)) {
        // The name was written in the file system's encoding, so it is decoded the same way before
        // Qt uses it.
        const QString observedPath = displayPath(observedPathOf(bytes));
        // A spectrum that is missing or cannot be read does not stop the opening: the user gets a
        // message, and the table and sigma remain.
        if (QFileInfo(observedPath).isFile())
            loadObservedFile(observedPath);
        else
            dialogs_.showMessage(this, QStringLiteral("The observed spectrum \"%1\" no longer exists; "
                                                      "only the table and sigma were opened.")
                                           .arg(observedPath));
    }
    holdCalculate_ = false;
    rememberRecentFile(path);
    calculate();
    // The window now shows what the file holds: nothing is unsaved yet.
    document_->markSaved();
    return true;
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt delivers the drop only if the drag was accepted on entering. What the file contains is
    // left to openFile.
    if (!droppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    // The path is taken out before the question is asked, as the event's data lasts only as long
    // as the drop.
    const QString path = droppedFile(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    if (settleUnsavedChanges())
        openFile(path);
}

void MainWindow::newDocument()
{
    if (!settleUnsavedChanges())
        return;
    // From here on the old document is gone, so the question about unsaved changes has to come
    // first.
    document_->reset();
    // The grid's copy and everything drawn from the last calculation go with the old document.
    table_ = document_->gridTable();
    // Kept equal to the new table as well. Otherwise the next showDocument would take the table
    // for moved and write over cell edits not yet handed over.
    shownTable_ = table_;
    ui_.couplingGrid->refresh();
    syncSelection();
    // The same bounds openFile sets for a project without observed points.
    ui_.Obs_Center->setRange(1, 10000);
    ui_.Center_Field->clear();
    ui_.plot->setPicture({});
    // The resizable window has a plot of its own, which would go on showing the old spectrum.
    resizableWindow_->plot()->setPicture({});
    // A coupling being typed belongs to a row that is gone.
    couplingConstantDialog_->hide();
    if (analysisView_)
        analysisView_->hide();
}

void MainWindow::openDocument()
{
    if (!settleUnsavedChanges())
        return;
    // The folder last used, or the starting one while none has been remembered.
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
    // Tested when chosen, since a listed file may have been moved or deleted meanwhile. The entry
    // is removed and the menu rebuilt before the message appears.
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
    // Checked here too because a plain Save arrives without mayReplace; a project must not
    // overwrite the measured data it was made from.
    if (refuseObservedInput(path))
        return false;
    // A failed write returns before the path and the saved mark change, so the document still
    // counts as unsaved and settleUnsavedChanges stops its caller.
    if (const auto reason = saveFileAtomically(nativePath(path), writeProject(projectOf(document_->state())))) {
        dialogs_.showMessage(this, QString::fromStdString(*reason));
        return false;
    }
    document_->setProjectPath(path);
    document_->markSaved();
    rememberRecentFile(path);
    return true;
}

// A known project file is written over without asking; only a project with no path yet goes
// through the dialog.
void MainWindow::saveProject()
{
    if (projectPath().isEmpty()) {
        saveProjectAs();
        return;
    }
    writeProjectTo(projectPath());
}

void MainWindow::saveProjectAs()
{
    // A project's own folder and name come first; without one, the folder last used.
    const QFileInfo project(projectPath());
    // For a project at "/data/run.velmora" the dialog starts in "/data" with "run.velmora"
    // proposed; without a project the name is empty.
    const QString folder = projectPath().isEmpty() ? displayPath(dirMemory_.dirinfo) : project.absolutePath();
    const QString proposal = projectPath().isEmpty() ? QString() : project.fileName();
    const QString chosen = dialogs_.getSaveFileName(this, folder, proposal);
    if (chosen.isEmpty())
        return;
    // Asked about the file the project really goes to, suffix and all.
    const QString target = withProjectSuffix(chosen);
    if (!mayReplace(target))
        return;
    // The suffix changes only the file name, so the chosen path and the target share one folder.
    rememberDirectoryOf(chosen);
    writeProjectTo(target);
}

}  // namespace velmora
