// The desktop program's saves never destroy a user's file: every save kind asks before replacing
// an existing file and refuses to write over the observed spectrum's own files. Also one message
// box per distinct Calculate message, and a file-size limit that does not end the program.
// Driven through the real menus on the offscreen platform with RecordingDialogs.

#include "app/mainwindow.h"
#include "engine/calculation.h"
#include "dialogs/userdialogs.h"
#include "tests/support/mainwindowfixture.h"
#include "tests/support/modaldialogs.h"
#include "tests/support/qtfiles.h"
#include "tests/support/tables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <memory>

#include <signal.h>
#include <unistd.h>

using namespace velmora;
using velmora::testing::findControl;
using velmora::testing::makeTable;
using velmora::testing::proton;
using velmora::testing::MainWindowFixture;
using velmora::testing::RecordingDialogs;
using velmora::testing::readFile;
using velmora::testing::writeFile;

namespace {

const QByteArray kFivePoints = "3345.00\t10\r\n3345.50\t30\r\n3346.00\t-50\r\n3346.50\t150\r\n3347.00\t0\r\n";
const QByteArray kOldContent = "old content\r\n";

enum class SaveKind { Calculated, ObservedAndCalculated, Picture, ProjectAs };

struct SaveCommand {
    const char* action;
    const char* suffix;  // a name this command saves under as it is
};

SaveCommand commandFor(SaveKind kind)
{
    switch (kind) {
    case SaveKind::Calculated:
        return {"SaveCalculatedSpectrum1", ".txt"};
    case SaveKind::ObservedAndCalculated:
        return {"SaveObservedandCalculatedData1", ".txt"};
    case SaveKind::Picture:
        return {"SavePicture1", ".png"};
    case SaveKind::ProjectAs:
        return {"saveProjectAsAction", ".velmora"};
    }
    return {};
}

}  // namespace

Q_DECLARE_METATYPE(SaveKind)
Q_DECLARE_METATYPE(velmora::CouplingTable)

class SaveSafetyTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void replaceQuestionNamesTheFileAndDefaultsToNo();
    void replacingAFileAsksFirstAndNoKeepsIt_data();
    void replacingAFileAsksFirstAndNoKeepsIt();
    void savingOverTheObservedFilesIsRefused_data();
    void savingOverTheObservedFilesIsRefused();
    void saveProjectRefusesAProjectFileThatBecameTheObservedFile();
    void aFileNoLongerLoadedMayBeReplaced();

    void couplingsOffTheGridCalculateEveryLineWithoutABox_data();
    void couplingsOffTheGridCalculateEveryLineWithoutABox();

    void desktopProgramIgnoresTheFileSizeSignal();

private:
    MainWindow& form() { return fixture_->window(); }
    RecordingDialogs& dialogs() { return fixture_->dialogs; }
    template <class T>
    T* control(const char* name)
    {
        return fixture_->control<T>(name);
    }
    void clickFileItem(const char* actionName) { fixture_->clickMenuItem("File1", actionName); }
    void importFile(const QString& path)
    {
        dialogs().openAnswers << path;
        clickFileItem("ImportObservedESRSpectrum1");
    }
    void calculateProton()
    {
        fixture_->showTable(makeTable({proton()}));
        fixture_->calculate();
        QVERIFY(form().document().hasSpectrum());
    }
    // Runs a save command through its menu with `target` as the chosen name (and a small size
    // for a picture).
    void save(SaveKind kind, const QString& target)
    {
        dialogs().saveAnswers << target;
        if (kind == SaveKind::Picture)
            dialogs().sizeAnswers << QSize(200, 150);
        clickFileItem(commandFor(kind).action);
    }
    // Copies a spectrometer pair from the test data into the data directory.
    void copyBrukerPair()
    {
        for (const char* name : {"99090211.dsc", "99090211.dta"})
            QVERIFY(QFile::copy(QStringLiteral(VELMORA_BRUKER_DATA "/") + name, fixture_->dataDir + "/" + name));
    }
    QByteArray dirinfoFile() { return readFile(fixture_->startDir + "/dirinfo"); }

    std::unique_ptr<MainWindowFixture> fixture_;
};

void SaveSafetyTest::init()
{
    fixture_ = std::make_unique<MainWindowFixture>();
    QVERIFY(fixture_->open());
}

void SaveSafetyTest::cleanup()
{
    fixture_.reset();
}

void SaveSafetyTest::replaceQuestionNamesTheFileAndDefaultsToNo()
{
    // The real question box: Enter keeps the file, Yes replaces it.
    QtUserDialogs real;
    for (const bool clickYes : {false, true}) {
        QString text;
        velmora::testing::answerNextModal<QMessageBox>([&](QMessageBox& box) {
            text = box.text();
            QCOMPARE(box.defaultButton(), box.button(QMessageBox::No));
            if (clickYes)
                QTest::mouseClick(box.button(QMessageBox::Yes), Qt::LeftButton);
            else
                QTest::keyClick(&box, Qt::Key_Return);
        });
        QCOMPARE(real.confirmReplace(&form(), fixture_->dataDir + "/old.txt"), clickYes);
        QCOMPARE(text, QStringLiteral("old.txt already exists.\nDo you want to replace it?"));
    }
}

