// velmora: the desktop program.

#include "export/dirmemory.h"
#include "app/mainwindow.h"
#include "dialogs/userdialogs.h"

#include <QApplication>

#include <filesystem>
#include <system_error>

int main(int argc, char** argv)
{
    // Module state comes first, before any window exists.
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    velmora::DirMemory dirMemory = velmora::startupDirMemory(ec ? std::filesystem::path() : cwd);

    QApplication app(argc, argv);
    velmora::QtUserDialogs dialogs;
    velmora::MainWindow mainWindow(dialogs, std::move(dirMemory));
    mainWindow.show();
    return app.exec();
}
