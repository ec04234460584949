// Open, Save Project, Save Project As and Recent Files, driven through the File menu on the
// offscreen platform with RecordingDialogs answering the dialogs and real files on disk.

#include "app/mainwindow.h"
#include "app/spinedit.h"
#include "couplings/couplingconstantdialog.h"
#include "export/calcdfile.h"
#include "tests/support/findcontrol.h"
#include "tests/support/recordingdialogs.h"
#include "tests/support/tables.h"

#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QMimeData>
#include <QUndoStack>
#include <QUrl>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace velmora;
using velmora::testing::findControl;
using velmora::testing::makeTable;
using velmora::testing::RecordingDialogs;

namespace {

const QByteArray kFivePoints = "3345.00\t10\r\n3345.50\t30\r\n3346.00\t-50\r\n3346.50\t150\r\n3347.00\t0\r\n";

// Every control whose text a project keeps or follows from what it keeps.
const char* const kTextControls[] = {"sigma_disp", "sigma2_disp",  "Y_factor",      "gauss_min",
                                     "gauss_max",  "X_Scale_Disp", "Y_Margin_Disp", "Center_Field"};
const char* const kSpinControls[] = {"no_points",  "X_Scale", "Y_Margin", "Obs_Disp",     "Obs_Center",
                                     "Field_Fine", "Y_scale", "Y_offset", "col_selected", "row_selected"};

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll();
}

velmora::testing::Row nitrogen()
{
    return {"14N (I=1)", "2", "1", "15.3", "99.6"};
}

bool sameRowsAs(const CouplingTable& a, const CouplingTable& b)
{
    if (a.rowCount() != b.rowCount())
        return false;
    for (int r = 0; r < a.rowCount(); ++r)
        if (a.row(r) != b.row(r))
            return false;
    return true;
}

}  // namespace

class ProjectTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void projectCommandsComeFirstInTheFileMenu();
    void savedProjectReopensWithEveryControlAndCell();
    void projectSaveUsesTheRememberedDirectoryAndUpdatesIt();
    void saveProjectWritesAgainWithoutAsking();
    void openingASavedCalculatedFileRestoresTableAndSigma();
    void openingAnObcalFileReimportsItsObservedSpectrum();
    void openingAnObcalFileWhoseSpectrumIsGoneSaysSo();
    void openingAnyOtherFileImportsItAsObserved();
    void damagedProjectIsRefusedAndChangesNothing_data();
    void damagedProjectIsRefusedAndChangesNothing();
    void whatCannotBeReadWhollyIsRefusedAndTheWindowStays_data();
    void whatCannotBeReadWhollyIsRefusedAndTheWindowStays();
    void recentFilesListOpenedFilesAndDropMissingOnes();

    void titleShowsTheProjectAndUnsavedChanges();
    void unsavedChangesAreAskedAboutOnlyWhenThereAreSome_data();
    void unsavedChangesAreAskedAboutOnlyWhenThereAreSome();
    void openAsksBeforeReplacingUnsavedWork();
    void savingDataFilesCountsAsSaving();
    void undoAndRedoStepThroughTableChanges();
    void undoBringsBackTheTableAnOpenReplaced();
    void everyEditorChangeIsOneUndoStep();
    void droppedFileIsOpened();
    void keysReachTheCommands();

