/*
 * Drives a real main window with simulated mouse clicks and keys, finding menus, actions and
 * buttons by object name. The constructor prepares folders, working directory and settings before
 * any window exists, and newWindow then connects each window to the fixture's dialogs, directory
 * memory and quit counter. Menu helpers wait for each popup to be exposed before clicking inside
 * it. Their failed checks leave only the helper, so the calling test runs on.
 */
#include "tests/support/mainwindowfixture.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <fstream>

namespace velmora::testing {

namespace {

// Once per run: the settings (the recent-files list) go to a folder of this run.
void isolateSettings()
{
    // Static, so the folder outlasts each fixture and the path set once below stays valid for the
    // whole run.
    static QTemporaryDir settingsDir;
    static const bool done = [] {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
        return true;
    }();
    (void)done;
    // Cleared for every fixture, so files opened by one test do not show up in the next one's
    // list.
    QSettings(QSettings::IniFormat, QSettings::UserScope, "Velmora", "velmora").clear();
}

// The window is shown and exposed, or with `active` the active window.
bool appeared(MainWindow& w, bool active)
{
    w.show();
    if (!active)
        return QTest::qWaitForWindowExposed(&w);
    w.activateWindow();
    return QTest::qWaitForWindowActive(&w);
}

}  // namespace

MainWindowFixture::MainWindowFixture() : savedCwd_(QDir::currentPath())
{
    startDir = tmp_.filePath(QStringLiteral("start"));
    dataDir = tmp_.filePath(QStringLiteral("data"));
    dirMemory = DirMemory{startDir.toStdString(), ""};
    // The order matters: the start folder must exist before it can be entered, and the first
    // failure skips the rest and leaves ready_ false.
    ready_ = tmp_.isValid() && QDir().mkpath(startDir) && QDir().mkpath(dataDir) && QDir::setCurrent(startDir);
    isolateSettings();
}

MainWindowFixture::~MainWindowFixture()
{
    // The window goes first, then the working directory is restored, so the process has left the
    // temporary folder before tmp_ removes it.
    window_.reset();
    QDir::setCurrent(savedCwd_);
}

std::unique_ptr<MainWindow> MainWindowFixture::newWindow()
{
    auto w = std::make_unique<MainWindow>(dialogs, dirMemory);
    // The function captures this, so a window handed out by makeWindow must not quit after the
    // fixture is gone.
    w->setQuitFunction([this] { ++quits; });
    return w;
}

std::unique_ptr<MainWindow> MainWindowFixture::makeWindow(bool active)
{
    std::unique_ptr<MainWindow> w = newWindow();
    if (!appeared(*w, active))
        qWarning("window not shown or not active");
    return w;
}

bool MainWindowFixture::open(bool active)
{
    window_ = newWindow();
    // The window is created even when the folders failed, but then it is not shown and the result
    // is false.
    return ready_ && appeared(*window_, active);
}

void MainWindowFixture::clickMenuItem(MainWindow& w, const char* menuName, const char* actionName)
{
    auto* menu = findControl<QMenu>(w, menuName);
    clickBar(w, menu->menuAction());
    QVERIFY2(QTest::qWaitForWindowExposed(menu), menuName);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(findControl<QAction>(w, actionName)).center());
}

void MainWindowFixture::clickSubmenuItem(MainWindow& w, const char* menuName, const char* submenuName,
                                         const char* actionName)
{
    auto* menu = findControl<QMenu>(w, menuName);
    clickBar(w, menu->menuAction());
    QVERIFY2(QTest::qWaitForWindowExposed(menu), menuName);
    auto* submenu = findControl<QMenu>(w, submenuName);
    // The click marks the entry; Right opens its submenu (a click alone opens it only after the
    // pointer's hover delay, which the offscreen platform does not always run).
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(submenu->menuAction()).center());
    QCOMPARE(menu->activeAction(), submenu->menuAction());
    // The click may already have opened the submenu; then no key is sent.
    if (!submenu->isVisible())
        QTest::keyClick(menu, Qt::Key_Right);
    QVERIFY2(QTest::qWaitForWindowExposed(submenu), submenuName);
    QTest::mouseClick(submenu, Qt::LeftButton, {},
                      submenu->actionGeometry(findControl<QAction>(w, actionName)).center());
}

void MainWindowFixture::clickBar(MainWindow& w, QAction* action)
{
    QMenuBar* bar = findControl<QMenuBar>(w, "MainMenu1");
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(action).center());
}

void MainWindowFixture::calculate(MainWindow& w)
{
    QTest::mouseClick(findControl<QPushButton>(w, "Calculate"), Qt::LeftButton);
}

void MainWindowFixture::showTable(MainWindow& w, const CouplingTable& table)
{
    w.table() = table;
    w.refreshTable();
}

bool MainWindowFixture::openProject(const Project& project, const QString& name)
{
    const QString path = filePath(name);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // openFile reads it. A window must have been made with open() first.
    std::ofstream(QFile::encodeName(path).toStdString(), std::ios::binary) << writeProject(project);
    return window_->openFile(path);
}

}  // namespace velmora::testing
