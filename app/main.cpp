// velmora [FILE]: the desktop program, opening FILE (a project, a saved file or a spectrum).

#include "app/mainwindow.h"
#include "dialogs/userdialogs.h"
#include "export/dirmemory.h"
#include "export/safefile.h"

#include <QApplication>

#include <filesystem>
#include <system_error>

int main(int argc, char** argv)
{
    // A file-size limit must make a save fail with a message, not end the program and leave
    // its temporary file behind.
    velmora::ignoreFileSizeSignal();
    // Module state comes first, before any window exists.
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    velmora::DirMemory dirMemory = velmora::startupDirMemory(ec ? std::filesystem::path() : cwd);

    QApplication app(argc, argv);
    velmora::QtUserDialogs dialogs;
    velmora::MainWindow mainWindow(dialogs, std::move(dirMemory));
    mainWindow.show();
    // velmora FILE: the file is opened as File > Open would open it.
    const QStringList args = QCoreApplication::arguments();
    if (args.size() > 1)
        mainWindow.openFile(args.at(1));
    return app.exec();
}
