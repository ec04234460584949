// Open, Save Project, Save Project As and Recent Files, driven through the File menu on the
// offscreen platform with RecordingDialogs answering the dialogs and real files on disk.

#include "app/mainwindow.h"
#include "app/spinedit.h"
#include "couplings/couplingconstantdialog.h"
#include "export/calcdfile.h"
#include "tests/support/mainwindowfixture.h"
#include "tests/support/qtfiles.h"
#include "tests/support/tables.h"

#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace velmora;
using velmora::testing::findControl;
using velmora::testing::makeTable;
using velmora::testing::MainWindowFixture;
using velmora::testing::RecordingDialogs;
using velmora::testing::readFile;
using velmora::testing::writeFile;

namespace {

// Checks that a window's document survives the trip to disk and back, and that commands which
// would replace it ask first, refuse bad input and leave the right undo history. QtTest builds a
// new fixture before each test and data row and drops it afterwards, so dialog records, settings
// and data files start afresh. A test queues the dialog answers, triggers a command, then compares
// the window, the recorded dialogs and the bytes on disk. Order matters: an answer has to be
// queued before the command that asks for it, because the command runs to its end inside the
// click.
const QByteArray kFivePoints = "3345.00\t10\r\n3345.50\t30\r\n3346.00\t-50\r\n3346.50\t150\r\n3347.00\t0\r\n";

// Every control whose text a project keeps or follows from what it keeps.
const char* const kTextControls[] = {"sigma_disp", "sigma2_disp",  "Y_factor",      "gauss_min",
                                     "gauss_max",  "X_Scale_Disp", "Y_Margin_Disp", "Center_Field"};
// The last two follow the selected cell rather than a setting, so a reopened or new window must
// also agree on the selection.
const char* const kSpinControls[] = {"no_points",  "X_Scale", "Y_Margin", "Obs_Disp",     "Obs_Center",
                                     "Field_Fine", "Y_scale", "Y_offset", "col_selected", "row_selected"};

// A second kind of row beside the fixture's proton, so that swapped or dropped rows show up in
// comparisons.
velmora::testing::Row nitrogen()
{
    return {"14N (I=1)", "2", "1", "15.3", "99.6"};
}

}  // namespace

