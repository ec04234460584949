#pragma once
// The main window as the GUI tests start it: dialogs answered by RecordingDialogs, a fresh
// directory holding "start" and "data", the start folder as the working directory (the file
// commands change it) and as the directory memory's start, the recent-files list in a settings
// file of this run only, and quits counted instead of ending the run.

#include "app/mainwindow.h"
#include "document/documentproject.h"
#include "tests/support/findcontrol.h"
#include "tests/support/recordingdialogs.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

class QAction;

namespace velmora::testing {

class MainWindowFixture {
public:
    // Makes the folders, enters the start folder and empties the recent-files list; no window yet.
    MainWindowFixture();
    // Closes the fixture's window and goes back to the working directory of before.
    ~MainWindowFixture();
    MainWindowFixture(const MainWindowFixture&) = delete;
    MainWindowFixture& operator=(const MainWindowFixture&) = delete;

    // The folders were made and entered.
    bool ready() const { return ready_; }
    // The fresh directory, and a path in it beside "start" and "data".
    QString root() const { return tmp_.path(); }
    QString filePath(const QString& name) const { return tmp_.filePath(name); }

    // A new main window on these dialogs and folders, shown (a warning when it never appeared).
    // `active` also waits until it is the active window: keys reach a window's shortcuts only then.
    std::unique_ptr<MainWindow> makeWindow(bool active = false);
    // Makes the fixture's own window; false when it never appeared.
    bool open(bool active = false);
    MainWindow& window() { return *window_; }
    // Closes the fixture's window now (the dialogs and folders stay).
    void close() { window_.reset(); }

    template <class T>
    T* control(const char* name)
    {
        return findControl<T>(*window_, name);
    }

    // Clicks `menuName` on the menu bar of `w`, then its entry `actionName`.
    static void clickMenuItem(MainWindow& w, const char* menuName, const char* actionName);
    void clickMenuItem(const char* menuName, const char* actionName) { clickMenuItem(*window_, menuName, actionName); }
    // Clicks `menuName` on the menu bar, its submenu `submenuName`, then the submenu's `actionName`.
    static void clickSubmenuItem(MainWindow& w, const char* menuName, const char* submenuName, const char* actionName);
    void clickSubmenuItem(const char* menuName, const char* submenuName, const char* actionName)
    {
        clickSubmenuItem(*window_, menuName, submenuName, actionName);
    }
    // Clicks an entry of the menu bar itself (a menu's title, or a command on the bar).
    static void clickBar(MainWindow& w, QAction* action);
    // Clicks Calculate.
    static void calculate(MainWindow& w);
    void calculate() { calculate(*window_); }
    // Puts `table` into the grid as a program would (no click): one table step of the document.
    static void showTable(MainWindow& w, const CouplingTable& table);
    void showTable(const CouplingTable& table) { showTable(*window_, table); }

    // Writes `project` to a file of the fixture's directory and opens it as File > Open does.
    bool openProject(const Project& project, const QString& name = QStringLiteral("opened.velmora"));

    RecordingDialogs dialogs;
    QString startDir, dataDir;
    // What the next window's directory memory starts with: startDir, nothing remembered.
    DirMemory dirMemory;
    int quits = 0;  // times a window ended the program

private:
    std::unique_ptr<MainWindow> newWindow();

    QTemporaryDir tmp_;
    QString savedCwd_;
    bool ready_ = false;
    std::unique_ptr<MainWindow> window_;  // after `dialogs`: it goes first
};

}  // namespace velmora::testing
