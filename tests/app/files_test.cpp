// The File menu's import and save commands, driven through the real menu on the offscreen
// platform, with the file dialogs answered by RecordingDialogs and real files on disk.

#include "export/calcdfile.h"
#include "export/dirmemory.h"
#include "app/mainwindow.h"
#include "export/obcalfile.h"
#include "observed/observedimport.h"
#include "display/paintbox.h"
#include "app/spinedit.h"
#include "tests/support/tables.h"
#include "app/updown.h"
#include "tests/support/mainwindowfixture.h"
#include "tests/support/ordinaryuser.h"
#include "tests/support/qtfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <optional>
#include <string>

using namespace velmora;
using velmora::testing::asOrdinaryUser;
using velmora::testing::findControl;
using velmora::testing::MainWindowFixture;
using velmora::testing::RecordingDialogs;
using velmora::testing::readFile;
using velmora::testing::writeFile;
using velmora::testing::makeTable;
using velmora::testing::proton;

namespace {

// The message a redraw gives while the table has no couplings. The import test counts it to learn
// how often the form was redrawn.
const QString kNoCoupling = QStringLiteral("No coupling defined yet!");
// The observed curve is drawn in this colour, so red pixels tell whether the overlay is in the
// picture.
const QRgb kRed = qRgb(255, 0, 0);

// Five points, fields running up from 3345 G; the middle point (nobs div 2 = 2) lies at 3345.5 G.
const QByteArray kFivePoints = "3345.00\t10\r\n3345.50\t30\r\n3346.00\t-50\r\n3346.50\t150\r\n3347.00\t0\r\n";

// Counts exact matches only. qRgb gives an opaque colour, so pixels blended with a neighbouring
// colour are not counted.
int countColour(const QImage& image, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) == colour;
    return n;
}

// Seventeen significant digits are enough to tell any two doubles apart, so equal lists mean equal
// values. As text, a difference is also readable in the failure message.
QStringList fieldsAndIntensities(const ObservedSpectrum& s)
{
    QStringList out;
    for (const ObservedPoint& p : s.points())
        out << QString::number(p.field, 'g', 17) + ' ' + QString::number(p.intensity, 'g', 17);
    return out;
}

}  // namespace

// Each test works in its own set of directories: startDir, where dirinfo is kept, dataDir for the
// files, and badDir_ as a second place to go to. Answers to the file dialogs are queued in
// RecordingDialogs before a menu item is clicked, and an empty queue acts as Cancel. The results
// are read from the recorded messages and proposals, the form's controls and the files on disk.
class FilesTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void importSetsTheOverlayFromTheFile_data();
    void importSetsTheOverlayFromTheFile();
    void importRedrawsOnceWithTheCompleteSpectrum();
    void secondImportOfTheSameSizeStillShowsTheNewSpectrum();
    void failedImportChangesNothingButTheDirectory_data();
    void failedImportChangesNothingButTheDirectory();
    void cancelledImportChangesNothing();
    void openDialogStartsInTheRememberedDirectory();
    void unwritableDirectoryMemoryIsSaidOnceAndStopsNothing_data();
    void unwritableDirectoryMemoryIsSaidOnceAndStopsNothing();
    void plantedDirinfoLinkIsReplacedNotFollowed();

    void savedCalculatedFileIsTheWritersBytes();
    void savedCalculatedFileHoldsTheProtonExample();
    void proposedNamesCountPastExistingFiles();
    void proposalWithoutImportIsABareNameInTheWorkingDirectory();
    void savedCalculatedFileHoldsThePointsOfTheLastCalculate();
    void savedObservedAndCalculatedFileUsesTheOverlayControls();
    void cancelledSaveWritesNothing();
    void silentGuards_data();
    void silentGuards();
    void typedOverlayOutsideItsBoundsIsRefused_data();
    void typedOverlayOutsideItsBoundsIsRefused();
    void failedSaveShowsTheReasonAndKeepsTheOldFile_data();
    void failedSaveShowsTheReasonAndKeepsTheOldFile();

private:
    MainWindow& form() { return fixture_->window(); }
    RecordingDialogs& dialogs() { return fixture_->dialogs; }
    template <class T>
    T* control(const QString& name)
    {
        return findControl<T>(form(), name);
    }
    // The memory is set before open(), because that is when the window receives it. Tests call
    // this to start again with a memory other than the one init() used.
    void makeForm(DirMemory memory)
    {
        fixture_->dirMemory = std::move(memory);
        QVERIFY(fixture_->open());
    }
    void clickFileItem(const char* actionName) { fixture_->clickMenuItem("File1", actionName); }
    // The answer must be queued before the click, since the command asks for it while the click is
    // being handled.
    void importFile(const QString& path)
    {
        dialogs().openAnswers << path;
        clickFileItem("ImportObservedESRSpectrum1");
    }
    // Gives the tests a calculated spectrum of one proton, which the save commands need. It goes
    // through the real button, so the result is also drawn.
    void calculateProton()
    {
        form().table() = makeTable({proton()});
        form().refreshTable();
        QTest::mouseClick(control<QPushButton>("Calculate"), Qt::LeftButton);
        QVERIFY(form().document().hasSpectrum());
    }
    // Has the same signature as saveObservedAndCalculated, so that one test can run both through a
    // member pointer. An empty answer asks for the proposal without saving.
    void saveCalculated(const QString& answer)
    {
        dialogs().saveAnswers << answer;
        clickFileItem("SaveCalculatedSpectrum1");
    }
    void saveObservedAndCalculated(const QString& answer)
    {
        dialogs().saveAnswers << answer;
        clickFileItem("SaveObservedandCalculatedData1");
    }
    // Returns the raw bytes, so the CR LF after the path is part of what the tests compare.
    QByteArray dirinfoFile() { return readFile(fixture_->startDir + "/dirinfo"); }
    // Replaces the text by key presses but does not press Enter, so the box may still hold a value
    // that is out of bounds when the next command runs.
    void typeInto(SpinEdit* spin, const QString& text)
    {
        spin->lineEdit()->setFocus();
        spin->lineEdit()->selectAll();
        QTest::keyClicks(spin->lineEdit(), text);
    }

    std::unique_ptr<MainWindowFixture> fixture_;
    // A directory other than startDir and dataDir, so a test can see which of the three was
    // remembered.
    QString badDir_;
};

