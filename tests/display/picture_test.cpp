// Pixel tests on the pictures that Calculate draws.

#include "display/paintbox.h"
#include "display/spectrumpicture.h"
#include "tests/support/spectra.h"

#include <QSet>
#include <QTest>

using namespace velmora;

namespace {

// qRgb() makes opaque colours, and the comparisons include alpha, so a transparent pixel would
// match none of these.
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kLime = qRgb(0, 255, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kRed = qRgb(255, 0, 0);

// A flat line at intensity 0 across -50..50 G.
const Spectrum& flatSpectrum()
{
    // Static because PictureInput keeps only a pointer to the spectrum, which has to outlive the
    // input.
    static const Spectrum s = velmora::testing::spectrumOf({-50, -25, 0, 25, 50}, {0, 0, 0, 0, 0});
    return s;
}

// Keeps the address of s, so the caller's spectrum must live until the picture is drawn; a
// temporary would leave the pointer dangling.
PictureInput inputFor(const Spectrum& s, int yMargin)
{
    PictureInput in;
    in.window = plotWindow(s.dxmin, s.dxmax, s.dymin, s.dymax, yMargin);
    in.spectrum = &s;
    return in;
}

ObservedSpectrum threePoints()
{
    ObservedSpectrum obs;
    obs.assign({{3400, -100}, {3410, 100}, {3420, -100}});
    return obs;
}

int countColour(const QImage& image, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) == colour;
    return n;
}

}  // namespace

class PictureTest : public QObject {
    Q_OBJECT
private slots:
    void frameLiesOnTheDataBounds_data();
    void frameLiesOnTheDataBounds();
    void fieldZeroIsDrawnInColumn286();
    void usesOnlyTheFourColours();
    void observedCurveIsRedAndCentred();
    void observedCurveNeedsTwoPointsAndDisplayOne_data();
    void observedCurveNeedsTwoPointsAndDisplayOne();
    void unmappableWindowGivesBackgroundOnly();
    void farAwayObservedPointsDoNotBreakTheDrawing();
    void paintBoxShowsBackgroundUntilDrawn();
    void paintBoxKeepsItsPictureWhenShownAgain();
};

// For 573 x 310 the window spans 103 G (1.5 G beyond either end) and, with margin 20, intensities
// from -120 to 120. Field -50 is at 573 * 1.5 / 103 = 8.3, column 8; field 50 at 564.7, column
// 565. Intensity 100 is at 310 * 20 / 240 = 25.8, row 26; -100 at 284.2, row 284. With margin 0,
// -100 falls on row 310, one past the last row of the box.
void PictureTest::frameLiesOnTheDataBounds_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("yMargin");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("bottom");
    QTest::addColumn<int>("zeroRow");
    QTest::newRow("main window 573x310") << QSize(573, 310) << 20 << 8 << 565 << 26 << 284 << 155;
    QTest::newRow("resizable window 1010x489") << QSize(1010, 489) << 20 << 15 << 995 << 41 << 448 << 245;
    QTest::newRow("no margin: top row 0, bottom off the box") << QSize(573, 310) << 0 << 8 << 565 << 0 << 310 << 155;
}

void PictureTest::frameLiesOnTheDataBounds()
{
    QFETCH(QSize, size);
    QFETCH(int, yMargin);
    QFETCH(int, left);
    QFETCH(int, right);
    QFETCH(int, top);
    QFETCH(int, bottom);
    QFETCH(int, zeroRow);

    const QImage image = drawPicture(size, inputFor(flatSpectrum(), yMargin));
    QCOMPARE(image.size(), size);
    const int h = size.height();
    // Edges, away from the blue curve's row.
    for (int y = top; y <= std::min(bottom, h - 1); ++y) {
        // On this row the curve covers both side edges; the loops below check it.
        if (y == zeroRow)
            continue;
        QCOMPARE(image.pixel(left, y), kLime);
        QCOMPARE(image.pixel(right, y), kLime);
        QCOMPARE(image.pixel(left - 1, y), kWhite);
        QCOMPARE(image.pixel(right + 1, y), kWhite);
        // On the top and bottom rows the pixels inside the corners belong to the horizontal edges,
        // not to the background.
        if (y != top && y != bottom) {
            QCOMPARE(image.pixel(left + 1, y), kWhite);
            QCOMPARE(image.pixel(right - 1, y), kWhite);
        }
    }
    for (int x = left; x <= right; ++x) {
        QCOMPARE(image.pixel(x, top), kLime);
        if (bottom < h)
            QCOMPARE(image.pixel(x, bottom), kLime);
        // With the frame on row 0 there is no row above it to look at.
        if (top > 0)
            QCOMPARE(image.pixel(x, top - 1), kWhite);
    }
    // The flat curve at intensity 0, drawn over the frame.
    for (int x = left; x <= right; ++x)
        QCOMPARE(image.pixel(x, zeroRow), kBlue);
    QCOMPARE(image.pixel(left - 1, zeroRow), kWhite);
    QCOMPARE(image.pixel(right + 1, zeroRow), kWhite);
    // The whole box is background outside the frame.
    QCOMPARE(image.pixel(0, 0), kWhite);
    QCOMPARE(image.pixel(size.width() - 1, h - 1), kWhite);
}

