// The File menu's data commands of the main window: importing a measured spectrum and saving
// the calculated spectrum and the observed-and-calculated data. The reading, writing and naming
// are done by the Qt-free modules; these handlers hand them the document.

#include "app/mainwindow.h"

#include "app/spinedit.h"
#include "dialogs/userdialogs.h"
#include "document/savedfiles.h"
#include "export/dirmemory.h"
#include "export/proposedname.h"
#include "export/safefile.h"
#include "export/samefile.h"
#include "observed/observedimport.h"
#include "observed/overlaycheck.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

#include <filesystem>
#include <string>

namespace velmora {

namespace {

// File names as the file system spells them.
std::string nativePath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}
QString displayPath(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// The save dialog with the numbered name next to the imported file; empty when cancelled.
QString askSaveFile(MainWindow& form, const char* tag)
{
    const std::string& dirinfo = form.dirMemory().dirinfo;
    const std::string proposal = proposedSaveName(nativePath(form.fileDum()), tag);
    return form.dialogs().getSaveFileName(&form, displayPath(dirinfo), displayPath(proposal));
}

bool saveBytes(MainWindow& form, const QString& chosen, const std::string& bytes)
{
    if (const auto reason = saveFileAtomically(nativePath(chosen), bytes)) {
        form.dialogs().showMessage(&form, QString::fromStdString(*reason));
        return false;
    }
    return true;
}

// The import's message: the fixed format message as it stands, anything else with the file
// (and line) it concerns.
QString importFailureMessage(const QString& path, const ObservedImport& imported)
{
    const QString error = QString::fromStdString(imported.error.value_or(std::string()));
    if (imported.error == kDataFormatMessage)
        return error;
    QString where = path;
    if (imported.errorLine > 0)
        where += QStringLiteral(", line %1").arg(imported.errorLine);
    return where + QStringLiteral(": ") + error;
}

}  // namespace

void MainWindow::rememberDirectoryOf(const QString& chosen)
{
    const DirMemoryUpdate update = rememberDirectory(nativePath(chosen), dirMemory_.dirinfo0);
    dirMemory_.dirinfo = update.dirinfo;
    if (const auto notice = dirMemoryNotice_.take(update))
        dialogs_.showMessage(this, QString::fromStdString(*notice));
}

bool MainWindow::refuseObservedInput(const QString& path)
{
    std::vector<std::filesystem::path> inputs = document_->observedFiles();
    // A project restores FileDum without reading the file; an absolute name still counts.
    if (const std::filesystem::path named = nativePath(fileDum()); named.is_absolute())
        for (std::filesystem::path& file : observedInputFiles(named))
            inputs.push_back(std::move(file));
    if (const auto refusal = overwritesInput(nativePath(path), inputs)) {
        dialogs_.showMessage(this, QString::fromStdString(*refusal));
        return true;
    }
    return false;
}

bool MainWindow::mayReplace(const QString& path)
{
    if (refuseObservedInput(path))
        return false;
    return !QFileInfo::exists(path) || dialogs_.confirmReplace(this, path);
}

void MainWindow::importObserved()
{
    const std::string& start = dirMemory_.dirinfo.empty() ? dirMemory_.dirinfo0 : dirMemory_.dirinfo;
    const QString path = dialogs_.getOpenFileName(this, displayPath(start));
    if (path.isEmpty())
        return;
    // Remembered before the file is read, so a file that then fails still sets the directory.
    rememberDirectoryOf(path);

    loadObservedFile(path);
}

bool MainWindow::loadObservedFile(const QString& path)
{
    ObservedImport imported = importObservedSpectrum(nativePath(path));
    if (!imported.ok()) {
        // The previous spectrum, the overlay controls and FileDum stay as they were, so a later
        // save still names the file its observed points came from.
        dialogs_.showMessage(this, importFailureMessage(path, imported));
        return false;
    }

    const int nobs = imported.spectrum->nobs();
    // Absolute now: the directory memory moves the working directory later.
    document_->setObserved(std::move(*imported.spectrum), path.toStdString(),
                           observedInputFiles(std::filesystem::absolute(nativePath(path))));
    // Both values are set before anything is drawn: redrawing as each changes would draw
    // with the previous centre. One redraw follows, also when neither value changed, so the
    // picture and Center_Field always show the spectrum just read.
    ui_.Obs_Center->setRange(1, nobs);
    document_->setObsDisp(1);
    Overlay placed = overlay();
    placed.obsCenter = imported.obsCenter;
    document_->setOverlay(placed);
    if (imported.frequencyGHz)
        offerFrequency(*imported.frequencyGHz);
    offerDetection(imported.detection);
    overlayMoved();
    return true;
}

void MainWindow::saveCalculatedSpectrum()
{
    if (!document_->hasSpectrum())
        return;
    const QString chosen = askSaveFile(*this, kCalcdTag);
    if (chosen.isEmpty() || !mayReplace(chosen))
        return;
    rememberDirectoryOf(chosen);
    // The points of the last Calculate, whatever no_points says now, and the line shape that
    // broadened them, whatever the panel says now.
    if (saveBytes(*this, chosen, calculatedFileOf(*document_)))
        document_->markSaved();
}

void MainWindow::saveObservedAndCalculatedData()
{
    if (!document_->hasSpectrum() || !observedShown())
        return;
    // A value still being typed outside its control's bounds (a centre beyond the points, a
    // zero scale) is refused before the user is asked for a name.
    const Overlay values = overlay();
    if (const auto reason = overlayError(values, document_->observed().nobs())) {
        dialogs_.showMessage(this, QString::fromStdString(*reason));
        return;
    }
    const QString chosen = askSaveFile(*this, kObcalTag);
    if (chosen.isEmpty() || !mayReplace(chosen))
        return;
    rememberDirectoryOf(chosen);
    const ObservedCalculatedFile file = observedCalculatedFileOf(*document_, nativePath(fileDum()));
    if (file.error) {
        dialogs_.showMessage(this, QString::fromStdString(*file.error));
        return;
    }
    if (saveBytes(*this, chosen, file.bytes))
        document_->markSaved();
}

}  // namespace velmora