void FilesTest::init()
{
    // The commands change the working directory; each test starts in its own start-up directory.
    fixture_ = std::make_unique<MainWindowFixture>();
    // The fixture's directories must exist before badDir_ is made beneath them.
    QVERIFY(fixture_->ready());
    badDir_ = fixture_->filePath("bad");
    QVERIFY(QDir().mkpath(badDir_));
    QVERIFY(fixture_->open());
}

void FilesTest::cleanup()
{
    fixture_.reset();
}

void FilesTest::importSetsTheOverlayFromTheFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("nobs");
    QTest::addColumn<int>("centre");
    QTest::addColumn<QString>("centreField");
    QTest::addColumn<double>("firstField");

    // The expected centre is the number of points divided by 2 without remainder, counted from 1.
    // Five points give 2, which lies at 3345.5 G.
    QTest::newRow("five points, CR LF") << kFivePoints << 5 << 2 << "3345.5" << 3345.0;
    // After reversal the fields rise from 3150 G, and point 6 / 2 = 3 is the one at 3250.125 G.
    // The last line has no line end and must still count.
    QTest::newRow("downwards fields are reversed")
        << QByteArray("3400 1\n3350 2\n3300 3\n3250.125 4\n3200 5\n3150 6") << 6 << 3 << "3250.125" << 3150.0;
    // Two points give centre 1, the lowest value allowed. The rows also show that a comma, with or
    // without a blank after it, separates the fields as well as a tab or a blank.
    QTest::newRow("two points keep centre 1") << QByteArray("3300,1\n3301, 2\n") << 2 << 1 << "3300" << 3300.0;
    // 1001 / 2 is 500 without the remainder. Point 500 counts from 1 while the loop counts from 0,
    // so its field is 3000 + 499 = 3499 G.
    QTest::newRow("1001 lines centre 500") << [] {
        QByteArray b;
        for (int k = 0; k < 1001; ++k)
            b += QByteArray::number(3000 + k) + '\t' + QByteArray::number(k % 7) + '\n';
        return b;
    }() << 1001 << 500 << "3499" << 3000.0;
}

void FilesTest::importSetsTheOverlayFromTheFile()
{
    QFETCH(QByteArray, content);
    QFETCH(int, nobs);
    QFETCH(int, centre);
    QFETCH(QString, centreField);
    QFETCH(double, firstField);

    const QString path = fixture_->dataDir + "/spectrum.txt";
    writeFile(path, content);
    importFile(path);

    // Nothing is remembered yet, so the dialog starts in the start-up directory.
    QCOMPARE(dialogs().openDirs, QStringList{fixture_->startDir});
    QCOMPARE(form().observedSpectrum().nobs(), nobs);
    QCOMPARE(form().observedSpectrum().point(1)->field, firstField);
    // Both may start at 0 because the scaled intensities must reach -100 on one side and 100 on
    // the other.
    double low = 0, high = 0;
    for (const ObservedPoint& p : form().observedSpectrum().points()) {
        low = std::min(low, p.intensity);
        high = std::max(high, p.intensity);
    }
    // The import stretches the intensities to run from -100 to 100. In the five points the lowest
    // value, -50, becomes -100 and the highest, 150, becomes 100.
    QCOMPARE(low, -100.0);
    QCOMPARE(high, 100.0);
    QCOMPARE(control<SpinEdit>("Obs_Disp")->text(), QStringLiteral("1"));
    QCOMPARE(control<SpinEdit>("Obs_Center")->minimum(), 1);
    // The limits of the centre follow the number of points in the file, so a centre beyond the
    // data cannot be reached with the arrows.
    QCOMPARE(control<SpinEdit>("Obs_Center")->maximum(), nobs);
    QCOMPARE(control<SpinEdit>("Obs_Center")->value(), centre);
    QCOMPARE(control<QLineEdit>("Center_Field")->text(), centreField);
    QCOMPARE(form().fileDum(), path);
    QCOMPARE(form().dirMemory().dirinfo, fixture_->dataDir.toStdString());
    // The path has a CR LF after it in the file but not in the form's memory.
    QCOMPARE(dirinfoFile(), fixture_->dataDir.toUtf8() + "\r\n");
    QCOMPARE(QDir::currentPath(), fixture_->dataDir);
    // Scale, offset and fine shift are the user's and stay.
    QCOMPARE(control<SpinEdit>("Y_scale")->value(), 100);
    QCOMPARE(control<SpinEdit>("Field_Fine")->value(), 0);
}