private:
    template <class T>
    T* control(MainWindow& w, const char* name)
    {
        return findControl<T>(w, name);
    }
    std::unique_ptr<MainWindow> makeForm()
    {
        auto form = std::make_unique<MainWindow>(*dialogs_, DirMemory{startDir_.toStdString(), ""});
        form->setQuitFunction([] {});
        form->show();
        form->activateWindow();
        // Keys reach a window's shortcuts only while it is the active one.
        if (!QTest::qWaitForWindowActive(form.get()))
            qWarning("window not active");
        return form;
    }
    void clickFileItem(MainWindow& w, const char* actionName)
    {
        QMenuBar* bar = control<QMenuBar>(w, "MainMenu1");
        QMenu* file = control<QMenu>(w, "File1");
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file->menuAction()).center());
        QVERIFY(QTest::qWaitForWindowExposed(file));
        QTest::mouseClick(file, Qt::LeftButton, {}, file->actionGeometry(control<QAction>(w, actionName)).center());
    }
    void open(MainWindow& w, const QString& path)
    {
        dialogs_->openAnswers << path;
        clickFileItem(w, "openAction");
    }
    void saveProjectAs(MainWindow& w, const QString& path)
    {
        dialogs_->saveAnswers << path;
        clickFileItem(w, "saveProjectAsAction");
    }
    // A window with two rows, changed line-shape and range controls and an aligned overlay.
    void fillWindow(MainWindow& w)
    {
        w.table() = makeTable({velmora::testing::proton(), nitrogen()});
        w.refreshTable();
        writeFile(dataDir_ + "/scan.txt", kFivePoints);
        dialogs_->openAnswers << dataDir_ + "/scan.txt";
        clickFileItem(w, "ImportObservedESRSpectrum1");
        control<QCheckBox>(w, "CheckBox1")->click();
        // Set as the arrows would set them (typing runs Calculate on every keystroke).
        control<SpinEdit>(w, "no_points")->setValue(1500);
        control<SpinEdit>(w, "X_Scale")->setValue(23);
        control<SpinEdit>(w, "Y_Margin")->setValue(7);
        control<SpinEdit>(w, "Obs_Center")->setValue(4);
        control<SpinEdit>(w, "Field_Fine")->setValue(-3);
        control<SpinEdit>(w, "Y_scale")->setValue(250);
        control<SpinEdit>(w, "Y_offset")->setValue(-12);
        QTest::mouseClick(control<QPushButton>(w, "Calculate"), Qt::LeftButton);
        QVERIFY(w.calculator().hasSpectrum());
        QVERIFY2(dialogs_->messages.isEmpty(), qPrintable(dialogs_->messages.join('\n')));
    }
    void drop(MainWindow& w, const QString& path)
    {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        const QPointF at(100, 100);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&w, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&w, &dropped);
    }
    QByteArray savedCalculated(MainWindow& w, const QString& name)
    {
        dialogs_->saveAnswers << dataDir_ + "/" + name;
        clickFileItem(w, "SaveCalculatedSpectrum1");
        return readFile(dataDir_ + "/" + name);
    }

    std::unique_ptr<QTemporaryDir> tmp_;
    QString startDir_, dataDir_, savedCwd_;
    std::unique_ptr<RecordingDialogs> dialogs_;
};

void ProjectTest::initTestCase()
{
    // The recent-files list lives in a settings file of this run only.
    static QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
}

void ProjectTest::init()
{
    tmp_ = std::make_unique<QTemporaryDir>();
    startDir_ = tmp_->filePath("start");
    dataDir_ = tmp_->filePath("data");
    for (const QString& d : {startDir_, dataDir_})
        QVERIFY(QDir().mkpath(d));
    savedCwd_ = QDir::currentPath();
    QVERIFY(QDir::setCurrent(startDir_));
    dialogs_ = std::make_unique<RecordingDialogs>();
    QSettings(QSettings::IniFormat, QSettings::UserScope, "Velmora", "velmora").clear();
}

void ProjectTest::cleanup()
{
    dialogs_.reset();
    QDir::setCurrent(savedCwd_);
    tmp_.reset();
}

void ProjectTest::projectCommandsComeFirstInTheFileMenu()
{
    auto w = makeForm();
    QStringList texts;
    for (QAction* a : control<QMenu>(*w, "File1")->actions())
        if (!a->isSeparator())
            texts << QString(a->text()).remove(QLatin1Char('&'));
    QCOMPARE(texts, (QStringList{"Open\u2026", "Save Project", "Save Project As\u2026", "Recent Files",
                                 "Import_Observed_ESR_Spectrum", "Save_Calculated_Spectrum",
                                 "Save_Observed_and_Calculated_Data", "Save_Picture", "Exit"}));
    QCOMPARE(control<QAction>(*w, "openAction")->shortcut(), QKeySequence("Ctrl+O"));
    QCOMPARE(control<QAction>(*w, "saveProjectAction")->shortcut(), QKeySequence("Ctrl+S"));
    QCOMPARE(control<QAction>(*w, "saveProjectAsAction")->shortcut(), QKeySequence("Ctrl+Shift+S"));
}