void SaveSafetyTest::replacingAFileAsksFirstAndNoKeepsIt_data()
{
    QTest::addColumn<SaveKind>("kind");
    QTest::newRow("calculated spectrum") << SaveKind::Calculated;
    QTest::newRow("observed and calculated data") << SaveKind::ObservedAndCalculated;
    QTest::newRow("picture") << SaveKind::Picture;
    QTest::newRow("project save as") << SaveKind::ProjectAs;
}

void SaveSafetyTest::replacingAFileAsksFirstAndNoKeepsIt()
{
    QFETCH(SaveKind, kind);
    const QString suffix = QString::fromLatin1(commandFor(kind).suffix);
    calculateProton();
    writeFile(fixture_->dataDir + "/spectrum.txt", kFivePoints);
    importFile(fixture_->dataDir + "/spectrum.txt");
    writeFile(fixture_->startDir + "/dirinfo", "marker\r\n");
    const QString target = fixture_->dataDir + "/old" + suffix;
    writeFile(target, kOldContent);

    // No: nothing is written, not even the directory memory, and nothing more is asked.
    dialogs().replaceAnswers << false;
    save(kind, target);
    QCOMPARE(dialogs().replaceQuestions, QStringList{target});
    QCOMPARE(readFile(target), kOldContent);
    QCOMPARE(dirinfoFile(), QByteArray("marker\r\n"));
    QCOMPARE(dialogs().sizeProposals.size(), 0);
    QCOMPARE(dialogs().messages, QStringList());
    QCOMPARE(QDir(fixture_->dataDir).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"old" + suffix, "spectrum.txt"}));

    // Yes: the file is replaced as any save writes it.
    dialogs().replaceAnswers << true;
    save(kind, target);
    QCOMPARE(dialogs().replaceQuestions, (QStringList{target, target}));
    QCOMPARE(dialogs().messages, QStringList());
    const QByteArray written = readFile(target);
    QVERIFY(written != kOldContent && !written.isEmpty());
    QCOMPARE(dirinfoFile(), fixture_->dataDir.toUtf8() + "\r\n");

    // A new name is not asked about.
    const QString fresh = fixture_->dataDir + "/fresh" + suffix;
    save(kind, fresh);
    QCOMPARE(dialogs().replaceQuestions.size(), 2);
    QVERIFY(QFileInfo(fresh).isFile());
}

void SaveSafetyTest::savingOverTheObservedFilesIsRefused_data()
{
    QTest::addColumn<SaveKind>("kind");
    QTest::addColumn<QString>("imported");  // in the data directory
    QTest::addColumn<QString>("victim");    // the input the target is
    QTest::addColumn<QString>("spelling");  // "self", "symlink" or "hardlink"

    const QString text = "spectrum.txt", dsc = "99090211.dsc", dta = "99090211.dta";
    QTest::newRow("calculated over the imported file") << SaveKind::Calculated << text << text << "self";
    QTest::newRow("calculated over a hard link") << SaveKind::Calculated << text << text << "hardlink";
    QTest::newRow("calculated over the descriptor's data file") << SaveKind::Calculated << dsc << dta << "self";
    QTest::newRow("observed and calculated over the data file's descriptor")
        << SaveKind::ObservedAndCalculated << dta << dsc << "self";
    QTest::newRow("observed and calculated over a link") << SaveKind::ObservedAndCalculated << text << text
                                                         << "symlink";
    QTest::newRow("picture over a link to the imported file") << SaveKind::Picture << text << text << "symlink";
    QTest::newRow("picture over a link to the partner") << SaveKind::Picture << dsc << dta << "symlink";
    QTest::newRow("project over a link to the imported file") << SaveKind::ProjectAs << dsc << dsc << "symlink";
}

void SaveSafetyTest::savingOverTheObservedFilesIsRefused()
{
    QFETCH(SaveKind, kind);
    QFETCH(QString, imported);
    QFETCH(QString, victim);
    QFETCH(QString, spelling);

    writeFile(fixture_->dataDir + "/spectrum.txt", kFivePoints);
    copyBrukerPair();
    calculateProton();
    importFile(fixture_->dataDir + "/" + imported);
    QCOMPARE(dialogs().messages, QStringList());
    QVERIFY(form().observedSpectrum().nobs() > 1);
    writeFile(fixture_->startDir + "/dirinfo", "marker\r\n");

    const QString input = fixture_->dataDir + "/" + victim;
    const QByteArray before = readFile(input);
    QString target = input;
    if (spelling != "self") {
        target = fixture_->filePath("other" + QString::fromLatin1(commandFor(kind).suffix));
        if (spelling == "symlink")
            QVERIFY(QFile::link(input, target));
        else
            QCOMPARE(::link(QFile::encodeName(input).constData(), QFile::encodeName(target).constData()), 0);
    }

    save(kind, target);
    QCOMPARE(dialogs().messages.size(), 1);
    QVERIFY2(dialogs().messages[0].startsWith("Cannot write \"" + target + "\": it is the input file \""),
             qPrintable(dialogs().messages[0]));
    QCOMPARE(readFile(input), before);
    QCOMPARE(QFileInfo(target).isSymLink(), spelling == "symlink");
    // Refused before anything else happened: no question, no directory memory, no temporary file.
    QCOMPARE(dialogs().replaceQuestions, QStringList());
    QCOMPARE(dialogs().sizeProposals.size(), 0);
    QCOMPARE(dirinfoFile(), QByteArray("marker\r\n"));
    QCOMPARE(QDir(fixture_->dataDir).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"99090211.dsc", "99090211.dta", "spectrum.txt"}));
}

