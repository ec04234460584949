// The picture file's rules: format by extension, size bounds, layout, encoding.

#include "display/plotexport.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

using namespace velmora;

namespace {

// Sets the field bounds only; the intensity bounds keep the defaults of Spectrum, which the tests
// pass on to plotWindow().
Spectrum flatSpectrum()
{
    Spectrum s;
    s.x_real = {-50, 0, 50};
    s.y_sum = {0, 0, 0};
    s.dxmin = -50;
    s.dxmax = 50;
    return s;
}

}  // namespace

// Lets QtTest carry this type in a data column and fetch it again with QFETCH.
Q_DECLARE_METATYPE(std::optional<PictureFormat>)

class PlotExportTest : public QObject {
    Q_OBJECT
private slots:
    void formatFollowsTheExtension_data();
    void formatFollowsTheExtension();
    void sizeBounds_data();
    void sizeBounds();
    void layoutPutsAStripUnderThePlot_data();
    void layoutPutsAStripUnderThePlot();
    void fieldTextsUseThePointAndTheUnit();
    void sizesOutOfBoundsAreRefusedBeforeDrawing();
    void pngDecodesAtItsSize();
};

// Only the ending of the file name counts, in upper or lower case. A dot in a directory name is no
// extension, and "svgz" must not pass because it starts with "svg". An unknown ending gives an
// empty optional.
void PlotExportTest::formatFollowsTheExtension_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<std::optional<PictureFormat>>("format");
    QTest::newRow("png") << "/d/a_plot_0.png" << std::optional(PictureFormat::Png);
    QTest::newRow("pngUpper") << "/d/A.PNG" << std::optional(PictureFormat::Png);
    QTest::newRow("svg") << "/d/a.svg" << std::optional(PictureFormat::Svg);
    QTest::newRow("svgMixed") << "a.SvG" << std::optional(PictureFormat::Svg);
    QTest::newRow("jpg") << "/d/a.jpg" << std::optional<PictureFormat>();
    QTest::newRow("none") << "/d/plot" << std::optional<PictureFormat>();
    QTest::newRow("dotInDirectoryOnly") << "/d.png/plot" << std::optional<PictureFormat>();
    QTest::newRow("svgz") << "/d/a.svgz" << std::optional<PictureFormat>();
}

void PlotExportTest::formatFollowsTheExtension()
{
    QFETCH(QString, path);
    QFETCH(std::optional<PictureFormat>, format);
    QCOMPARE(pictureFormatFor(path), format);
}

// Width and height are checked separately and the limits themselves are allowed: 100 and 10000
// pass, 99 and 10001 don't.
void PlotExportTest::sizeBounds_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("default") << QSize(1200, 650) << true;
    QTest::newRow("smallest") << QSize(100, 100) << true;
    QTest::newRow("largest") << QSize(10000, 10000) << true;
    QTest::newRow("narrow") << QSize(99, 650) << false;
    QTest::newRow("tooTall") << QSize(1200, 10001) << false;
    QTest::newRow("negative") << QSize(-1200, 650) << false;
}

void PlotExportTest::sizeBounds()
{
    QFETCH(QSize, size);
    QFETCH(bool, allowed);
    QCOMPARE(pictureSizeAllowed(size), allowed);
}

// The strip is two text heights tall and the plot gets the rest: 1200 x 650 with 20-pixel text
// leaves 610 rows for the plot and 40 for the strip. Text doesn't follow the height alone, as the
// 400 x 10000 row shows: it stays at 10.
void PlotExportTest::layoutPutsAStripUnderThePlot_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("fontPixels");
    QTest::newRow("default") << QSize(1200, 650) << 20;
    QTest::newRow("smallest") << QSize(100, 100) << 10;
    // A tall narrow picture keeps its text narrow enough for both ends.
    QTest::newRow("tallNarrow") << QSize(400, 10000) << 10;
    QTest::newRow("largest") << QSize(10000, 10000) << 250;
}

void PlotExportTest::layoutPutsAStripUnderThePlot()
{
    QFETCH(QSize, size);
    QFETCH(int, fontPixels);
    const PictureLayout layout = pictureLayout(size);
    QCOMPARE(layout.fontPixels, fontPixels);
    // Plot and strip share the full width and meet without a gap or an overlap.
    QCOMPARE(layout.plot, QRect(0, 0, size.width(), size.height() - 2 * fontPixels));
    QCOMPARE(layout.strip, QRect(0, size.height() - 2 * fontPixels, size.width(), 2 * fontPixels));
}

void PlotExportTest::fieldTextsUseThePointAndTheUnit()
{
    Spectrum s;
    // Fractions show that the numbers are neither rounded to whole gauss nor padded with zeros.
    s.dxmin = -12.5;
    s.dxmax = 3412.25;
    const FieldRangeTexts texts = fieldRangeTexts(s);
    QCOMPARE(texts.left, QStringLiteral("-12.5 G"));
    QCOMPARE(texts.right, QStringLiteral("3412.25 G"));
}

void PlotExportTest::sizesOutOfBoundsAreRefusedBeforeDrawing()
{
    const Spectrum s = flatSpectrum();
    PictureInput input;
    // The rest of the input is valid, so the size is the only possible reason for the refusal.
    input.window = plotWindow(s.dxmin, s.dxmax, s.dymin, s.dymax, 20);
    input.spectrum = &s;
    for (PictureFormat format : {PictureFormat::Png, PictureFormat::Svg}) {
        // At four bytes per pixel this picture would take 10 GB, so the size has to be checked
        // before an image is created.
        const EncodedPicture picture = encodePicture(format, QSize(50000, 50000), input);
        QVERIFY(picture.bytes.isEmpty());
        // The message names both the size asked for and the allowed limits, so the user can
        // correct it.
        QVERIFY(picture.error.contains(QStringLiteral("50000 x 50000")));
        QVERIFY(picture.error.contains(QStringLiteral("100 to 10000")));
    }
}

void PlotExportTest::pngDecodesAtItsSize()
{
    const Spectrum s = flatSpectrum();
    PictureInput input;
    input.window = plotWindow(s.dxmin, s.dxmax, s.dymin, s.dymax, 20);
    input.spectrum = &s;
    const EncodedPicture picture = encodePicture(PictureFormat::Png, QSize(573, 330), input);
    QVERIFY(picture.error.isEmpty());
    QVERIFY(picture.bytes.startsWith("\x89PNG"));
    // Naming the format makes the decoder accept nothing but PNG. RGB32 has no transparency, so
    // the pixels compare directly with qRgb() values.
    const QImage image = QImage::fromData(picture.bytes, "PNG").convertToFormat(QImage::Format_RGB32);
    // The main window's 573 x 310 box plus a 20-pixel strip: the frame where the screen has it.
    QCOMPARE(image.size(), QSize(573, 330));
    // Top left and bottom right corners of the frame. Had the strip been taken from a plot scaled
    // to the full 330 rows, these rows would have moved.
    QCOMPARE(image.pixel(8, 26), qRgb(0, 255, 0));
    QCOMPARE(image.pixel(565, 284), qRgb(0, 255, 0));
}

QTEST_MAIN(PlotExportTest)
#include "plotexport_test.moc"