void FilesTest::importRedrawsOnceWithTheCompleteSpectrum()
{
    // Without couplings every redraw says so: one message is one redraw.
    writeFile(fixture_->dataDir + "/a.txt", kFivePoints);
    importFile(fixture_->dataDir + "/a.txt");
    // Setting the overlay switch, the limits and the centre one after another must not redraw each
    // time; a second message here would mean a redraw with a half-set overlay.
    QCOMPARE(dialogs().messages, QStringList{kNoCoupling});

    dialogs().messages.clear();
    calculateProton();
    QCOMPARE(dialogs().messages, QStringList());
    QVERIFY(countColour(control<PaintBox>("PaintBox1")->picture(), kRed) > 0);

    // With couplings the import draws the observed curve over the simulation at once.
    RecordingDialogs dialogs;
    // The window is declared after the dialogs it uses, so it is destroyed before them.
    MainWindow other(dialogs, DirMemory{fixture_->startDir.toStdString(), ""});
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    other.table() = makeTable({proton()});
    other.refreshTable();
    QTest::mouseClick(findControl<QPushButton>(other, "Calculate"), Qt::LeftButton);
    // Without an import there is no red at all, so red pixels found later can come only from the
    // observed curve.
    QCOMPARE(countColour(findControl<PaintBox>(other, "PaintBox1")->picture(), kRed), 0);
    dialogs.openAnswers << fixture_->dataDir + "/a.txt";
    findControl<QAction>(other, "ImportObservedESRSpectrum1")->trigger();
    QCOMPARE(dialogs.messages, QStringList());
    QVERIFY(countColour(findControl<PaintBox>(other, "PaintBox1")->picture(), kRed) > 0);
    // Importing before or after the calculation must lead to the same picture.
    QCOMPARE(findControl<PaintBox>(other, "PaintBox1")->picture(), control<PaintBox>("PaintBox1")->picture());
}

void FilesTest::secondImportOfTheSameSizeStillShowsTheNewSpectrum()
{
    calculateProton();
    writeFile(fixture_->dataDir + "/a.txt", kFivePoints);
    // This file has five lines like the first one, so the centre is 2 again, but that point now
    // lies at 3501.75 G.
    writeFile(fixture_->dataDir + "/b.txt", "3500\t0\r\n3501.75\t1\r\n3502\t5\r\n3503\t2\r\n3504\t3\r\n");
    importFile(fixture_->dataDir + "/a.txt");
    const QImage first = control<PaintBox>("PaintBox1")->picture();
    QCOMPARE(control<QLineEdit>("Center_Field")->text(), QStringLiteral("3345.5"));

    // Neither Obs_Disp nor Obs_Center changes value, yet picture and field follow the new file.
    importFile(fixture_->dataDir + "/b.txt");
    QCOMPARE(control<SpinEdit>("Obs_Center")->value(), 2);
    QCOMPARE(control<QLineEdit>("Center_Field")->text(), QStringLiteral("3501.75"));
    QVERIFY(control<PaintBox>("PaintBox1")->picture() != first);
    QCOMPARE(dialogs().messages, QStringList());
    QCOMPARE(form().fileDum(), fixture_->dataDir + "/b.txt");
}

void FilesTest::failedImportChangesNothingButTheDirectory_data()
{
    // An empty name stands for choosing the directory itself, and content of a single minus sign
    // means that no file is written.
    QTest::addColumn<QString>("name");        // file in the "bad" directory; "" for the directory itself
    QTest::addColumn<QByteArray>("content");  // "-": no such file
    QTest::addColumn<QString>("message");     // %1 stands for the chosen path

    // The format message is shown as it is, while the other messages begin with the path and, for
    // a bad number, the line.
    const QString fmt = QString::fromLatin1(kDataFormatMessage);
    QTest::newRow("three fields") << "three.txt" << QByteArray("3300 1\n3301 2 3\n3302 4\n") << fmt;
    QTest::newRow("one field") << "one.txt" << QByteArray("3300 1\n3301\n") << fmt;
    QTest::newRow("blank last line") << "blank.txt" << QByteArray("3300 1\n3301 2\n\n") << fmt;
    // The blank already ends the first field, so the comma belongs to the second one and spoils
    // its number. A comma directly after the first field is accepted, as the import test above
    // shows.
    QTest::newRow("space then comma") << "comma.txt" << QByteArray("3300 1\n3301 ,2\n")
                                      << "%1, line 2: ',2' is not a valid floating point value";
    QTest::newRow("not a number") << "word.txt" << QByteArray("3300 1\n3301 abc\n")
                                  << "%1, line 2: 'abc' is not a valid floating point value";
    // Equal intensities have no spread to stretch over -100 to 100. A single line has the same
    // lowest and highest value and gets the same message.
    QTest::newRow("all equal") << "flat.txt" << QByteArray("3300 5\n3301 5\n3302 5\n")
                               << "%1: " + QString::fromLatin1(kFlatDataMessage);
    QTest::newRow("one line") << "single.txt" << QByteArray("3300 5\n")
                              << "%1: " + QString::fromLatin1(kFlatDataMessage);
    QTest::newRow("empty file") << "empty.txt" << QByteArray() << "%1: " + QString::fromLatin1(kNoDataMessage);
    // The length is given because the data holds a zero byte, where a plain C string would end: 2
    // digits, 3 control bytes, a blank, a digit and the line end make 8.
    QTest::newRow("binary") << "binary.dat" << QByteArray("33\0\1\2 5\n", 8)
                            << "%1: " + QString::fromLatin1(kNotTextMessage);
    QTest::newRow("a directory") << "" << QByteArray("-") << "%1: " + QString::fromLatin1(kNotRegularMessage);
    QTest::newRow("missing file") << "gone.txt" << QByteArray("-")
                                  << "%1: The file cannot be opened: No such file or directory.";
}

