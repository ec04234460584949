// velmora [FILE]: the desktop program, opening FILE (a project, a saved file or a spectrum).
// velmora --figure OUT [--figure-size WxH] FILE: writes FILE's analysis view as a figure and
// ends (app/figurecommand.h), on the offscreen platform unless another one is named.
//
// With VELMORA_STATE_OUT=PATH in the environment the program runs unattended: messages go to
// standard error instead of message boxes (questions are answered "no"), and once FILE is
// opened the window's state is written to PATH as a project and the program ends, with status
// 0 when FILE was opened and 1 when it was not. Scripts and tests use it to check what a file
// brings on screen.

#include "app/figurecommand.h"
#include "app/mainwindow.h"
#include "document/documentproject.h"
#include "dialogs/userdialogs.h"
#include "export/dirmemory.h"
#include "export/safefile.h"
#include "project/project.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

#include <filesystem>
#include <iostream>
#include <optional>
#include <system_error>

namespace {

// Dialogs for an unattended run: nothing waits for a user.
class UnattendedDialogs final : public velmora::UserDialogs {
public:
    void showMessage(QWidget*, const QString& text) override { std::cerr << text.toStdString() << '\n'; }
    QString getOpenFileName(QWidget*, const QString&) override { return {}; }
    QString getSaveFileName(QWidget*, const QString&, const QString&) override { return {}; }
    std::optional<QSize> getPictureSize(QWidget*, QSize, int, int) override { return std::nullopt; }
    bool askYesNo(QWidget*, const QString&) override { return false; }
    velmora::UnsavedAnswer askUnsavedChanges(QWidget*, const QString&) override
    {
        return velmora::UnsavedAnswer::Discard;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    // A file-size limit must make a save fail with a message, not end the program and leave
    // its temporary file behind.
    velmora::ignoreFileSizeSignal();
    if (velmora::asksForFigure(argc, argv)) {
        // No window is shown, so none needs a display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        const velmora::FigureCommandParse parse = velmora::parseFigureCommand(QCoreApplication::arguments());
        if (!parse.command) {
            std::cerr << "velmora: " << parse.error.toStdString() << '\n';
            return 2;
        }
        return velmora::runFigureCommand(*parse.command);
    }
    // Module state comes first, before any window exists.
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    velmora::DirMemory dirMemory = velmora::startupDirMemory(ec ? std::filesystem::path() : cwd);

    QApplication app(argc, argv);
    const QString stateOut = qEnvironmentVariable("VELMORA_STATE_OUT");
    velmora::QtUserDialogs interactive;
    UnattendedDialogs unattended;
    velmora::UserDialogs& dialogs = stateOut.isEmpty() ? static_cast<velmora::UserDialogs&>(interactive) : unattended;
    velmora::MainWindow mainWindow(dialogs, std::move(dirMemory));
    mainWindow.show();
    // velmora FILE: the file is opened as File > Open would open it.
    const QStringList args = QCoreApplication::arguments();
    const bool opened = args.size() > 1 && mainWindow.openFile(args.at(1));
    if (stateOut.isEmpty())
        return app.exec();

    // Once the events that the opening queued have run, as a user would see the window.
    int status = opened ? 0 : 1;
    QTimer::singleShot(0, &app, [&] {
        const std::string state = velmora::writeProject(velmora::projectOf(mainWindow.document().state()));
        if (const auto reason = velmora::saveFileAtomically(QFile::encodeName(stateOut).toStdString(), state)) {
            std::cerr << *reason << '\n';
            status = 2;
        }
        mainWindow.setQuitFunction([] {});
        QCoreApplication::exit(status);
    });
    app.exec();
    return status;
}
