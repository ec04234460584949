// velmora: the desktop program.

#include "export/dirmemory.h"
#include "app/mainwindow.h"
#include "app/userdialogs.h"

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
    velmora::TForm1 form1(dialogs, std::move(dirMemory));
    form1.show();
    return app.exec();
}