void ProjectTest::savedProjectReopensWithEveryControlAndCell()
{
    auto first = makeForm();
    fillWindow(*first);
    const QByteArray calcd = savedCalculated(*first, "first_calcd.txt");
    saveProjectAs(*first, dataDir_ + "/work.velmora");
    QVERIFY2(dialogs_->messages.isEmpty(), qPrintable(dialogs_->messages.join('\n')));
    const Project saved = first->captureProject();

    auto second = makeForm();
    open(*second, dataDir_ + "/work.velmora");
    QVERIFY2(dialogs_->messages.isEmpty(), qPrintable(dialogs_->messages.join('\n')));
    QCOMPARE(second->projectPath(), dataDir_ + "/work.velmora");
    QVERIFY(second->captureProject() == saved);
    for (const char* name : kTextControls)
        QCOMPARE(control<QLineEdit>(*second, name)->text(), control<QLineEdit>(*first, name)->text());
    for (const char* name : kSpinControls)
        QCOMPARE(control<SpinEdit>(*second, name)->text(), control<SpinEdit>(*first, name)->text());
    QCOMPARE(control<QCheckBox>(*second, "CheckBox1")->isChecked(), true);
    for (int r = 0; r < first->table().rowCount(); ++r)
        QVERIFY(second->table().row(r) == first->table().row(r));
    QCOMPARE(second->observedSpectrum().points(), first->observedSpectrum().points());
    // Opening calculated once: the same file comes out again.
    QCOMPARE(savedCalculated(*second, "second_calcd.txt"), calcd);
}

void ProjectTest::projectSaveUsesTheRememberedDirectoryAndUpdatesIt()
{
    auto w = makeForm();
    saveProjectAs(*w, dataDir_ + "/plain");
    QCOMPARE(dialogs_->saveDirs, QStringList{QString()});
    QVERIFY(QFile::exists(dataDir_ + "/plain.velmora"));
    QCOMPARE(QString::fromStdString(w->dirMemory().dirinfo), dataDir_);
    QCOMPARE(readFile(startDir_ + "/dirinfo"), (dataDir_ + "\r\n").toLocal8Bit());

    open(*w, dataDir_ + "/plain.velmora");
    QCOMPARE(dialogs_->openDirs, QStringList{dataDir_});
}

void ProjectTest::saveProjectWritesAgainWithoutAsking()
{
    auto w = makeForm();
    clickFileItem(*w, "saveProjectAction");  // no project yet: asks for a name, cancelled
    QCOMPARE(dialogs_->saveDirs.size(), 1);
    saveProjectAs(*w, dataDir_ + "/a.velmora");
    w->table() = makeTable({velmora::testing::proton()});
    w->refreshTable();
    clickFileItem(*w, "saveProjectAction");
    QCOMPARE(dialogs_->saveDirs.size(), 2);
    QVERIFY(readFile(dataDir_ + "/a.velmora").contains("1H (I=1/2)"));
}

void ProjectTest::openingASavedCalculatedFileRestoresTableAndSigma()
{
    auto first = makeForm();
    fillWindow(*first);
    control<QLineEdit>(*first, "sigma_disp")->setText("0.7");
    const QByteArray calcd = savedCalculated(*first, "t_calcd.txt");

    auto second = makeForm();
    open(*second, dataDir_ + "/t_calcd.txt");
    QVERIFY2(dialogs_->messages.isEmpty(), qPrintable(dialogs_->messages.join('\n')));
    QCOMPARE(second->table().rowCount(), 3);
    QVERIFY(second->table().row(0) == first->table().row(0));
    QVERIFY(second->table().row(2) == first->table().row(2));
    QCOMPARE(control<QLineEdit>(*second, "sigma_disp")->text(), QString("0.7"));
    QVERIFY(second->calculator().hasSpectrum());
    QVERIFY(second->observedSpectrum().empty());
    QVERIFY(second->projectPath().isEmpty());
}

void ProjectTest::openingAnObcalFileReimportsItsObservedSpectrum()
{
    auto first = makeForm();
    fillWindow(*first);
    dialogs_->saveAnswers << dataDir_ + "/o_obcal.txt";
    clickFileItem(*first, "SaveObservedandCalculatedData1");
    QVERIFY(QFile::exists(dataDir_ + "/o_obcal.txt"));

    auto second = makeForm();
    open(*second, dataDir_ + "/o_obcal.txt");
    QVERIFY2(dialogs_->messages.isEmpty(), qPrintable(dialogs_->messages.join('\n')));
    QCOMPARE(second->table().rowCount(), 3);
    QCOMPARE(second->observedSpectrum().points(), first->observedSpectrum().points());
    QCOMPARE(second->fileDum(), dataDir_ + "/scan.txt");
    QVERIFY(second->calculator().hasSpectrum());
}