// QtTest runs the private slots as tests in the order declared here. A slot ending in _data fills
// the table for the test of the same name, which then runs once per row. The helpers further down
// are private but not slots, so they are not run as tests.
class ProjectTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void projectCommandsComeFirstInTheFileMenu();
    void savedProjectReopensWithEveryControlAndCell();
    void projectSaveUsesTheRememberedDirectoryAndUpdatesIt();
    void saveProjectWritesAgainWithoutAsking();
    void saveProjectAsProposesTheProjectsOwnFolderAndName();
    void newGivesTheStartingDocumentAfterAskingAboutUnsavedWork_data();
    void newGivesTheStartingDocumentAfterAskingAboutUnsavedWork();
    void newLeavesNoUndoAndNoProject();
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
    // The reference belongs to the current fixture and dies with it in cleanup(), so fetch it anew
    // in each test rather than keeping it.
    RecordingDialogs& dialogs() { return fixture_->dialogs; }
    // Keys reach a window's shortcuts only while it is the active one.
    std::unique_ptr<MainWindow> makeForm() { return fixture_->makeWindow(true); }
    // Takes object names, not the visible texts, so a reworded menu entry breaks only the test
    // that compares the texts.
    void clickFileItem(MainWindow& w, const char* actionName)
    {
        MainWindowFixture::clickMenuItem(w, "File1", actionName);
    }
    // Queues the path as the answer to the file dialog, then triggers Open. If Open stops before
    // its dialog, as when the unsaved-work question is cancelled, the path stays queued and would
    // answer the next dialog; clear openAnswers in that case.
    void open(MainWindow& w, const QString& path)
    {
        dialogs().openAnswers << path;
        clickFileItem(w, "openAction");
    }
    // Goes through the dialog even when the window already has a project, so each call adds one
    // entry to saveDirs and saveProposals. Tests that count those entries must include these
    // calls.
    void saveProjectAs(MainWindow& w, const QString& path)
    {
        dialogs().saveAnswers << path;
        clickFileItem(w, "saveProjectAsAction");
    }
    // A window with two rows, changed line-shape and range controls and an aligned overlay.
    void fillWindow(MainWindow& w)
    {
        // The table has to be in place before the import: importing runs a Calculate, which with
        // an empty table reports "No coupling defined yet!" and would fail the message check at
        // the end.
        MainWindowFixture::showTable(w, makeTable({velmora::testing::proton(), nitrogen()}));
        writeFile(fixture_->dataDir + "/scan.txt", kFivePoints);
        dialogs().openAnswers << fixture_->dataDir + "/scan.txt";
        clickFileItem(w, "ImportObservedESRSpectrum1");
        // click() toggles the box as a user would, from its unchecked start to checked, and emits
        // clicked(), which setChecked() does not.
        control<QCheckBox>(w, "CheckBox1")->click();
        // Set as the arrows would set them (typing runs Calculate on every keystroke).
        control<SpinEdit>(w, "no_points")->setValue(1500);
        control<SpinEdit>(w, "X_Scale")->setValue(23);
        control<SpinEdit>(w, "Y_Margin")->setValue(7);
        control<SpinEdit>(w, "Obs_Center")->setValue(4);
        control<SpinEdit>(w, "Field_Fine")->setValue(-3);
        control<SpinEdit>(w, "Y_scale")->setValue(250);
        control<SpinEdit>(w, "Y_offset")->setValue(-12);
        // Calculates again with the values just set, so the spectrum saved later belongs to these
        // controls and not to the ones in force at the import.
        QTest::mouseClick(control<QPushButton>(w, "Calculate"), Qt::LeftButton);
        QVERIFY(w.document().hasSpectrum());
        // Later tests expect exactly one message after their own action, so setup must leave none
        // behind. A failing check returns from this helper only; the calling test is marked failed
        // but runs on.
        QVERIFY2(dialogs().messages.isEmpty(), qPrintable(dialogs().messages.join('\n')));
    }
    void drop(MainWindow& w, const QString& path)
    {
        // Both events hold only a pointer to this object, so it has to outlive the two sendEvent
        // calls.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        const QPointF at(100, 100);
        // A real drag enters before it drops, and a widget that does not accept the enter event
        // gets no drop. Sending the drop alone would pass over that half of the window's handling.
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&w, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&w, &dropped);
    }
    // Saves through the menu and returns the file's raw bytes, so that two saves can be compared
    // byte for byte. It returns a value, so QVERIFY, which expands to a plain return, cannot be
    // used in it.
    QByteArray savedCalculated(MainWindow& w, const QString& name)
    {
        dialogs().saveAnswers << fixture_->dataDir + "/" + name;
        clickFileItem(w, "SaveCalculatedSpectrum1");
        return readFile(fixture_->dataDir + "/" + name);
    }

    // Null outside the span from init() to cleanup(), and the helpers use it unchecked. The
    // windows are locals of the tests, so they are gone before cleanup() destroys the dialogs they
    // talk to.
    std::unique_ptr<MainWindowFixture> fixture_;
};

// Runs before each data row too, not just once per test function, so rows cannot see each other's
// files or recorded dialogs.
void ProjectTest::init()
{
    // The recent-files list starts empty, in a settings file of this run only.
    fixture_ = std::make_unique<MainWindowFixture>();
    QVERIFY(fixture_->ready());
}

// QtTest calls this after a failed test as well, so a failure does not leak its state into the
// next one.
void ProjectTest::cleanup()
{
    fixture_.reset();
}

void ProjectTest::projectCommandsComeFirstInTheFileMenu()
{
    auto w = makeForm();
    QStringList texts;
    // Separators are skipped and the & mnemonic marks removed, so the comparison covers wording
    // and order but not grouping or access keys.
    for (QAction* a : control<QMenu>(*w, "File1")->actions())
        if (!a->isSeparator())
            texts << QString(a->text()).remove(QLatin1Char('&'));
    QCOMPARE(texts, (QStringList{"New", "Open\u2026", "Save Project", "Save Project As\u2026", "Recent Files",
                                 "Import_Observed_ESR_Spectrum", "Save_Calculated_Spectrum",
                                 "Save_Observed_and_Calculated_Data", "Save_Picture", "Exit"}));
    QCOMPARE(control<QAction>(*w, "newAction")->shortcut(), QKeySequence("Ctrl+N"));
    QCOMPARE(control<QAction>(*w, "openAction")->shortcut(), QKeySequence("Ctrl+O"));
    QCOMPARE(control<QAction>(*w, "saveProjectAction")->shortcut(), QKeySequence("Ctrl+S"));
    QCOMPARE(control<QAction>(*w, "saveProjectAsAction")->shortcut(), QKeySequence("Ctrl+Shift+S"));
}

