// File > Save_Picture driven through the real menu action on the offscreen platform.

#include "app/mainwindow.h"
#include "app/spinedit.h"
#include "tests/support/tables.h"
#include "tests/support/mainwindowfixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTest>

#include <memory>

using namespace velmora;
using velmora::testing::findControl;
using velmora::testing::MainWindowFixture;
using velmora::testing::RecordingDialogs;
using velmora::testing::makeTable;
using velmora::testing::proton;

namespace {

// qRgb() gives full opacity, so these values can be compared directly with pixels of an RGB32
// image. Lime is the frame, blue the calculated curve and red the observed one.
const QRgb kLime = qRgb(0, 255, 0);
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kRed = qRgb(255, 0, 0);

// QRect's bottom() and right() are the last row and column inside the rectangle, hence "<=". The
// area must lie within the image, since pixel() has no valid result outside it.
int countColour(const QImage& image, QRgb colour, QRect area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += image.pixel(x, y) == colour;
    return n;
}

// Neither white nor one of the curve colours: the text under the frame.
int countText(const QImage& image, QRect area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            // A blended shade at the edge of a line would count as text too. A count of zero in
            // the plot therefore also shows that frame and curve are drawn in pure colours.
            n += p != kWhite && p != kLime && p != kBlue && p != kRed;
        }
    return n;
}

QString readDirinfoFile(const QString& dir)
{
    QFile file(QDir(dir).filePath(QStringLiteral("dirinfo")));
    // A file that can't be opened gives a marker no directory entry would equal, which keeps
    // "never written" apart from an empty file.
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<none>");
    return QString::fromUtf8(file.readAll());
}

}  // namespace

// Each test gets a fixture with one window, a start directory where the directory memory is
// written and a separate data directory for the pictures. A test usually calculates a spectrum,
// queues a name and a size, triggers the action, and then checks the recorded questions, the
// messages, the file and the remembered directory. A question with no queued answer counts as
// cancelled, but its proposal is still recorded.
class PictureTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void menuHasSavePictureAfterTheDataFiles();
    void withoutASpectrumNothingIsAsked();
    void savesPngAtTheChosenSize_data();
    void savesPngAtTheChosenSize();
    void savesSvgAtTheChosenSize();
    void observedOverlayIsDrawnInRed();
    void proposesTheNextPlotNameNextToTheImportedFile();
    void cancelAtEitherQuestionChangesNothing_data();
    void cancelAtEitherQuestionChangesNothing();
    void otherExtensionsAreRefused();
    void unwritableTargetIsReported();

private:
    MainWindow& form() { return fixture_->window(); }
    RecordingDialogs& dialogs() { return fixture_->dialogs; }
    template <class T>
    T* control(const QString& name)
    {
        return findControl<T>(form(), name);
    }
    // Saving asks nothing until there is a spectrum, so most tests start here. The empty message
    // list means that messages counted later come from the save.
    void calculateProton()
    {
        fixture_->showTable(makeTable({proton()}));
        fixture_->calculate();
        QCOMPARE(dialogs().messages, QStringList());
    }
    // trigger() runs the action before it returns and the dialogs answer from their queues, so the
    // result can be checked on the next line.
    void savePicture() { control<QAction>("SavePicture1")->trigger(); }
    // Pictures are saved in the data folder, away from the start folder the memory writes in.
    QString out(const QString& name) const { return QDir(fixture_->dataDir).filePath(name); }

    std::unique_ptr<MainWindowFixture> fixture_;
};

void PictureTest::init()
{
    // The directory memory changes the current directory; every test starts and ends in its own.
    fixture_ = std::make_unique<MainWindowFixture>();
    QVERIFY(fixture_->open());
}

void PictureTest::cleanup()
{
    fixture_.reset();
}