void PictureTest::fieldZeroIsDrawnInColumn286()
{
    // A vertical segment at field 0 from intensity 0 to 50.
    const Spectrum s = velmora::testing::spectrumOf({-50, 0, 0, 50}, {0, 0, 50, 50});
    const QImage image = drawPicture(QSize(573, 310), inputFor(s, 20));
    // Intensity 50 lies at 310 * 70 / 240 = 90.4, row 90, and 0 on row 155. The flat parts of the
    // curve run along these two rows, so only the rows between them are read, where the line must
    // be one pixel wide. Field 0 falls at 286.5, and column 286 is the expected one.
    for (int y = 91; y < 155; ++y) {
        QCOMPARE(image.pixel(286, y), kBlue);
        QCOMPARE(image.pixel(287, y), kWhite);
        QCOMPARE(image.pixel(285, y), kWhite);
    }
}

void PictureTest::usesOnlyTheFourColours()
{
    // Sloping lines on purpose: smoothed edges would mix colours there, while level and upright
    // lines might hide it.
    const Spectrum s = velmora::testing::spectrumOf({-50, -10, 0, 10, 50}, {0, 100, -100, 37.5, 0});
    const ObservedSpectrum obs = threePoints();
    PictureInput in = inputFor(s, 20);
    in.observed = &obs;
    in.obsDisp = 1;
    in.overlay = {2, 0, 100, 0};
    const QImage image = drawPicture(QSize(573, 310), in);
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    // Comparing the sets works both ways: no other colour occurs, and all four are really drawn.
    QCOMPARE(colours, (QSet<QRgb>{kWhite, kLime, kBlue, kRed}));
}

void PictureTest::observedCurveIsRedAndCentred()
{
    const ObservedSpectrum obs = threePoints();
    PictureInput in = inputFor(flatSpectrum(), 20);
    in.observed = &obs;
    in.obsDisp = 1;
    // Point 2, at 3410 G, becomes field 0, so point 1 at 3400 G lies at -10 G: 573 * 41.5 / 103 =
    // 230.9, column 231.
    in.overlay = {2, 0, 100, 0};
    const QImage image = drawPicture(QSize(573, 310), in);
    // Point 2 (intensity +100) at field 0 lies on the frame's top row, drawn last.
    QCOMPARE(image.pixel(286, 26), kRed);
    // Point 1 at -10 G and intensity -100.
    QCOMPARE(image.pixel(231, 284), kRed);

    // Field_Fine 3 moves the centre point 3 G to the left: 573 * 48.5 / 103 = 269.8.
    in.overlay = {2, 3, 100, 0};
    const QImage shifted = drawPicture(QSize(573, 310), in);
    QCOMPARE(shifted.pixel(270, 26), kRed);
    // With the peak moved away, the frame's own colour shows again where the centre point was.
    QCOMPARE(shifted.pixel(286, 26), kLime);
}

void PictureTest::observedCurveNeedsTwoPointsAndDisplayOne_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("obsDisp");
    QTest::addColumn<bool>("red");
    QTest::newRow("three points, on") << 3 << 1 << true;
    QTest::newRow("three points, off") << 3 << 0 << false;
    // Only the value 1 switches the curve on; other non-zero values count as off.
    QTest::newRow("display value typed as 2") << 3 << 2 << false;
    QTest::newRow("one point, on") << 1 << 1 << false;
    QTest::newRow("nothing imported, on") << 0 << 1 << false;
}