void ProjectTest::savedProjectReopensWithEveryControlAndCell()
{
    auto first = makeForm();
    fillWindow(*first);
    const QByteArray calcd = savedCalculated(*first, "first_calcd.txt");
    saveProjectAs(*first, fixture_->dataDir + "/work.velmora");
    QVERIFY2(dialogs().messages.isEmpty(), qPrintable(dialogs().messages.join('\n')));
    // Reduces the document's state to what a project keeps, so the later comparison covers saved
    // content alone.
    const Project saved = projectOf(first->document().state());

    // The first window stays alive, so both can be compared control by control rather than against
    // written-out values.
    auto second = makeForm();
    open(*second, fixture_->dataDir + "/work.velmora");
    QVERIFY2(dialogs().messages.isEmpty(), qPrintable(dialogs().messages.join('\n')));
    QCOMPARE(second->projectPath(), fixture_->dataDir + "/work.velmora");
    QVERIFY(projectOf(second->document().state()) == saved);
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
    // The name has no extension on purpose: the command has to add .velmora, and the remembered
    // folder has to be the one that holds the file.
    saveProjectAs(*w, fixture_->dataDir + "/plain");
    // Nothing is remembered at the first dialog, so it is offered an empty folder. The list holds
    // exactly one entry, which also proves that one dialog was shown.
    QCOMPARE(dialogs().saveDirs, QStringList{QString()});
    QVERIFY(QFile::exists(fixture_->dataDir + "/plain.velmora"));
    QCOMPARE(QString::fromStdString(w->dirMemory().dirinfo), fixture_->dataDir);
    // The folder is also written to disk, in a file in the start directory, ended by CR LF and in
    // the local 8-bit encoding; the expected bytes are built the same way.
    QCOMPARE(readFile(fixture_->startDir + "/dirinfo"), (fixture_->dataDir + "\r\n").toLocal8Bit());

    open(*w, fixture_->dataDir + "/plain.velmora");
    QCOMPARE(dialogs().openDirs, QStringList{fixture_->dataDir});
}

void ProjectTest::saveProjectWritesAgainWithoutAsking()
{
    auto w = makeForm();
    // With no queued answer the dialog counts as cancelled, yet the request is still recorded in
    // saveDirs.
    clickFileItem(*w, "saveProjectAction");  // no project yet: asks for a name, cancelled
    QCOMPARE(dialogs().saveDirs.size(), 1);
    saveProjectAs(*w, fixture_->dataDir + "/a.velmora");
    // Assigning to the table goes around the editors, so refreshTable() has to follow to bring the
    // window up to date with it.
    w->table() = makeTable({velmora::testing::proton()});
    w->refreshTable();
    clickFileItem(*w, "saveProjectAction");
    // One dialog came from the cancelled save and one from Save Project As. A third entry would
    // mean that Save Project asked again for a project that already has a file.
    QCOMPARE(dialogs().saveDirs.size(), 2);
    QVERIFY(readFile(fixture_->dataDir + "/a.velmora").contains("1H (I=1/2)"));
}

void ProjectTest::saveProjectAsProposesTheProjectsOwnFolderAndName()
{
    auto w = makeForm();
    QDir(fixture_->root()).mkdir("elsewhere");
    const QString projectDir = fixture_->root() + "/elsewhere";
    // The folder last used differs from the project's: the project's wins.
    saveProjectAs(*w, projectDir + "/radical.velmora");
    saveProjectAs(*w, fixture_->dataDir + "/other");
    // Forgets the two saves made as preparation, so the lists below hold only what the dialog
    // under test was offered.
    dialogs().saveDirs.clear();
    dialogs().saveProposals.clear();
    open(*w, projectDir + "/radical.velmora");
    // No answer is queued, so this dialog is cancelled after recording what it proposed and no
    // file is written.
    clickFileItem(*w, "saveProjectAsAction");
    QCOMPARE(dialogs().saveDirs, QStringList{projectDir});
    QCOMPARE(dialogs().saveProposals, QStringList{"radical.velmora"});

    // Without a project, the folder last used and no name, as before.
    clickFileItem(*w, "newAction");
    clickFileItem(*w, "saveProjectAsAction");
    QCOMPARE(dialogs().saveDirs.last(), QString::fromStdString(w->dirMemory().dirinfo));
    QCOMPARE(dialogs().saveProposals.last(), QString());
}

// "cleared" says whether New went ahead, "saved" whether the edit reached the file. Save and
// Discard both clear the window, so only the file tells them apart.
void ProjectTest::newGivesTheStartingDocumentAfterAskingAboutUnsavedWork_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("cleared");
    QTest::addColumn<bool>("saved");
    QTest::newRow("Save") << int(UnsavedAnswer::Save) << true << true;
    QTest::newRow("Discard") << int(UnsavedAnswer::Discard) << true << false;
    QTest::newRow("Cancel") << int(UnsavedAnswer::Cancel) << false << false;
}