void PictureTest::menuHasSavePictureAfterTheDataFiles()
{
    const QList<QAction*> file = control<QMenu>("File1")->actions();
    const int data = static_cast<int>(file.indexOf(control<QAction>("SaveObservedandCalculatedData1")));
    // A missing entry gives -1, and data + 1 would then point at the first entry of the menu.
    // value() below returns null past the end, so a missing neighbour fails the comparison instead
    // of reading out of range.
    QVERIFY(data >= 0);
    QCOMPARE(file.value(data + 1), control<QAction>("SavePicture1"));
    // The "&" of its mnemonic only underlines a letter.
    QCOMPARE(control<QAction>("SavePicture1")->text().remove(QLatin1Char('&')), QStringLiteral("Save_Picture"));
}

void PictureTest::withoutASpectrumNothingIsAsked()
{
    // No calculation has been made, so the action has to end before the first question, without a
    // message and without touching the remembered directory.
    savePicture();
    QCOMPARE(dialogs().saveProposals, QStringList());
    QCOMPARE(dialogs().sizeProposals.size(), 0);
    QCOMPARE(dialogs().messages, QStringList());
    QCOMPARE(readDirinfoFile(fixture_->startDir), QStringLiteral("<none>"));
}

void PictureTest::savesPngAtTheChosenSize_data()
{
    // Field range -9..9 G and margin 20: the plot window is -9.27..9.27 G and -120..120. The plot
    // takes the picture less a strip of twice the text height (height/32, width/40, at least 10).
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    // The frame's corner pixels, with rows counted from the top. For the first row x is 0.27 /
    // 18.54 * 1200 = 17.48, so 17, and y is 610 less 220 / 240 * 610 = 559.17, so 51.
    QTest::addColumn<QPoint>("topLeft");
    QTest::addColumn<QPoint>("bottomRight");
    // Also the first row of the text strip. For 1200 x 650, 650/32 = 20 is less than 1200/40 = 30,
    // so the strip is 40 and the plot 610. For 400 x 300, 300/32 = 9 is raised to 10, so the strip
    // is 20 and the plot 280.
    QTest::addColumn<int>("plotHeight");
    // 1200 x 610 plot: fx(-9) = N(17.48) = 17, fy(100) = 610 - N(559.17) = 51,
    // fx(9) = N(1182.52) = 1183, fy(-100) = 610 - N(50.83) = 559.
    QTest::newRow("default") << "plot.png" << QSize(1200, 650) << QPoint(17, 51) << QPoint(1183, 559) << 610;
    // 400 x 280 plot: fx(-9) = N(5.83) = 6, fy(100) = 280 - N(256.67) = 23,
    // fx(9) = N(394.17) = 394, fy(-100) = 280 - N(23.33) = 257.
    QTest::newRow("smallUpperCase") << "plot.PNG" << QSize(400, 300) << QPoint(6, 23) << QPoint(394, 257) << 280;
}

void PictureTest::savesPngAtTheChosenSize()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QFETCH(QPoint, topLeft);
    QFETCH(QPoint, bottomRight);
    QFETCH(int, plotHeight);
    calculateProton();
    dialogs().saveAnswers << out(name);
    // The size is asked after the name, from a queue of its own.
    dialogs().sizeAnswers << size;
    savePicture();
    QCOMPARE(dialogs().messages, QStringList());
    // The proposal is the same whatever size is then chosen, and the limits offered are 100 to
    // 10000.
    QCOMPARE(dialogs().sizeProposals, (QList<QSize>{QSize(1200, 650)}));
    QCOMPARE(dialogs().sizeBounds, (QList<std::pair<int, int>>{{100, 10000}}));

    QImage image;
    QVERIFY(image.load(out(name), "PNG"));
    // Brings the loaded picture to one known format, whatever the PNG was stored as, before its
    // pixels are compared.
    image = image.convertToFormat(QImage::Format_RGB32);
    QCOMPARE(image.size(), size);
    QCOMPARE(image.pixel(0, 0), kWhite);
    QCOMPARE(image.pixel(topLeft), kLime);
    QCOMPARE(image.pixel(bottomRight), kLime);
    // The pixel diagonally outside the corner must still be white, which fixes the frame's
    // position exactly.
    QCOMPARE(image.pixel(topLeft.x() - 1, topLeft.y() - 1), kWhite);
    // A curve that runs across the plot leaves about one blue pixel or more in each column. Half
    // the width is a loose lower limit, 600 for the default size.
    QVERIFY(countColour(image, kBlue, image.rect()) > size.width() / 2);
    // Below the plot only the field texts: at the left and right ends, nothing of the curves.
    const QRect strip(0, plotHeight, size.width(), size.height() - plotHeight);
    QCOMPARE(countColour(image, kLime, strip) + countColour(image, kBlue, strip), 0);
    // The left third must hold the text of the lower field limit, and the last third that of the
    // upper one.
    QVERIFY(countText(image, QRect(strip.topLeft(), QSize(size.width() / 3, strip.height()))) > 0);
    QVERIFY(countText(image, QRect(QPoint(2 * size.width() / 3, strip.top()), strip.bottomRight())) > 0);
    QVERIFY(countText(image, QRect(0, 0, size.width(), plotHeight)) == 0);

    // The directory memory now holds the picture's directory.
    QCOMPARE(readDirinfoFile(fixture_->startDir), fixture_->dataDir + QStringLiteral("\r\n"));
    // The current directory of the process moves along with the remembered one, from the start
    // directory to the data directory.
    QCOMPARE(QDir::currentPath(), fixture_->dataDir);
}