void ProjectTest::openingAnObcalFileWhoseSpectrumIsGoneSaysSo()
{
    auto first = makeForm();
    fillWindow(*first);
    dialogs_->saveAnswers << dataDir_ + "/o_obcal.txt";
    clickFileItem(*first, "SaveObservedandCalculatedData1");
    QVERIFY(QFile::remove(dataDir_ + "/scan.txt"));

    auto second = makeForm();
    open(*second, dataDir_ + "/o_obcal.txt");
    QCOMPARE(dialogs_->messages.size(), 1);
    QVERIFY(dialogs_->messages[0].contains(dataDir_ + "/scan.txt"));
    QVERIFY(dialogs_->messages[0].contains("no longer exists"));
    QCOMPARE(second->table().rowCount(), 3);
    QVERIFY(second->observedSpectrum().empty());
    QVERIFY(second->calculator().hasSpectrum());
}

void ProjectTest::openingAnyOtherFileImportsItAsObserved()
{
    auto w = makeForm();
    writeFile(dataDir_ + "/five.txt", kFivePoints);
    open(*w, dataDir_ + "/five.txt");
    // As after the import command: the overlay is drawn by a Calculate, here with no table.
    QCOMPARE(dialogs_->messages, QStringList{"No coupling defined yet!"});
    dialogs_->messages.clear();
    QCOMPARE(w->observedSpectrum().nobs(), 5);
    QCOMPARE(w->fileDum(), dataDir_ + "/five.txt");
    QCOMPARE(control<SpinEdit>(*w, "Obs_Disp")->value(), 1);

    writeFile(dataDir_ + "/junk.txt", "this is no spectrum\n");
    open(*w, dataDir_ + "/junk.txt");
    QCOMPARE(dialogs_->messages.size(), 1);
    QCOMPARE(w->observedSpectrum().nobs(), 5);
}

void ProjectTest::damagedProjectIsRefusedAndChangesNothing_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("named");
    QTest::newRow("cut short") << QByteArray("{\"format\": \"velmora-project\", \"vers") << "not JSON";
    QTest::newRow("newer version")
        << QByteArray(R"({"format": "velmora-project", "version": 9, "table": {"rows": [["","","","","",""]]}})")
        << "version 9";
    QTest::newRow("wrong type")
        << QByteArray(R"({"format": "velmora-project", "version": 1, "table": {"rows": [["","","","","",""]]},
                         "controls": {"points": "many"}})")
        << "controls.points";
}

void ProjectTest::damagedProjectIsRefusedAndChangesNothing()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, named);
    auto w = makeForm();
    fillWindow(*w);
    const Project before = w->captureProject();
    writeFile(dataDir_ + "/bad.velmora", content);
    open(*w, dataDir_ + "/bad.velmora");
    QCOMPARE(dialogs_->messages.size(), 1);
    QVERIFY2(dialogs_->messages[0].contains(named), qPrintable(dialogs_->messages[0]));
    QVERIFY(w->captureProject() == before);
    QVERIFY(w->projectPath().isEmpty());
}

void ProjectTest::whatCannotBeReadWhollyIsRefusedAndTheWindowStays_data()
{
    QTest::addColumn<QString>("kind");  // "directory", "pipe" or "huge"
    QTest::addColumn<bool>("dropped");  // dropped on the window instead of chosen in Open
    QTest::addColumn<QString>("reason");

    const QString notRegular = QStringLiteral("The file is not a regular file.");
    const QString tooLarge =
        QStringLiteral("The file is larger than 64 MiB, far more than a project, a table or a spectrum takes.");
    QTest::newRow("directory opened") << "directory" << false << notRegular;
    QTest::newRow("directory dropped") << "directory" << true << notRegular;
    QTest::newRow("named pipe opened") << "pipe" << false << notRegular;
    QTest::newRow("named pipe dropped") << "pipe" << true << notRegular;
    QTest::newRow("file beyond 64 MiB opened") << "huge" << false << tooLarge;
}