void FilesTest::failedImportChangesNothingButTheDirectory()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);

    calculateProton();
    const QString good = fixture_->dataDir + "/spectrum.txt";
    writeFile(good, kFivePoints);
    importFile(good);
    // The centre is moved from the imported 2 to 3, so that a failed import which set it back
    // would be noticed.
    QTest::mouseClick(control<SpinEdit>("Obs_Center")->upButton(), Qt::LeftButton);
    QCOMPARE(control<SpinEdit>("Obs_Center")->value(), 3);
    const QStringList points = fieldsAndIntensities(form().observedSpectrum());
    const QString centreField = control<QLineEdit>("Center_Field")->text();
    const QImage picture = control<PaintBox>("PaintBox1")->picture();
    QCOMPARE(dialogs().messages, QStringList());

    // With an empty name the chosen path is the directory itself, which exists already and is not
    // written to.
    const QString bad = name.isEmpty() ? badDir_ : badDir_ + '/' + name;
    if (content != "-")
        writeFile(bad, content);
    importFile(bad);

    // One message and no more: the failed import must not redraw or report twice. The placeholder
    // is filled with the path that was chosen.
    QCOMPARE(dialogs().messages, QStringList{message.replace(QStringLiteral("%1"), bad)});
    QCOMPARE(fieldsAndIntensities(form().observedSpectrum()), points);
    QCOMPARE(control<SpinEdit>("Obs_Disp")->value(), 1);
    QCOMPARE(control<SpinEdit>("Obs_Center")->value(), 3);
    QCOMPARE(control<SpinEdit>("Obs_Center")->maximum(), 5);
    QCOMPARE(control<QLineEdit>("Center_Field")->text(), centreField);
    QVERIFY(control<PaintBox>("PaintBox1")->picture() == picture);
    // The save commands still name the file the observed points came from.
    QCOMPARE(form().fileDum(), good);
    // The directory was remembered before the file was read.
    const QString remembered = name.isEmpty() ? fixture_->root() : badDir_;
    // The remembered directory is the parent of the chosen path. In the row that chooses the
    // directory badDir_ itself, that parent is the fixture's root.
    QCOMPARE(form().dirMemory().dirinfo, remembered.toStdString());
    QCOMPARE(dirinfoFile(), remembered.toUtf8() + "\r\n");
}

void FilesTest::cancelledImportChangesNothing()
{
    // No answer is queued, so the dialog counts as cancelled.
    clickFileItem("ImportObservedESRSpectrum1");
    QCOMPARE(dialogs().openDirs, QStringList{fixture_->startDir});
    QCOMPARE(form().observedSpectrum().nobs(), 0);
    QCOMPARE(control<SpinEdit>("Obs_Disp")->value(), 0);
    // 10000 is the limit the control has before an import; a smaller value would mean that the
    // cancelled command had touched it.
    QCOMPARE(control<SpinEdit>("Obs_Center")->maximum(), 10000);
    QCOMPARE(form().dirMemory().dirinfo, std::string());
    // Even dirinfo is not created: the directory is written down only once a file has been chosen.
    QVERIFY(!QFileInfo::exists(fixture_->startDir + "/dirinfo"));
    QCOMPARE(dialogs().messages, QStringList());
    QCOMPARE(QDir::currentPath(), fixture_->startDir);
}

void FilesTest::openDialogStartsInTheRememberedDirectory()
{
    writeFile(fixture_->dataDir + "/a.txt", kFivePoints);
    importFile(fixture_->dataDir + "/a.txt");
    clickFileItem("ImportObservedESRSpectrum1");  // cancelled
    QCOMPARE(dialogs().openDirs, (QStringList{fixture_->startDir, fixture_->dataDir}));

    // A memory read at start-up comes first.
    makeForm(DirMemory{fixture_->startDir.toStdString(), badDir_.toStdString()});
    // The recorder still holds the directories of the first window, which would otherwise be
    // compared as well.
    dialogs().openDirs.clear();
    clickFileItem("ImportObservedESRSpectrum1");
    QCOMPARE(dialogs().openDirs, QStringList{badDir_});
}

void FilesTest::unwritableDirectoryMemoryIsSaidOnceAndStopsNothing_data()
{
    QTest::addColumn<QString>("start");      // the start-up directory; %1: the test's directory
    QTest::addColumn<QString>("reason");     // in the one message
    QTest::addColumn<bool>("readOnlyStart");  // made read-only; root writes anyway, so an ordinary user runs it

    // Three ways for the write to fail: the directory does not exist, a part of its path is a
    // regular file, or its permissions forbid it.
    QTest::newRow("missing start directory") << "%1/no-such-dir" << "no-such-dir/dirinfo" << false;
    QTest::newRow("start directory under a regular file") << "%1/file/start" << "file/start/dirinfo" << false;
    QTest::newRow("read-only start directory") << "%1/start" << "start/dirinfo" << true;
}