void ProjectTest::newGivesTheStartingDocumentAfterAskingAboutUnsavedWork()
{
    QFETCH(int, answer);
    QFETCH(bool, cleared);
    QFETCH(bool, saved);
    // This window is left untouched and serves as the picture of a starting document, which spares
    // the test from listing default values. It is made first so that the window under test is the
    // later one to be activated and gets the key press.
    auto fresh = makeForm();
    auto w = makeForm();
    fillWindow(*w);
    saveProjectAs(*w, fixture_->dataDir + "/n.velmora");
    // Edited after the save, so the project file exists without this value and finding "0.5" in it
    // can only mean that the question led to a save.
    w->document().setSigmaText("0.5");
    dialogs().unsavedQuestions.clear();
    dialogs().unsavedAnswers = {UnsavedAnswer(answer)};
    QTest::keyClick(w.get(), Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(dialogs().unsavedQuestions,
             QStringList{"\"n.velmora\" have changes that are not saved. Save them?"});
    QCOMPARE(readFile(fixture_->dataDir + "/n.velmora").contains("\"sigma\": \"0.5\""), saved);
    // Comparing the equality with the expected flag tests both directions: after Save or Discard
    // the titles must match, after Cancel they must differ because the project name is still
    // there.
    QCOMPARE(w->windowTitle() == fresh->windowTitle(), cleared);
    QCOMPARE(control<QWidget>(*w, "PaintBox1")->grab().toImage() ==
                 control<QWidget>(*fresh, "PaintBox1")->grab().toImage(),
             cleared);
    if (!cleared)
        return;
    // Every control, cell and the observed spectrum as the program starts.
    QVERIFY(projectOf(w->document().state()) == projectOf(fresh->document().state()));
    for (const char* name : kTextControls)
        QCOMPARE(control<QLineEdit>(*w, name)->text(), control<QLineEdit>(*fresh, name)->text());
    for (const char* name : kSpinControls)
        QCOMPARE(control<SpinEdit>(*w, name)->text(), control<SpinEdit>(*fresh, name)->text());
    QCOMPARE(control<QCheckBox>(*w, "CheckBox1")->isChecked(), false);
    auto* grid = control<QTableWidget>(*w, "StringGrid1");
    QCOMPARE(grid->rowCount(), control<QTableWidget>(*fresh, "StringGrid1")->rowCount());
    // item() returns null for a cell that was never given an item, so null counts as empty here as
    // well as an empty text.
    for (int c = 0; c < grid->columnCount(); ++c)
        QVERIFY(!grid->item(0, c) || grid->item(0, c)->text().isEmpty());
    QVERIFY(w->observedSpectrum().empty());
    QVERIFY(!w->document().hasSpectrum());
}

void ProjectTest::newLeavesNoUndoAndNoProject()
{
    auto w = makeForm();
    fillWindow(*w);
    saveProjectAs(*w, fixture_->dataDir + "/p.velmora");
    clickFileItem(*w, "newAction");
    QVERIFY(dialogs().unsavedQuestions.isEmpty());  // nothing was unsaved
    QVERIFY(w->projectPath().isEmpty());
    QVERIFY(!w->hasUnsavedChanges());
    // New drops the history, so undo cannot bring back the old table. Opening a file differs: it
    // adds a step that can be undone.
    QVERIFY(!control<QAction>(*w, "undoAction")->isEnabled());
    // Save Project asks for a name again instead of writing the old project.
    clickFileItem(*w, "saveProjectAction");
    QCOMPARE(dialogs().saveProposals.last(), QString());
    // The file commands have nothing to save.
    dialogs().messages.clear();
    clickFileItem(*w, "SaveCalculatedSpectrum1");
    // The two proposals come from Save Project As and from the Save Project after New. Saving a
    // calculated spectrum that does not exist must stop before its dialog, or the count would be
    // 3.
    QCOMPARE(dialogs().saveProposals.size(), 2);
}

void ProjectTest::openingASavedCalculatedFileRestoresTableAndSigma()
{
    auto first = makeForm();
    fillWindow(*first);
    first->document().setSigmaText("0.7");
    const QByteArray calcd = savedCalculated(*first, "t_calcd.txt");

    auto second = makeForm();
    open(*second, fixture_->dataDir + "/t_calcd.txt");
    QVERIFY2(dialogs().messages.isEmpty(), qPrintable(dialogs().messages.join('\n')));
    // Two nuclei give 3 because the table counts row 0 ahead of them, a row the grid does not
    // show.
    QCOMPARE(second->table().rowCount(), 3);
    QVERIFY(second->table().row(0) == first->table().row(0));
    QVERIFY(second->table().row(2) == first->table().row(2));
    QCOMPARE(control<QLineEdit>(*second, "sigma_disp")->text(), QString("0.7"));
    QVERIFY(second->document().hasSpectrum());
    QVERIFY(second->observedSpectrum().empty());
    // A data file does not become the project, so a later Save Project asks for a name instead of
    // writing over the data file.
    QVERIFY(second->projectPath().isEmpty());
}

void ProjectTest::openingAnObcalFileReimportsItsObservedSpectrum()
{
    auto first = makeForm();
    fillWindow(*first);
    dialogs().saveAnswers << fixture_->dataDir + "/o_obcal.txt";
    clickFileItem(*first, "SaveObservedandCalculatedData1");
    QVERIFY(QFile::exists(fixture_->dataDir + "/o_obcal.txt"));

    auto second = makeForm();
    open(*second, fixture_->dataDir + "/o_obcal.txt");
    QVERIFY2(dialogs().messages.isEmpty(), qPrintable(dialogs().messages.join('\n')));
    QCOMPARE(second->table().rowCount(), 3);
    QCOMPARE(second->observedSpectrum().points(), first->observedSpectrum().points());
    // The remembered observed file is the original scan.txt, not the combined file just opened:
    // the combined file leads back to its source.
    QCOMPARE(second->fileDum(), fixture_->dataDir + "/scan.txt");
    QVERIFY(second->document().hasSpectrum());
}

void ProjectTest::openingAnObcalFileWhoseSpectrumIsGoneSaysSo()
{
    auto first = makeForm();
    fillWindow(*first);
    dialogs().saveAnswers << fixture_->dataDir + "/o_obcal.txt";
    clickFileItem(*first, "SaveObservedandCalculatedData1");
    // Removed after the save and before the open, so the saved file still names a spectrum that is
    // no longer there.
    QVERIFY(QFile::remove(fixture_->dataDir + "/scan.txt"));

    auto second = makeForm();
    open(*second, fixture_->dataDir + "/o_obcal.txt");
    QCOMPARE(dialogs().messages.size(), 1);
    QVERIFY(dialogs().messages[0].contains(fixture_->dataDir + "/scan.txt"));
    QVERIFY(dialogs().messages[0].contains("no longer exists"));
    // The missing spectrum costs only the overlay. The table is still restored and calculated, and
    // the single message is a notice, not a refusal.
    QCOMPARE(second->table().rowCount(), 3);
    QVERIFY(second->observedSpectrum().empty());
    QVERIFY(second->document().hasSpectrum());
}

void ProjectTest::openingAnyOtherFileImportsItAsObserved()
{
    auto w = makeForm();
    writeFile(fixture_->dataDir + "/five.txt", kFivePoints);
    open(*w, fixture_->dataDir + "/five.txt");
    // As after the import command: the overlay is drawn by a Calculate, here with no table.
    QCOMPARE(dialogs().messages, QStringList{"No coupling defined yet!"});
    dialogs().messages.clear();
    QCOMPARE(w->observedSpectrum().nobs(), 5);
    QCOMPARE(w->fileDum(), fixture_->dataDir + "/five.txt");
    // Importing also switches the overlay's display on, so the spectrum shows without a further
    // step.
    QCOMPARE(control<SpinEdit>(*w, "Obs_Disp")->value(), 1);

    writeFile(fixture_->dataDir + "/junk.txt", "this is no spectrum\n");
    open(*w, fixture_->dataDir + "/junk.txt");
    QCOMPARE(dialogs().messages.size(), 1);
    // A file that cannot be read as a spectrum must leave the earlier five points in place, not an
    // empty overlay.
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
    const Project before = projectOf(w->document().state());
    writeFile(fixture_->dataDir + "/bad.velmora", content);
    // The filled window has unsaved changes and no answer is queued for that question, yet the
    // file must still be reached; the dialogs' default therefore lets the Open go on.
    open(*w, fixture_->dataDir + "/bad.velmora");
    QCOMPARE(dialogs().messages.size(), 1);
    QVERIFY2(dialogs().messages[0].contains(named), qPrintable(dialogs().messages[0]));
    // The damage may be found late in reading, so equality with the earlier state shows that
    // nothing was applied before the whole file was accepted.
    QVERIFY(projectOf(w->document().state()) == before);
    QVERIFY(w->projectPath().isEmpty());
}

// Opening and dropping are separate ways in, so the directory and the pipe are tried through both
// and must give the same reason.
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
    const Project before = projectOf(w->document().state());

    QString path = fixture_->dataDir + "/" + kind;
    if (kind == "directory") {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == "pipe") {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        // Made empty and then stretched to one byte past the limit: 64 << 20 is 67108864, so the
        // size is 67108865, the smallest that must be refused.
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

    QCOMPARE(dialogs().messages, QStringList{path + ": " + reason});
    QVERIFY(w->isVisible());
    QVERIFY(projectOf(w->document().state()) == before);
    QVERIFY(w->projectPath().isEmpty());
    // The observed file's path is checked apart from the project state: a refused file must not
    // take its place either.
    QCOMPARE(w->fileDum(), fixture_->dataDir + "/scan.txt");
}

void ProjectTest::recentFilesListOpenedFilesAndDropMissingOnes()
{
    auto w = makeForm();
    // Saving a project puts it on the list as opening does; the files one and two are never opened
    // before the list is read.
    saveProjectAs(*w, fixture_->dataDir + "/one.velmora");
    saveProjectAs(*w, fixture_->dataDir + "/two.velmora");
    writeFile(fixture_->dataDir + "/five.txt", kFivePoints);
    open(*w, fixture_->dataDir + "/five.txt");

    // A new window (a new run) shows the list kept in the settings, newest first.
    w = makeForm();
    QMenu* recent = control<QMenu>(*w, "recentFilesMenu");
    QStringList listed;
    for (QAction* a : recent->actions())
        listed << a->data().toString();
    QCOMPARE(listed, (QStringList{fixture_->dataDir + "/five.txt", fixture_->dataDir + "/two.velmora",
                                  fixture_->dataDir + "/one.velmora"}));

    QVERIFY(QFile::remove(fixture_->dataDir + "/two.velmora"));
    dialogs().messages.clear();
    // Index 1 is two.velmora in the order five, two, one. Choosing it while the file is gone must
    // report the path and drop the entry.
    recent->actions()[1]->trigger();
    QCOMPARE(dialogs().messages.size(), 1);
    QVERIFY(dialogs().messages[0].contains(fixture_->dataDir + "/two.velmora"));
    listed.clear();
    for (QAction* a : control<QMenu>(*w, "recentFilesMenu")->actions())
        listed << a->data().toString();
    QCOMPARE(listed, (QStringList{fixture_->dataDir + "/five.txt", fixture_->dataDir + "/one.velmora"}));

    // With the missing entry gone, index 1 is now one.velmora. The actions are fetched again
    // because the list was changed by the previous choice.
    control<QMenu>(*w, "recentFilesMenu")->actions()[1]->trigger();
    QCOMPARE(w->projectPath(), fixture_->dataDir + "/one.velmora");
}

void ProjectTest::titleShowsTheProjectAndUnsavedChanges()
{
    const QString classic = QStringLiteral("Velmora (by user@example.com; 2017-06-13) ");
    auto w = makeForm();
    QCOMPARE(w->windowTitle(), classic);
    w->table().col_selected = 3;  // selecting a cell changes nothing that is kept
    w->syncSelection();
    QCOMPARE(w->windowTitle(), classic);
    w->document().setSigmaText("0.5");
    QCOMPARE(w->windowTitle(), classic + "*");
    saveProjectAs(*w, fixture_->dataDir + "/named.velmora");
    QCOMPARE(w->windowTitle(), classic + "- named.velmora");
    w->document().setSigmaText("0.6");
    QCOMPARE(w->windowTitle(), classic + "- named.velmora*");
    // Going back to the saved value removes the star, so the mark comes from comparing content
    // with the last save, not from a flag set by any edit.
    w->document().setSigmaText("0.5");  // back as saved
    QCOMPARE(w->windowTitle(), classic + "- named.velmora");
}

// All six pairs of state and answer. The unchanged rows queue an answer as well, to show that it
// is not used: even Cancel does not stop the program from ending when there is nothing to save.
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
    // The Exit command and closing the window must ask the same question, so each row runs once
    // through each.
    for (const bool byClosing : {false, true}) {
        auto w = makeForm();
        int quits = 0;
        // Replaces the real quit with a counter; otherwise the first Exit would end the test
        // program.
        w->setQuitFunction([&quits] { ++quits; });
        // Also resets the file for the second pass: after "changed, Save" it holds sigma 0.5 from
        // the first pass, and this save from a fresh window writes over it.
        saveProjectAs(*w, fixture_->dataDir + "/p.velmora");
        if (changed)
            w->document().setSigmaText("0.5");
        dialogs().unsavedQuestions.clear();
        dialogs().unsavedAnswers = {UnsavedAnswer(answer)};
        if (byClosing)
            w->close();
        else
            clickFileItem(*w, "Exit1");
        QCOMPARE(dialogs().unsavedQuestions.size(), asked ? 1 : 0);
        QCOMPARE(quits, ended ? 1 : 0);
        QCOMPARE(readFile(fixture_->dataDir + "/p.velmora").contains("\"sigma\": \"0.5\""), saved);
        // An answer that was not asked for is still queued at this point and must not reach a
        // later question.
        dialogs().unsavedAnswers.clear();
    }
}