void ProjectTest::whatCannotBeReadWhollyIsRefusedAndTheWindowStays()
{
    QFETCH(QString, kind);
    QFETCH(bool, dropped);
    QFETCH(QString, reason);
    auto w = makeForm();
    fillWindow(*w);
    const Project before = w->captureProject();

    QString path = dataDir_ + "/" + kind;
    if (kind == "directory") {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == "pipe") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        writeFile(path, "");
        QVERIFY(QFile::resize(path, (qint64{64} << 20) + 1));  // sparse: costs no disk
    }
    // A pipe nobody writes to would hold the window for ever: the alarm ends such a test.
    ::alarm(60);
    if (dropped)
        drop(*w, path);
    else
        open(*w, path);
    ::alarm(0);

    QCOMPARE(dialogs_->messages, QStringList{path + ": " + reason});
    QVERIFY(w->isVisible());
    QVERIFY(w->captureProject() == before);
    QVERIFY(w->projectPath().isEmpty());
    QCOMPARE(w->fileDum(), dataDir_ + "/scan.txt");
}

void ProjectTest::recentFilesListOpenedFilesAndDropMissingOnes()
{
    auto w = makeForm();
    saveProjectAs(*w, dataDir_ + "/one.velmora");
    saveProjectAs(*w, dataDir_ + "/two.velmora");
    writeFile(dataDir_ + "/five.txt", kFivePoints);
    open(*w, dataDir_ + "/five.txt");

    // A new window (a new run) shows the list kept in the settings, newest first.
    w = makeForm();
    QMenu* recent = control<QMenu>(*w, "recentFilesMenu");
    QStringList listed;
    for (QAction* a : recent->actions())
        listed << a->data().toString();
    QCOMPARE(listed, (QStringList{dataDir_ + "/five.txt", dataDir_ + "/two.velmora", dataDir_ + "/one.velmora"}));

    QVERIFY(QFile::remove(dataDir_ + "/two.velmora"));
    dialogs_->messages.clear();
    recent->actions()[1]->trigger();
    QCOMPARE(dialogs_->messages.size(), 1);
    QVERIFY(dialogs_->messages[0].contains(dataDir_ + "/two.velmora"));
    listed.clear();
    for (QAction* a : control<QMenu>(*w, "recentFilesMenu")->actions())
        listed << a->data().toString();
    QCOMPARE(listed, (QStringList{dataDir_ + "/five.txt", dataDir_ + "/one.velmora"}));

    control<QMenu>(*w, "recentFilesMenu")->actions()[1]->trigger();
    QCOMPARE(w->projectPath(), dataDir_ + "/one.velmora");
}

void ProjectTest::titleShowsTheProjectAndUnsavedChanges()
{
    const QString classic = QStringLiteral("Velmora (by user@example.com; 2017-06-13) ");
    auto w = makeForm();
    QCOMPARE(w->windowTitle(), classic);
    w->table().col_selected = 3;  // selecting a cell changes nothing that is kept
    w->syncSelection();
    QCOMPARE(w->windowTitle(), classic);
    control<QLineEdit>(*w, "sigma_disp")->setText("0.5");
    QCOMPARE(w->windowTitle(), classic + "*");
    saveProjectAs(*w, dataDir_ + "/named.velmora");
    QCOMPARE(w->windowTitle(), classic + "- named.velmora");
    control<QLineEdit>(*w, "sigma_disp")->setText("0.6");
    QCOMPARE(w->windowTitle(), classic + "- named.velmora*");
    control<QLineEdit>(*w, "sigma_disp")->setText("0.5");  // back as saved
    QCOMPARE(w->windowTitle(), classic + "- named.velmora");
}

void ProjectTest::unsavedChangesAreAskedAboutOnlyWhenThereAreSome_data()
{
    QTest::addColumn<bool>("changed");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("ended");
    QTest::addColumn<bool>("saved");
    const int save = int(UnsavedAnswer::Save), discard = int(UnsavedAnswer::Discard),
              cancel = int(UnsavedAnswer::Cancel);
    QTest::newRow("unchanged, Save") << false << save << false << true << false;
    QTest::newRow("unchanged, Discard") << false << discard << false << true << false;
    QTest::newRow("unchanged, Cancel") << false << cancel << false << true << false;
    QTest::newRow("changed, Save") << true << save << true << true << true;
    QTest::newRow("changed, Discard") << true << discard << true << true << false;
    QTest::newRow("changed, Cancel") << true << cancel << true << false << false;
}