void FilesTest::unwritableDirectoryMemoryIsSaidOnceAndStopsNothing()
{
    QFETCH(QString, start);
    QFETCH(QString, reason);
    QFETCH(bool, readOnlyStart);

    writeFile(fixture_->filePath("file"), "a regular file");
    writeFile(fixture_->dataDir + "/a.txt", kFivePoints);
    // The chosen start directory replaces the fixture's usual one, so the memory is to be written
    // in a place that fails.
    makeForm(DirMemory{start.arg(fixture_->root()).toStdString(), ""});
    // Both saves in the session need a calculated spectrum. It is made now, so that its messages,
    // if there were any, would be caught by the count below.
    calculateProton();
    if (readOnlyStart) {
        const auto readAndEnter = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                  QFile::ReadOther | QFile::ExeOther;
        // The ordinary user must be able to pass through the root and to write into the data
        // directory, so that writing in the start directory is the one step that fails.
        QVERIFY(QFile::setPermissions(fixture_->root(), readAndEnter | QFile::WriteOwner));
        QVERIFY(QFile::setPermissions(fixture_->startDir, readAndEnter));
        QVERIFY(QFile::setPermissions(fixture_->dataDir, readAndEnter | QFile::WriteOwner | QFile::WriteOther));
    }

    // An import and both saves, each going on after the memory failed.
    const auto session = [&]() -> std::optional<std::string> {
        // Three commands try to write the memory, one after the other, and the later ones must go
        // on without repeating the message.
        importFile(fixture_->dataDir + "/a.txt");
        saveCalculated(fixture_->dataDir + "/calcd.txt");
        saveObservedAndCalculated(fixture_->dataDir + "/obcal.txt");
        // The messages are joined into one string, since that is the form in which asOrdinaryUser
        // hands back its result.
        return dialogs().messages.join('\n').toStdString();
    };
    const std::optional<std::string> shown = readOnlyStart ? asOrdinaryUser(session) : session();
    // A run that gave no result becomes an empty list, which the count below reports as a failure.
    const QStringList messages = QString::fromStdString(shown.value_or("")).split('\n', Qt::SkipEmptyParts);
    // The directory is made writable for its owner again before the checks, since a failed check
    // leaves the test at once.
    QVERIFY(QFile::setPermissions(fixture_->startDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    QCOMPARE(messages.size(), 1);
    // The message must name the file that could not be written and end with the note that the
    // directory was not saved.
    QVERIFY2(messages[0].contains(reason) && messages[0].endsWith(QString::fromLatin1(kDirMemoryNotSavedMessage)),
             qPrintable(messages[0]));
    QVERIFY(!QFileInfo::exists(fixture_->startDir + "/dirinfo"));
    QVERIFY(
        readFile(fixture_->dataDir + "/calcd.txt").startsWith(QByteArray::fromStdString(std::string(kRecordHeading))));
    // The observed-and-calculated file exists only because the import went through.
    QVERIFY(readFile(fixture_->dataDir + "/obcal.txt")
                .startsWith(QByteArray::fromStdString(std::string(kObservedFileLinePrefix)) +
                            fixture_->dataDir.toUtf8() + "/a.txt"));
}

void FilesTest::plantedDirinfoLinkIsReplacedNotFollowed()
{
    // A link planted where the memory is kept must not make an import write through it.
    calculateProton();
    const QString precious = fixture_->filePath("precious");
    writeFile(precious, "precious\n");
    // Writing through the link would replace the content of the other file with a path.
    QVERIFY(QFile::link(precious, fixture_->startDir + "/dirinfo"));
    writeFile(fixture_->dataDir + "/a.txt", kFivePoints);
    importFile(fixture_->dataDir + "/a.txt");

    QVERIFY2(dialogs().messages.isEmpty(), qPrintable(dialogs().messages.join('\n')));
    QCOMPARE(form().observedSpectrum().nobs(), 5);
    QCOMPARE(readFile(precious), QByteArray("precious\n"));
    // The entry must now be a regular file of its own, in place of the link.
    QVERIFY(!QFileInfo(fixture_->startDir + "/dirinfo").isSymLink());
    QCOMPARE(dirinfoFile(), fixture_->dataDir.toUtf8() + "\r\n");
    // The next start reads the directory back.
    QCOMPARE(startupDirMemory(fixture_->startDir.toStdString()).dirinfo, fixture_->dataDir.toStdString());
}

void FilesTest::savedCalculatedFileIsTheWritersBytes()
{
    calculateProton();
    writeFile(fixture_->dataDir + "/spectrum.txt", kFivePoints);
    importFile(fixture_->dataDir + "/spectrum.txt");
    // Sigma 1.0 -> 1.1, recalculated: the file records the width shown.
    QTest::mouseClick(control<UpDown>("Sigma_1")->upButton(), Qt::LeftButton);
    // The display is checked before saving, because this very text is passed to the writer below.
    QCOMPARE(control<QLineEdit>("sigma_disp")->text(), QStringLiteral("1.1"));
    const QString target = fixture_->dataDir + "/spectrum_calcd_0.txt";
    saveCalculated(target);

    // The proposal is built from the imported file's name and directory, so spectrum.txt leads to
    // spectrum_calcd_0.txt beside it.
    QCOMPARE(dialogs().saveProposals, QStringList{target});
    QCOMPARE(dialogs().saveDirs, QStringList{fixture_->dataDir});
    QCOMPARE(dialogs().messages, QStringList());
    // The expected bytes come from the same writer function, so this test checks which values the
    // form hands over. The layout itself is checked against fixed text in the next test.
    const std::string expected = calculatedSpectrumFile(form().table(), "1.1", form().document().result().spectrum);
    QCOMPARE(readFile(target), QByteArray::fromStdString(expected));
    QCOMPARE(dirinfoFile(), fixture_->dataDir.toUtf8() + "\r\n");
}

void FilesTest::savedCalculatedFileHoldsTheProtonExample()
{
    calculateProton();
    const QString target = fixture_->dataDir + "/proton.txt";
    saveCalculated(target);
    const QByteArray bytes = readFile(target);
    // Fixed text pins the layout for readers of the file: headings, tabs, column widths and
    // digits. The step between the first two fields is 0.009 G, which is the span of 18 G divided
    // by 2000 intervals.
    const QByteArray head =
        "Coupling constants and other parameters used: \r\n"
        "\r\n"
        "Row\tNucleus\tNuclear Spin x 2\tNo. of Coupled Nuclei\tCoupling Const (G)\tAbundance (%)\r\n"
        "1\t1H (I=1/2)\t1\t1\t10\t100\r\n"
        "\r\n"
        "The broadening factor for the Gaussian function: Sigma = 1.0\r\n"
        "\r\n"
        "Simulated Spectral Data: \r\n"
        "\r\n"
        "   -9.000000\t  0.22123574\r\n"
        "   -8.991000\t  0.22882003\r\n";
    QVERIFY2(bytes.startsWith(head), bytes.left(head.size() + 40).constData());
    // The curve is a derivative and so is odd about the centre: zero in the middle and opposite
    // values at the two ends.
    QVERIFY(bytes.contains("\r\n    0.000000\t  0.00000000\r\n"));
    QVERIFY(bytes.endsWith("\r\n    9.000000\t -0.22123574\r\n"));
    // The terms are the title with its blank line, the heading with one nucleus row, the five
    // lines around the sigma and data titles, and 2001 points.
    QCOMPARE(bytes.count("\r\n"), 2 + 2 + 5 + 2001);
    // Equal counts mean that no line ends with LF alone.
    QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));
}