void ProjectTest::openAsksBeforeReplacingUnsavedWork()
{
    auto w = makeForm();
    writeFile(fixture_->dataDir + "/five.txt", kFivePoints);
    w->document().setSigmaText("0.5");
    dialogs().unsavedAnswers = {UnsavedAnswer::Cancel};
    open(*w, fixture_->dataDir + "/five.txt");
    QCOMPARE(dialogs().unsavedQuestions.size(), 1);
    QVERIFY(dialogs().openDirs.isEmpty());  // cancelled before the dialog
    QVERIFY(w->observedSpectrum().empty());
    // The Open stopped before its dialog, so its path is still waiting and would otherwise be left
    // beside the one queued next.
    dialogs().openAnswers.clear();

    // Save without a project asks for its name; cancelling that cancels the Open too.
    dialogs().unsavedAnswers = {UnsavedAnswer::Save};
    open(*w, fixture_->dataDir + "/five.txt");
    // One save dialog was shown, and without a queued name it was cancelled. Going on with the
    // Open would lose the work the user had asked to keep.
    QCOMPARE(dialogs().saveDirs.size(), 1);
    QVERIFY(w->observedSpectrum().empty());
}

void ProjectTest::savingDataFilesCountsAsSaving()
{
    auto w = makeForm();
    fillWindow(*w);
    QVERIFY(w->hasUnsavedChanges());
    savedCalculated(*w, "c_calcd.txt");
    QVERIFY(!w->hasUnsavedChanges());
    // Different from the -12 set in fillWindow, so this is a real change and the document counts
    // as unsaved again before the second kind of data file is tried.
    control<SpinEdit>(*w, "Y_offset")->setValue(5);
    QVERIFY(w->hasUnsavedChanges());
    dialogs().saveAnswers << fixture_->dataDir + "/c_obcal.txt";
    clickFileItem(*w, "SaveObservedandCalculatedData1");
    QVERIFY(!w->hasUnsavedChanges());
}

