/*
 * Puts up Qt's own modal dialogs, each call blocking until the user has answered.
 */
#include "userdialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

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
    // Joining the folder and the name opens the dialog there with the name filled in; without a
    // folder the bare name leaves the place to Qt.
    const QString start = dir.isEmpty() ? proposedName : QDir(dir).filePath(proposedName);
    return QFileDialog::getSaveFileName(parent, QString(), start, QString(), nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

} // namespace velmora