void FilesTest::proposedNamesCountPastExistingFiles()
{
    calculateProton();
    writeFile(fixture_->dataDir + "/spectrum.txt", kFivePoints);
    importFile(fixture_->dataDir + "/spectrum.txt");

    // Each save creates the file that the next proposal has to step over: after 0 comes 1, and
    // then 2 is proposed but cancelled.
    saveCalculated(fixture_->dataDir + "/spectrum_calcd_0.txt");
    saveCalculated(fixture_->dataDir + "/spectrum_calcd_1.txt");
    clickFileItem("SaveCalculatedSpectrum1");  // cancelled: only the proposal counts
    // The names with obcal are counted on their own, so this one starts at 0 although two calcd
    // files exist.
    saveObservedAndCalculated(fixture_->dataDir + "/spectrum_obcal_0.txt");
    // A gap is filled first.
    QVERIFY(QFile::remove(fixture_->dataDir + "/spectrum_calcd_0.txt"));
    clickFileItem("SaveCalculatedSpectrum1");

    QCOMPARE(dialogs().saveProposals,
             (QStringList{fixture_->dataDir + "/spectrum_calcd_0.txt", fixture_->dataDir + "/spectrum_calcd_1.txt",
                          fixture_->dataDir + "/spectrum_calcd_2.txt", fixture_->dataDir + "/spectrum_obcal_0.txt",
                          fixture_->dataDir + "/spectrum_calcd_0.txt"}));
    QCOMPARE(dialogs().messages, QStringList());
    QVERIFY(QFileInfo::exists(fixture_->dataDir + "/spectrum_obcal_0.txt"));
}

void FilesTest::proposalWithoutImportIsABareNameInTheWorkingDirectory()
{
    calculateProton();
    // Without an import the proposed name has no stem, just the ending. This file occupies number
    // 0 in the start directory, so the first proposal must be number 1.
    writeFile(fixture_->startDir + "/_calcd_0.txt", "old");
    saveCalculated(badDir_ + "/mine.txt");
    // The save made its directory the working directory: the count starts again there.
    saveCalculated(QString());
    QCOMPARE(dialogs().saveProposals, (QStringList{"_calcd_1.txt", "_calcd_0.txt"}));
    // No remembered directory: the dialog gets none; then the one just used.
    QCOMPARE(dialogs().saveDirs, (QStringList{QString(), badDir_}));
    // The file that took number 0 must not have been overwritten.
    QCOMPARE(readFile(fixture_->startDir + "/_calcd_0.txt"), QByteArray("old"));
    QCOMPARE(dirinfoFile(), badDir_.toUtf8() + "\r\n");
}

void FilesTest::savedCalculatedFileHoldsThePointsOfTheLastCalculate()
{
    calculateProton();
    // The expected bytes are taken before the point count is changed, so they describe the
    // spectrum that was calculated last.
    const std::string expected = calculatedSpectrumFile(form().table(), "1.0", form().document().result().spectrum);
    // The point count changes but nothing recalculates before the save.
    typeInto(control<SpinEdit>("no_points"), QStringLiteral("100"));
    QTest::mouseClick(control<SpinEdit>("no_points")->upButton(), Qt::LeftButton);
    // The arrow takes up the typed 100 and adds 1, which shows that the new count really was
    // accepted.
    QCOMPARE(control<SpinEdit>("no_points")->value(), 101);
    const QString target = fixture_->dataDir + "/points.txt";
    saveCalculated(target);
    const QByteArray bytes = readFile(target);
    // The file must still hold the 2001 calculated points and not 101, because it is written from
    // the stored result.
    QCOMPARE(bytes, QByteArray::fromStdString(expected));
    QCOMPARE(bytes.count("\r\n"), 2 + 2 + 5 + 2001);
}