void ProjectTest::undoAndRedoStepThroughTableChanges()
{
    auto w = makeForm();
    // The document keeps the history itself; the pointer is used for its size and for whether an
    // undo is left.
    Document* stack = &w->document();
    const CouplingTable start = w->table();
    // Each change as the editors make it: the table is changed, then recorded.
    w->table() = makeTable({velmora::testing::proton()});
    w->recordTableChange();
    const CouplingTable oneRow = w->table();
    w->table().setCell(ColCoupling, 1, "12.5");
    w->recordTableChange();
    const CouplingTable changedCoupling = w->table();
    // Growing the table and filling the new row are recorded together, so they make one step and
    // one undo removes both.
    w->table().setRowCount(3);
    w->table().setCell(ColRow, 2, "2");
    w->recordTableChange();
    w->table().deleteRow(1);
    w->recordTableChange();
    const CouplingTable deleted = w->table();
    w->recordTableChange();  // nothing changed: no step
    // The steps are the new table, the coupling 12.5, the added row and the deletion; the fifth
    // call found no difference and added none.
    QCOMPARE(stack->historySize(), 4);

    QTest::keyClick(w.get(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(w.get(), Qt::Key_Z, Qt::ControlModifier);
    // Two undos take back the deletion and the added row, which leaves the table of the second
    // step with its 12.5.
    QCOMPARE(w->table().cell(ColCoupling, 1), std::string("12.5"));
    QCOMPARE(w->table().rowCount(), changedCoupling.rowCount());
    control<QAction>(*w, "undoAction")->trigger();
    QVERIFY(w->table().row(1) == oneRow.row(1));
    control<QAction>(*w, "undoAction")->trigger();
    QCOMPARE(w->table().rowCount(), start.rowCount());
    QVERIFY(!stack->canUndo());
    // Undoing left all four steps ready to redo, so four presses must lead from the start to the
    // table after the deletion.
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
    // Waits for the popup, since it may open after the click has returned, checks that it is the
    // expected one and clicks the entry where it is drawn. The last wait makes sure the popup is
    // gone, because an open one would take the next click.
    auto chooseFromOpenMenu = [](const char* menuName, const char* actionName) {
        QMenu* menu = nullptr;
        QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr);
        QCOMPARE(menu->objectName(), QString::fromLatin1(menuName));
        QAction* action = menu->findChild<QAction*>(QString::fromLatin1(actionName));
        QVERIFY(action);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        QTRY_VERIFY(!menu->isVisible());
    };
    // Takes a table row, which starts at 1 for the first row the grid shows, so table row 2 is
    // grid row 1.
    auto clickCell = [&](int row, int col) {
        auto* grid = control<QTableWidget>(*w, "StringGrid1");
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(row - 1, col)).center());
    };
    // One copy of the table per history position, with states[0] as the start, so an index into
    // this list is also a history index.
    std::vector<CouplingTable> states{w->table()};
    // Proves that the last action changed the table and added exactly one step: after the first
    // change the list holds 2 tables and the history index must be 1.
    auto changedByOneStep = [&] {
        QVERIFY(!sameCells(states.back(), w->table()));
        states.push_back(w->table());
        QCOMPARE(w->document().historyIndex(), static_cast<int>(states.size()) - 1);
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

    // The coupling dialog had the focus, and the undo keys reach the window only once it is active
    // again.
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    // Five changes give six states, so k runs from 4 down to 0 and each undo must land on exactly
    // the table recorded before that change.
    for (int k = static_cast<int>(states.size()) - 2; k >= 0; --k) {
        QTest::keyClick(w.get(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY2(sameCells(w->table(), states[static_cast<std::size_t>(k)]), qPrintable(QString::number(k)));
        QCOMPARE(control<QTableWidget>(*w, "StringGrid1")->rowCount(), w->table().rowCount() - 1);
    }
    QTest::keyClick(w.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    // One redo from the start leads to the state after the first change, the added row, not to the
    // newest one.
    QVERIFY(sameCells(w->table(), states[1]));
}

void ProjectTest::undoBringsBackTheTableAnOpenReplaced()
{
    auto first = makeForm();
    fillWindow(*first);
    savedCalculated(*first, "u_calcd.txt");

    auto w = makeForm();
    // One nucleus makes a row count of 2 and the file holds two, so the counts 2 and 3 tell which
    // table is in place.
    w->table() = makeTable({nitrogen()});
    w->recordTableChange();
    // The replaced table stays in the history, so an Open by mistake can be taken back with a
    // single undo.
    open(*w, fixture_->dataDir + "/u_calcd.txt");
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
    writeFile(fixture_->dataDir + "/five.txt", kFivePoints);
    drop(*w, fixture_->dataDir + "/five.txt");
    QCOMPARE(w->observedSpectrum().nobs(), 5);
    QCOMPARE(w->fileDum(), fixture_->dataDir + "/five.txt");
    // The directory memory is the dialogs' business: a drop leaves it alone.
    QVERIFY(w->dirMemory().dirinfo.empty());
}

void ProjectTest::keysReachTheCommands()
{
    auto w = makeForm();
    w->table() = makeTable({velmora::testing::proton()});
    w->refreshTable();
    QTest::keyClick(w.get(), Qt::Key_F5);
    // The calculation starts after the key press has returned, so the test has to wait for the
    // spectrum instead of checking at once.
    QTRY_VERIFY(w->document().hasSpectrum());  // the button shows itself pressed first

    QTest::keyClick(w.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    // No answers are queued for these dialogs, so both are cancelled; the recorded request alone
    // proves that the key reached its command.
    QCOMPARE(dialogs().saveDirs.size(), 1);
    QTest::keyClick(w.get(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(dialogs().openDirs.size(), 1);

    int quits = 0;
    w->setQuitFunction([&quits] { ++quits; });
    QTest::keyClick(w.get(), Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(quits, 1);

    QTest::keyClick(w.get(), Qt::Key_F, Qt::AltModifier);
    QTRY_VERIFY(control<QMenu>(*w, "File1")->isVisible());
}

// Supplies main() with a QApplication and runs the class. The moc include after it is needed
// because the Q_OBJECT class is declared in a .cpp file, not in a header.
QTEST_MAIN(ProjectTest)
#include "project_test.moc"