void PictureTest::observedCurveNeedsTwoPointsAndDisplayOne()
{
    QFETCH(int, points);
    QFETCH(int, obsDisp);
    QFETCH(bool, red);
    std::vector<ObservedPoint> all = threePoints().points();
    // Keeps the first points of the three; 0 leaves an empty spectrum, which is still handed over
    // by a valid pointer.
    all.resize(static_cast<std::size_t>(points));
    ObservedSpectrum obs;
    obs.assign(all);
    PictureInput in = inputFor(flatSpectrum(), 20);
    in.observed = &obs;
    in.obsDisp = obsDisp;
    // Centre 1 exists even when only one point is left.
    in.overlay = {1, 0, 100, 0};
    QCOMPARE(countColour(drawPicture(QSize(573, 310), in), kRed) > 0, red);
}

void PictureTest::unmappableWindowGivesBackgroundOnly()
{
    // A margin of -100 takes 100 off both ends of -100 to 100, which leaves a window of no height.
    // Intensities can't be mapped to rows then, so neither frame nor curve may appear.
    const QImage image = drawPicture(QSize(573, 310), inputFor(flatSpectrum(), -100));
    QCOMPARE(countColour(image, kWhite), 573 * 310);
}

void PictureTest::farAwayObservedPointsDoNotBreakTheDrawing()
{
    ObservedSpectrum obs;
    // Positions this large don't fit an int, and converting them unchecked is undefined in C++.
    // The overlay stretches the intensities as well: 100 * 100 + 100 = 10100, far above the
    // window.
    obs.assign({{0, 0}, {1e12, 100}, {-1e300, -100}, {5, 100}});
    PictureInput in = inputFor(flatSpectrum(), 20);
    in.observed = &obs;
    in.obsDisp = 1;
    in.overlay = {1, 0, 10000, 100};
    const QImage image = drawPicture(QSize(573, 310), in);
    // The corner of the frame and most of the blue line must survive. The line is 558 pixels long
    // (columns 8 to 565); the limit of 500 leaves room for red lines drawn across it.
    QCOMPARE(image.pixel(8, 26), kLime);
    QVERIFY(countColour(image, kBlue) > 500);
}

void PictureTest::paintBoxShowsBackgroundUntilDrawn()
{
    QWidget parent;
    QPalette p = parent.palette();
    p.setColor(QPalette::Window, QColor(10, 20, 30));
    parent.setPalette(p);
    parent.setAutoFillBackground(true);
    parent.resize(100, 60);
    // Declared after its parent, so it is destroyed first and the parent doesn't try to delete an
    // object on the stack.
    PaintBox box(&parent);
    box.setGeometry(0, 0, 100, 60);
    QVERIFY(!box.hasPicture());
    // The box covers the whole parent, so this pixel shows whether an empty box lets the parent's
    // background through.
    QCOMPARE(parent.grab().toImage().pixel(50, 30), qRgb(10, 20, 30));

    box.setPicture(drawPicture(QSize(100, 60), inputFor(flatSpectrum(), 20)));
    const QImage shown = parent.grab().toImage();
    QCOMPARE(shown.pixel(0, 0), kWhite);
    // Half of 100 x 60 is field 0 and intensity 0, where the flat curve runs.
    QCOMPARE(shown.pixel(50, 30), kBlue);
}

void PictureTest::paintBoxKeepsItsPictureWhenShownAgain()
{
    PaintBox box;
    box.resize(573, 310);
    const QImage picture = drawPicture(box.size(), inputFor(flatSpectrum(), 20));
    box.setPicture(picture);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // Hiding and showing forces a new paint, which has to come from the stored picture, as nobody
    // calls setPicture() again.
    box.hide();
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // Images in different formats can compare unequal even with the same pixels, so the grab is
    // converted first.
    QCOMPARE(box.grab().toImage().convertToFormat(QImage::Format_RGB32), picture);
}

QTEST_MAIN(PictureTest)
#include "picture_test.moc"