void FilesTest::savedObservedAndCalculatedFileUsesTheOverlayControls()
{
    const QString observedPath = fixture_->dataDir + "/spectrum.txt";
    calculateProton();
    writeFile(observedPath, kFivePoints);
    importFile(observedPath);
    // The controls get four different values: fine shift 2, offset -1, centre 3 and scale 50. A
    // mix-up between two of them would therefore change the file.
    QTest::mouseClick(control<SpinEdit>("Field_Fine")->upButton(), Qt::LeftButton);
    QTest::mouseClick(control<SpinEdit>("Field_Fine")->upButton(), Qt::LeftButton);
    QTest::mouseClick(control<SpinEdit>("Y_offset")->downButton(), Qt::LeftButton);
    QTest::mouseClick(control<SpinEdit>("Obs_Center")->upButton(), Qt::LeftButton);
    typeInto(control<SpinEdit>("Y_scale"), QStringLiteral("50"));

    const QString target = fixture_->dataDir + "/spectrum_obcal_0.txt";
    saveObservedAndCalculated(target);
    QCOMPARE(dialogs().saveProposals, QStringList{target});
    QCOMPARE(dialogs().messages, QStringList());

    const ObservedCalculatedFile expected =
        observedCalculatedFile(observedPath.toStdString(), form().table(), "1.0", form().observedSpectrum(),
                               Overlay{3, 2, 50, -1}, form().document().result().spectrum);
    QVERIFY(!expected.error);
    const QByteArray bytes = readFile(target);
    // For point 3 the stored intensity is -100; half of it plus the offset of -1 gives the -51
    // looked for below.
    QCOMPARE(bytes, QByteArray::fromStdString(expected.bytes));
    QVERIFY(bytes.startsWith("Observed Data from  " + observedPath.toUtf8() + "\r\n\r\nCoupling constants"));
    // Point 3 lies at the centre, shifted by the fine field: its plotted field is -2.
    QVERIFY(bytes.contains("\r\n 3346.000000\t-100.00000000\t   -2.000000\t-51.00000000\r\n"));
    QVERIFY(bytes.endsWith("\r\n\r\n"));
    QCOMPARE(bytes.count("\r\n"), 15 + 2 + 5 + 2000);
    QCOMPARE(dirinfoFile(), fixture_->dataDir.toUtf8() + "\r\n");
}

void FilesTest::cancelledSaveWritesNothing()
{
    calculateProton();
    writeFile(fixture_->dataDir + "/spectrum.txt", kFivePoints);
    importFile(fixture_->dataDir + "/spectrum.txt");
    // Written after the import, which has itself stored a directory. A cancelled save that wrote
    // the memory would replace this marker.
    writeFile(fixture_->startDir + "/dirinfo", "marker\r\n");
    clickFileItem("SaveCalculatedSpectrum1");
    clickFileItem("SaveObservedandCalculatedData1");
    // Both dialogs must have been offered; otherwise the checks below would pass without testing a
    // cancel.
    QCOMPARE(dialogs().saveProposals.size(), 2);
    QCOMPARE(dirinfoFile(), QByteArray("marker\r\n"));
    QCOMPARE(QDir(fixture_->dataDir).entryList(QDir::Files), QStringList{"spectrum.txt"});
    QCOMPARE(dialogs().messages, QStringList());
}

// The observed-and-calculated save is refused in all three rows. The calculated save needs just a
// calculation, so it is refused in the first row alone.
void FilesTest::silentGuards_data()
{
    QTest::addColumn<bool>("import");
    QTest::addColumn<bool>("calculate");
    QTest::addColumn<bool>("overlayOff");
    QTest::addColumn<bool>("calculatedToo");  // whether Save_Calculated_Spectrum is refused as well

    QTest::newRow("nothing calculated") << true << false << false << true;
    QTest::newRow("nothing imported") << false << true << false << false;
    QTest::newRow("overlay switched off") << true << true << true << false;
}

void FilesTest::silentGuards()
{
    QFETCH(bool, import);
    QFETCH(bool, calculate);
    QFETCH(bool, overlayOff);
    QFETCH(bool, calculatedToo);

    if (import) {
        writeFile(fixture_->dataDir + "/spectrum.txt", kFivePoints);
        importFile(fixture_->dataDir + "/spectrum.txt");
    }
    if (calculate)
        calculateProton();
    // One step down from 1 sets the overlay switch to 0, while the observed points stay loaded.
    if (overlayOff)
        QTest::mouseClick(control<SpinEdit>("Obs_Disp")->downButton(), Qt::LeftButton);
    // An import without couplings reports that none are defined, and this must not be taken for a
    // message from the save commands.
    dialogs().messages.clear();
    writeFile(fixture_->startDir + "/dirinfo", "marker\r\n");
    // One answer serves both commands. The first must be refused without asking and so leave it
    // for the second; if it did ask, the missing answer and the extra proposal would show it.
    dialogs().saveAnswers << fixture_->dataDir + "/out.txt";

    clickFileItem("SaveObservedandCalculatedData1");
    QCOMPARE(dialogs().saveProposals, QStringList());
    QCOMPARE(dialogs().messages, QStringList());

    clickFileItem("SaveCalculatedSpectrum1");
    QCOMPARE(dialogs().saveProposals.size(), calculatedToo ? 0 : 1);
    QCOMPARE(dialogs().messages, QStringList());
    QCOMPARE(QFileInfo::exists(fixture_->dataDir + "/out.txt"), !calculatedToo);
    // Only when both commands are refused must the marker survive, since a save that goes through
    // stores its directory.
    if (calculatedToo)
        QCOMPARE(dirinfoFile(), QByteArray("marker\r\n"));
}

void FilesTest::typedOverlayOutsideItsBoundsIsRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");

    // The typed values lie just outside the bounds, such as 0 for a minimum of 1 or 21 for a
    // maximum of 20. The centre's upper bound is 5 because the imported file has five points.
    QTest::newRow("zero scale") << "Y_scale"
                                << "0"
                                << "The Y(obs) Scale must lie between 1 and 10000.";
    QTest::newRow("centre beyond the points") << "Obs_Center"
                                              << "99"
                                              << "The centre data point must lie between 1 and 5.";
    QTest::newRow("centre zero") << "Obs_Center"
                                 << "0"
                                 << "The centre data point must lie between 1 and 5.";
    QTest::newRow("offset too low") << "Y_offset"
                                    << "-101"
                                    << "The Y(obs) Offset must lie between -100 and 100.";
    QTest::newRow("fine shift too high") << "Field_Fine"
                                         << "21"
                                         << "The field fine shift must lie between -20 and 20.";
}