void PictureTest::savesSvgAtTheChosenSize()
{
    calculateProton();
    dialogs().saveAnswers << out(QStringLiteral("plot.svg"));
    dialogs().sizeAnswers << QSize(800, 500);
    savePicture();
    QCOMPARE(dialogs().messages, QStringList());

    QFile file(out(QStringLiteral("plot.svg")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray svg = file.readAll();
    QSvgRenderer renderer(svg);
    QVERIFY(renderer.isValid());
    // View box and size are equal, so one drawing unit is one pixel when the picture is shown at
    // its own size.
    QCOMPARE(renderer.viewBox(), QRect(0, 0, 800, 500));
    QCOMPARE(renderer.defaultSize(), QSize(800, 500));
    // The raw text is checked as well, so the attributes must keep this order and spelling.
    QVERIFY(svg.contains("<svg width=\"800\" height=\"500\""));
    QVERIFY(svg.contains("viewBox=\"0 0 800 500\""));
    // The frame and the curve in their colours, the field range as text.
    QVERIFY(svg.contains("#00ff00"));
    QVERIFY(svg.contains("#0000ff"));
    // The angle brackets tie the match to a whole text element. Without them "9 G" would also be
    // found inside "-9 G".
    QVERIFY(svg.contains(">-9 G<"));
    QVERIFY(svg.contains(">9 G<"));
}

void PictureTest::observedOverlayIsDrawnInRed()
{
    ObservedSpectrum observed;
    // Three points with the peak in the middle, at 3405, so that the peak's place in the picture
    // is known.
    observed.assign({{3400, -100}, {3405, 100}, {3410, -100}});
    form().setObservedSpectrum(observed);
    // The range is widened first so that 2, the middle one of the three points counted from 1, is
    // a valid value. This point is then drawn at field 0.
    control<SpinEdit>("Obs_Center")->setRange(1, 3);
    control<SpinEdit>("Obs_Center")->setValue(2);
    calculateProton();
    control<SpinEdit>("Obs_Disp")->setValue(1);
    dialogs().saveAnswers << out(QStringLiteral("overlay.png"));
    // The same size as the default case of the PNG test, so intensity 100 again falls on row 51.
    // The lime frame runs along that row too, so a red pixel shows that the observed curve is
    // drawn over it.
    dialogs().sizeAnswers << QSize(1200, 650);
    savePicture();
    QImage image;
    QVERIFY(image.load(out(QStringLiteral("overlay.png"))));
    image = image.convertToFormat(QImage::Format_RGB32);
    // Point 2 (intensity +100) at field 0, on the frame's top row: fx(0) = N(600) = 600.
    QCOMPARE(image.pixel(600, 51), kRed);
}

void PictureTest::proposesTheNextPlotNameNextToTheImportedFile()
{
    calculateProton();
    // Nothing imported: a bare name, looked up in the current directory.
    QFile(QStringLiteral("_plot_0.png")).open(QIODevice::WriteOnly);
    // No name is queued, so the save is cancelled after its proposal has been recorded. Number 0
    // is taken by the file just created, which leaves 1.
    savePicture();
    QCOMPARE(dialogs().saveProposals, QStringList{QStringLiteral("_plot_1.png")});
    QCOMPARE(dialogs().saveDirs, QStringList{QString()});

    form().setFileDum(out(QStringLiteral("spectrum.DSC")));
    QFile(out(QStringLiteral("spectrum_plot_0.png"))).open(QIODevice::WriteOnly);
    // A file of another kind with number 1 must not use up that number for plots; the proposal
    // below is still 1.
    QFile(out(QStringLiteral("spectrum_calcd_1.txt"))).open(QIODevice::WriteOnly);
    form().dirMemory().dirinfo = fixture_->dataDir.toStdString();
    savePicture();
    // Index 1 is the second save of this test. value() gives an empty string if that question was
    // never asked, so the check fails cleanly.
    QCOMPARE(dialogs().saveProposals.value(1), out(QStringLiteral("spectrum_plot_1.png")));
    QCOMPARE(dialogs().saveDirs.value(1), fixture_->dataDir);
}

void PictureTest::cancelAtEitherQuestionChangesNothing_data()
{
    // True leaves the name question unanswered; false answers it and leaves the size question
    // unanswered.
    QTest::addColumn<bool>("cancelName");
    QTest::newRow("fileName") << true;
    QTest::newRow("size") << false;
}

void PictureTest::cancelAtEitherQuestionChangesNothing()
{
    QFETCH(bool, cancelName);
    calculateProton();
    if (!cancelName)
        dialogs().saveAnswers << out(QStringLiteral("plot.png"));
    savePicture();
    // Cancelling the name must skip the size question altogether.
    QCOMPARE(dialogs().sizeProposals.size(), cancelName ? 0 : 1);
    QCOMPARE(dialogs().messages, QStringList());
    QVERIFY(!QFile::exists(out(QStringLiteral("plot.png"))));
    QCOMPARE(readDirinfoFile(fixture_->startDir), QStringLiteral("<none>"));
    // Giving a name is not enough to change the remembered directory, neither in memory nor in the
    // file, if the size is then cancelled.
    QCOMPARE(form().dirMemory().dirinfo, std::string());
    QCOMPARE(QDir::currentPath(), fixture_->startDir);
}

void PictureTest::otherExtensionsAreRefused()
{
    calculateProton();
    // Two names for two saves, taken in order: one with an extension that is not supported and one
    // with none.
    dialogs().saveAnswers << out(QStringLiteral("plot.jpg")) << out(QStringLiteral("plot"));
    savePicture();
    savePicture();
    QCOMPARE(dialogs().messages.size(), 2);
    QVERIFY(dialogs().messages.value(0).contains(QStringLiteral("\"plot.jpg\"")));
    QVERIFY(dialogs().messages.value(0).contains(QStringLiteral("\".png\" or \".svg\"")));
    // The name is refused before the size is asked, so the user does not answer a second question
    // in vain.
    QCOMPARE(dialogs().sizeProposals.size(), 0);
    QCOMPARE(QDir(fixture_->dataDir).entryList(QDir::Files), QStringList());
    QCOMPARE(readDirinfoFile(fixture_->startDir), QStringLiteral("<none>"));
}

void PictureTest::unwritableTargetIsReported()
{
    calculateProton();
    // A directory where the file should go: refused, and nothing of it is replaced.
    QVERIFY(QDir(fixture_->dataDir).mkdir(QStringLiteral("taken.png")));
    dialogs().saveAnswers << out(QStringLiteral("taken.png"));
    // The name has a supported extension, so the failure comes when the file is written and the
    // size question has to be answered first.
    dialogs().sizeAnswers << QSize(300, 200);
    savePicture();
    QCOMPARE(dialogs().messages.size(), 1);
    QVERIFY(dialogs().messages.value(0).contains(QStringLiteral("taken.png")));
    // The directory must still stand after the failed save.
    QVERIFY(QFileInfo(out(QStringLiteral("taken.png"))).isDir());
}

QTEST_MAIN(PictureTest)
#include "picture_test.moc"