void ProjectTest::unsavedChangesAreAskedAboutOnlyWhenThereAreSome()
{
    QFETCH(bool, changed);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, ended);
    QFETCH(bool, saved);
    for (const bool byClosing : {false, true}) {
        auto w = makeForm();
        int quits = 0;
        w->setQuitFunction([&quits] { ++quits; });
        saveProjectAs(*w, dataDir_ + "/p.velmora");
        if (changed)
            control<QLineEdit>(*w, "sigma_disp")->setText("0.5");
        dialogs_->unsavedQuestions.clear();
        dialogs_->unsavedAnswers = {UnsavedAnswer(answer)};
        if (byClosing)
            w->close();
        else
            clickFileItem(*w, "Exit1");
        QCOMPARE(dialogs_->unsavedQuestions.size(), asked ? 1 : 0);
        QCOMPARE(quits, ended ? 1 : 0);
        QCOMPARE(readFile(dataDir_ + "/p.velmora").contains("\"sigma\": \"0.5\""), saved);
        dialogs_->unsavedAnswers.clear();
    }
}

void ProjectTest::openAsksBeforeReplacingUnsavedWork()
{
    auto w = makeForm();
    writeFile(dataDir_ + "/five.txt", kFivePoints);
    control<QLineEdit>(*w, "sigma_disp")->setText("0.5");
    dialogs_->unsavedAnswers = {UnsavedAnswer::Cancel};
    open(*w, dataDir_ + "/five.txt");
    QCOMPARE(dialogs_->unsavedQuestions.size(), 1);
    QVERIFY(dialogs_->openDirs.isEmpty());  // cancelled before the dialog
    QVERIFY(w->observedSpectrum().empty());
    dialogs_->openAnswers.clear();

    // Save without a project asks for its name; cancelling that cancels the Open too.
    dialogs_->unsavedAnswers = {UnsavedAnswer::Save};
    open(*w, dataDir_ + "/five.txt");
    QCOMPARE(dialogs_->saveDirs.size(), 1);
    QVERIFY(w->observedSpectrum().empty());
}

void ProjectTest::savingDataFilesCountsAsSaving()
{
    auto w = makeForm();
    fillWindow(*w);
    QVERIFY(w->hasUnsavedChanges());
    savedCalculated(*w, "c_calcd.txt");
    QVERIFY(!w->hasUnsavedChanges());
    control<SpinEdit>(*w, "Y_offset")->setValue(5);
    QVERIFY(w->hasUnsavedChanges());
    dialogs_->saveAnswers << dataDir_ + "/c_obcal.txt";
    clickFileItem(*w, "SaveObservedandCalculatedData1");
    QVERIFY(!w->hasUnsavedChanges());
}

