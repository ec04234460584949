// File > Save_Picture: the plot of the last Calculate as a PNG or SVG file.

#include "app/mainwindow.h"

#include "dialogs/userdialogs.h"
#include "display/plotexport.h"
#include "export/proposedname.h"
#include "export/safefile.h"

#include <QFileInfo>

#include <filesystem>

namespace velmora {

// Every question is asked before anything is encoded or written, so cancelling at any of them
// leaves the disk and the remembered directory as they were.
void MainWindow::savePicture()
{
    if (!document_->hasSpectrum())
        return;

    const std::string proposal = proposedSaveName(document_->fileDum(), kPlotTag, kPlotExtension);
    const QString chosen =
        dialogs_.getSaveFileName(this, QString::fromStdString(dirMemory_.dirinfo), QString::fromStdString(proposal));
    if (chosen.isEmpty())
        return;
    // The chosen name alone decides the format, and an unsuitable name is turned down before the
    // replace and size questions.
    const std::optional<PictureFormat> format = pictureFormatFor(chosen);
    if (!format) {
        dialogs_.showMessage(this, QStringLiteral("A picture is saved as PNG or SVG: choose a file name ending "
                                                  "in \".png\" or \".svg\" instead of \"%1\".")
                                       .arg(QFileInfo(chosen).fileName()));
        return;
    }
    if (!mayReplace(chosen))
        return;
    const std::optional<QSize> size =
        dialogs_.getPictureSize(this, kDefaultPictureSize, kMinPictureSide, kMaxPictureSide);
    if (!size)
        return;

    // Absolute before the directory memory changes the current directory.
    const std::string path = QFileInfo(chosen).absoluteFilePath().toStdString();
    rememberDirectoryOf(QString::fromStdString(path));

    // What Calculate last drew on the screen, from the same document.
    const EncodedPicture picture = encodePicture(*format, *size, pictureInput());
    // The picture is encoded fully in memory first, so a failure here leaves an existing file of
    // that name untouched.
    if (!picture.error.isEmpty()) {
        dialogs_.showMessage(this, picture.error);
        return;
    }
    // The length is passed explicitly because PNG data contains zero bytes, at which a plain C
    // string would end. The view borrows picture.bytes, which outlives the call.
    const auto error =
        saveFileAtomically(std::filesystem::path(path),
                           std::string_view(picture.bytes.constData(), static_cast<std::size_t>(picture.bytes.size())));
    // Unlike the two data exports, a saved picture does not call markSaved, so unsaved changes
    // stay unsaved.
    if (error)
        dialogs_.showMessage(this, QString::fromStdString(*error));
}

}  // namespace velmora
