/*
 * Answers the program's questions with modal Qt dialogs. Each method builds its box on the stack,
 * runs it with exec() or a static QFileDialog call, and turns the result into a plain value, so no
 * dialog outlives its call and the class keeps no state. Dismissing a dialog comes back as an
 * empty path, an empty optional, No or Cancel.
 */
#include "dialogs/userdialogs.h"

#include "dialogs/figuresizedialog.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QMessageBox>
#include <QSpinBox>

namespace velmora {

void QtUserDialogs::showMessage(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Velmora"), text, QMessageBox::Ok, parent);
    box.exec();
}

QString QtUserDialogs::getOpenFileName(QWidget* parent, const QString& dir)
{
    return QFileDialog::getOpenFileName(parent, QString(), dir);
}

QString QtUserDialogs::getSaveFileName(QWidget* parent, const QString& dir, const QString& proposedName)
{
    // With no folder the bare name is passed, which leaves the starting folder to Qt.
    const QString start = dir.isEmpty() ? proposedName : QDir(dir).filePath(proposedName);
    return QFileDialog::getSaveFileName(parent, QString(), start, QString(), nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

std::optional<QSize> QtUserDialogs::getPictureSize(QWidget* parent, QSize proposed, int minSide, int maxSide)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Save_Picture"));
    // The range is set before the value, so a proposed side outside it is pulled to the nearest
    // bound: with minSide 16, a proposed 10 starts at 16. The boxes are children of the dialog and
    // are deleted with it, so their values must be read before this method returns.
    const auto sideBox = [&dialog, minSide, maxSide](int value) {
        auto* box = new QSpinBox(&dialog);
        box->setRange(minSide, maxSide);
        box->setSuffix(QStringLiteral(" px"));
        box->setValue(value);
        return box;
    };
    QSpinBox* width = sideBox(proposed.width());
    QSpinBox* height = sideBox(proposed.height());
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* form = new QFormLayout(&dialog);
    form->addRow(QStringLiteral("Width:"), width);
    form->addRow(QStringLiteral("Height:"), height);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return QSize(width->value(), height->value());
}

std::optional<FigureSize> QtUserDialogs::getFigureSize(QWidget* parent, const FigureSize& proposed, bool withResolution)
{
    FigureSizeDialog dialog(proposed, withResolution, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // Read after exec() has returned; the controls still exist because the dialog is a local
    // object.
    return dialog.size();
}

bool QtUserDialogs::askYesNo(QWidget* parent, const QString& question)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Velmora"), question, QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.setDefaultButton(QMessageBox::Yes);
    // Escape and the window's close button report this button, so a dismissed question counts as
    // No although Return answers Yes.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

UnsavedAnswer QtUserDialogs::askUnsavedChanges(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Velmora"), text,
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
    box.setDefaultButton(QMessageBox::Save);
    // Only an explicit Save or Discard is passed on as such; everything else, including closing
    // the box, ends in Cancel, so that dismissing the warning never discards changes.
    switch (box.exec()) {
    case QMessageBox::Save:
        return UnsavedAnswer::Save;
    case QMessageBox::Discard:
        return UnsavedAnswer::Discard;
    default:
        return UnsavedAnswer::Cancel;
    }
}

// The sentence is looked up in Qt's own "QFileDialog" translation context, so its text must match
// Qt's source string exactly; without a match the English text is shown. Only the file name is
// inserted, not its folder.
bool QtUserDialogs::confirmReplace(QWidget* parent, const QString& path)
{
    // The file dialog's own question, in its own words and translation.
    const QString question =
        QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?")
            .arg(QFileInfo(path).fileName());
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Velmora"), question, QMessageBox::Yes | QMessageBox::No,
                    parent);
    // Unlike askYesNo, Return here means No, so replacing a file takes a deliberate choice.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace velmora