void SaveSafetyTest::saveProjectRefusesAProjectFileThatBecameTheObservedFile()
{
    // The project's file is later imported as the observed spectrum (anything can be tried as
    // one): a plain Save Project must not write the project over it.
    calculateProton();
    const QString project = fixture_->dataDir + "/p.velmora";
    dialogs().saveAnswers << project;
    clickFileItem("saveProjectAsAction");
    QVERIFY(QFileInfo(project).isFile());
    writeFile(project, kFivePoints);
    importFile(project);
    QCOMPARE(dialogs().messages, QStringList());

    clickFileItem("saveProjectAction");
    QCOMPARE(dialogs().messages.size(), 1);
    QVERIFY2(dialogs().messages[0].contains("it is the input file"), qPrintable(dialogs().messages[0]));
    QCOMPARE(readFile(project), kFivePoints);
}

void SaveSafetyTest::aFileNoLongerLoadedMayBeReplaced()
{
    // A project saved without an observed spectrum, opened after an import: the imported file
    // is no input any more.
    calculateProton();
    const QString project = fixture_->dataDir + "/p.velmora";
    dialogs().saveAnswers << project;
    clickFileItem("saveProjectAsAction");
    const QString spectrum = fixture_->dataDir + "/spectrum.txt";
    writeFile(spectrum, kFivePoints);
    importFile(spectrum);
    dialogs().openAnswers << project;
    clickFileItem("openAction");
    QCOMPARE(form().observedSpectrum().nobs(), 0);

    save(SaveKind::Calculated, spectrum);
    QCOMPARE(dialogs().messages, QStringList());
    QCOMPARE(dialogs().replaceQuestions, QStringList{spectrum});
    QVERIFY(readFile(spectrum).startsWith("Coupling constants"));
}

void SaveSafetyTest::couplingsOffTheGridCalculateEveryLineWithoutABox_data()
{
    QTest::addColumn<CouplingTable>("table");
    QTest::addColumn<int>("lines");
    // Couplings the 0.005 G lattice cannot hold once lost their lines with a box per line
    // (hundreds here); each line is now placed at its own field.
    QTest::newRow("thirty nuclei of 2I = 40 far below the grid step")
        << makeTable({{"1H (I=1/2)", "40", "30", "0.0001234567"}, proton("10")}) << 2402;
    QTest::newRow("a nitrogen a ten-thousandth off the grid") << makeTable({{"14N (I=1)", "2", "1", "10.0001"}}) << 3;
}

void SaveSafetyTest::couplingsOffTheGridCalculateEveryLineWithoutABox()
{
    QFETCH(CouplingTable, table);
    QFETCH(int, lines);

    CalcRequest request = form().document().request();
    request.species[0].table = table;
    purgeUnfilledRows(request.species[0].table);
    const CalcResult direct = velmora::calculate(request);
    QCOMPARE(direct.peakNotFound, std::int64_t{0});
    QCOMPARE(static_cast<int>(direct.sticks.lines.size()), lines);

    form().table() = table;
    form().refreshTable();
    for (int run = 1; run <= 2; ++run) {
        QTest::mouseClick(control<QPushButton>("Calculate"), Qt::LeftButton);
        QCOMPARE(dialogs().messages, QStringList());
    }
}

void SaveSafetyTest::desktopProgramIgnoresTheFileSizeSignal()
{
    // A write beyond a file-size limit then fails with a message instead of ending the program;
    // the kernel shows the ignored signals of a running process.
    // Ignored signals are inherited across exec: the test's own must be the default.
    ::signal(SIGXFSZ, SIG_DFL);
    QProcess program;
    program.setWorkingDirectory(fixture_->startDir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", fixture_->filePath("config"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(VELMORA_APP), {});
    QVERIFY(program.waitForStarted());
    const QString status = QStringLiteral("/proc/%1/status").arg(program.processId());
    const auto ignoresSignal = [&status] {
        for (const QByteArray& line : readFile(status).split('\n'))
            if (line.startsWith("SigIgn:"))
                return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGXFSZ - 1) & 1) != 0;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(ignoresSignal(), 5000);
    program.kill();
    QVERIFY(program.waitForFinished());
}

QTEST_MAIN(SaveSafetyTest)
#include "savesafety_test.moc"