void FilesTest::typedOverlayOutsideItsBoundsIsRefused()
{
    QFETCH(QString, name);
    QFETCH(QString, typed);
    QFETCH(QString, message);

    calculateProton();
    writeFile(fixture_->dataDir + "/spectrum.txt", kFivePoints);
    importFile(fixture_->dataDir + "/spectrum.txt");
    auto* spin = findControl<SpinEdit>(form(), name);
    // The text is typed but not confirmed, so the save command meets it as it stands in the box.
    typeInto(spin, typed);
    dialogs().messages.clear();
    writeFile(fixture_->startDir + "/dirinfo", "marker\r\n");
    dialogs().saveAnswers << fixture_->dataDir + "/out.txt";

    saveObservedAndCalculated(fixture_->dataDir + "/out.txt");
    // Opening the menu leaves the typed value as it is.
    QCOMPARE(spin->text(), typed);
    QCOMPARE(dialogs().messages, QStringList{message});
    // The bounds are checked before the dialog opens, so the user is not asked for a name first,
    // and neither the file nor the memory is written.
    QCOMPARE(dialogs().saveProposals, QStringList());
    QVERIFY(!QFileInfo::exists(fixture_->dataDir + "/out.txt"));
    QCOMPARE(dirinfoFile(), QByteArray("marker\r\n"));
}

void FilesTest::failedSaveShowsTheReasonAndKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("target");     // %1: the data directory
    QTest::addColumn<QString>("reason");     // the end of the message
    QTest::addColumn<bool>("ordinaryUser");  // root would write into the read-only directory

    // The message has to end with the reason for the failure. New files cannot be created under
    // /proc, and the row for it asks for just the final full stop, leaving the wording open.
    QTest::newRow("a directory") << "%1/sub"
                                 << "not a regular file." << false;
    QTest::newRow("missing directory") << "%1/missing/out.txt"
                                       << "No such file or directory." << false;
    QTest::newRow("proc") << "/proc/velmora-out.txt"
                          << "." << false;
    QTest::newRow("read-only directory") << "%1/locked/old.txt"
                                         << "Permission denied." << true;
}

void FilesTest::failedSaveShowsTheReasonAndKeepsTheOldFile()
{
    QFETCH(QString, target);
    QFETCH(QString, reason);
    QFETCH(bool, ordinaryUser);

    calculateProton();
    // The placeholder is replaced by the data directory; the path under /proc has none and stays
    // as it is.
    target = target.arg(fixture_->dataDir);
    QVERIFY(QDir().mkpath(fixture_->dataDir + "/sub"));
    const QString locked = fixture_->dataDir + "/locked";
    QVERIFY(QDir().mkpath(locked));
    writeFile(locked + "/old.txt", "old content");
    const auto readAndEnter =
        QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    // The directory can be read and entered but not written, so replacing the old file in it must
    // fail for an ordinary user.
    QVERIFY(QFile::setPermissions(locked, readAndEnter));
    if (ordinaryUser) {
        // The ordinary user reaches the directories and writes the directory memory.
        QVERIFY(QFile::setPermissions(fixture_->root(), readAndEnter | QFile::WriteOwner));
        QVERIFY(QFile::setPermissions(fixture_->startDir, readAndEnter | QFile::WriteOwner | QFile::WriteOther));
    }

    // Both save commands are held to the same rules for the same target. The observed file is
    // imported only before the second, which needs it; the first runs without an import.
    for (const auto save : {&FilesTest::saveCalculated, &FilesTest::saveObservedAndCalculated}) {
        if (save == &FilesTest::saveObservedAndCalculated) {
            writeFile(fixture_->dataDir + "/spectrum.txt", kFivePoints);
            importFile(fixture_->dataDir + "/spectrum.txt");
        }
        // Messages from the import or the earlier pass are dropped, so the count below belongs to
        // this save.
        dialogs().messages.clear();
        const auto runSave = [&]() -> std::optional<std::string> {
            (this->*save)(target);
            return dialogs().messages.join('\n').toStdString();
        };
        const std::optional<std::string> messages = ordinaryUser ? asOrdinaryUser(runSave) : runSave();
        // The messages are put back into the recorder from the returned text, so the checks below
        // are the same whichever user ran the save.
        dialogs().messages = QString::fromStdString(messages.value_or("")).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(dialogs().messages.size(), 1);
        const QString shown = dialogs().messages[0];
        // The message must name the full target and give the reason, while what was there before
        // stays as it was, be it a file or a directory.
        QVERIFY2(shown.startsWith("Cannot write \"" + target + "\": ") && shown.endsWith(reason), qPrintable(shown));
        QCOMPARE(readFile(locked + "/old.txt"), QByteArray("old content"));
        QVERIFY(QFileInfo(fixture_->dataDir + "/sub").isDir());
        // The directory memory was written before the data file failed.
        QCOMPARE(dirinfoFile(), QFileInfo(target).path().toUtf8() + "\r\n");
    }
    // No temporary file is left anywhere.
    QCOMPARE(QDir(locked).entryList(QDir::Files | QDir::Hidden), QStringList{"old.txt"});
    QCOMPARE(QDir(fixture_->dataDir + "/sub").entryList(QDir::Files | QDir::Hidden), QStringList());
    // The owner may write again, so that the directory's content can be removed when the fixture
    // goes.
    QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

QTEST_MAIN(FilesTest)
#include "files_test.moc"