void ProjectTest::undoAndRedoStepThroughTableChanges()
{
    auto w = makeForm();
    QUndoStack* stack = w->undoStack();
    const CouplingTable start = w->table();
    // Each change as the editors make it: the table is changed, then recorded.
    w->table() = makeTable({velmora::testing::proton()});
    w->recordTableChange();
    const CouplingTable oneRow = w->table();
    w->table().setCell(ColCoupling, 1, "12.5");
    w->recordTableChange();
    const CouplingTable changedCoupling = w->table();
    w->table().setRowCount(3);
    w->table().setCell(ColRow, 2, "2");
    w->recordTableChange();
    w->table().deleteRow(1);
    w->recordTableChange();
    const CouplingTable deleted = w->table();
    w->recordTableChange();  // nothing changed: no step
    QCOMPARE(stack->count(), 4);

    QTest::keyClick(w.get(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(w.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(w->table().cell(ColCoupling, 1), std::string("12.5"));
    QCOMPARE(w->table().rowCount(), changedCoupling.rowCount());
    control<QAction>(*w, "undoAction")->trigger();
    QVERIFY(w->table().row(1) == oneRow.row(1));
    control<QAction>(*w, "undoAction")->trigger();
    QCOMPARE(w->table().rowCount(), start.rowCount());
    QVERIFY(!stack->canUndo());
    for (int k = 0; k < 4; ++k)
        QTest::keyClick(w.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(w->table().rowCount(), deleted.rowCount());
    for (int r = 0; r < deleted.rowCount(); ++r)
        QVERIFY(w->table().row(r) == deleted.row(r));
    // The grid shows what the model holds.
    QVERIFY(w->hasUnsavedChanges());
}

void ProjectTest::everyEditorChangeIsOneUndoStep()
{
    auto w = makeForm();
    auto chooseFromOpenMenu = [](const char* menuName, const char* actionName) {
        QMenu* menu = nullptr;
        QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr);
        QCOMPARE(menu->objectName(), QString::fromLatin1(menuName));
        QAction* action = menu->findChild<QAction*>(QString::fromLatin1(actionName));
        QVERIFY(action);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        QTRY_VERIFY(!menu->isVisible());
    };
    auto clickCell = [&](int row, int col) {
        auto* grid = control<QTableWidget>(*w, "StringGrid1");
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(row - 1, col)).center());
    };
    std::vector<CouplingTable> states{w->table()};
    auto changedByOneStep = [&] {
        QVERIFY(!sameRowsAs(states.back(), w->table()));
        states.push_back(w->table());
        QCOMPARE(w->undoStack()->index(), static_cast<int>(states.size()) - 1);
    };

    QTest::mouseClick(control<QPushButton>(*w, "Add_Nucleus"), Qt::LeftButton);  // a row, then its nucleus
    changedByOneStep();
    chooseFromOpenMenu("PopupMenu1", "N14N1");
    changedByOneStep();
    clickCell(2, ColCount);
    chooseFromOpenMenu("PopupMenu2", "MenuItem4");
    changedByOneStep();
    clickCell(2, ColCoupling);
    QTRY_VERIFY(w->couplingConstantDialog()->isVisible());
    auto* edit = w->couplingConstantDialog()->findChild<QLineEdit*>("CplngCnst");
    edit->selectAll();
    QTest::keyClicks(edit, "15.3");
    QTest::mouseClick(w->couplingConstantDialog()->findChild<QPushButton*>("OK"), Qt::LeftButton);
    changedByOneStep();
    clickCell(1, ColRow);
    QTest::mouseClick(control<QPushButton>(*w, "Button2"), Qt::LeftButton);
    changedByOneStep();

    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    for (int k = static_cast<int>(states.size()) - 2; k >= 0; --k) {
        QTest::keyClick(w.get(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY2(sameRowsAs(w->table(), states[static_cast<std::size_t>(k)]), qPrintable(QString::number(k)));
        QCOMPARE(control<QTableWidget>(*w, "StringGrid1")->rowCount(), w->table().rowCount() - 1);
    }
    QTest::keyClick(w.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(sameRowsAs(w->table(), states[1]));
}

void ProjectTest::undoBringsBackTheTableAnOpenReplaced()
{
    auto first = makeForm();
    fillWindow(*first);
    savedCalculated(*first, "u_calcd.txt");

    auto w = makeForm();
    w->table() = makeTable({nitrogen()});
    w->recordTableChange();
    open(*w, dataDir_ + "/u_calcd.txt");
    QCOMPARE(w->table().rowCount(), 3);
    control<QAction>(*w, "undoAction")->trigger();
    QCOMPARE(w->table().rowCount(), 2);
    QCOMPARE(w->table().cell(ColNucleus, 1), std::string("14N (I=1)"));
    control<QAction>(*w, "redoAction")->trigger();
    QCOMPARE(w->table().rowCount(), 3);
}

void ProjectTest::droppedFileIsOpened()
{
    auto w = makeForm();
    writeFile(dataDir_ + "/five.txt", kFivePoints);
    drop(*w, dataDir_ + "/five.txt");
    QCOMPARE(w->observedSpectrum().nobs(), 5);
    QCOMPARE(w->fileDum(), dataDir_ + "/five.txt");
    // The directory memory is the dialogs' business: a drop leaves it alone.
    QVERIFY(w->dirMemory().dirinfo.empty());
}

void ProjectTest::keysReachTheCommands()
{
    auto w = makeForm();
    w->table() = makeTable({velmora::testing::proton()});
    w->refreshTable();
    QTest::keyClick(w.get(), Qt::Key_F5);
    QTRY_VERIFY(w->calculator().hasSpectrum());  // the button shows itself pressed first

    QTest::keyClick(w.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(dialogs_->saveDirs.size(), 1);
    QTest::keyClick(w.get(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(dialogs_->openDirs.size(), 1);

    int quits = 0;
    w->setQuitFunction([&quits] { ++quits; });
    QTest::keyClick(w.get(), Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(quits, 1);

    QTest::keyClick(w.get(), Qt::Key_F, Qt::AltModifier);
    QTRY_VERIFY(control<QMenu>(*w, "File1")->isVisible());
}

QTEST_MAIN(ProjectTest)
#include "project_test.moc"
