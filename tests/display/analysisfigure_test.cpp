// The analysis view drawn as a figure for print, in each format: the page size (PNG pixels and
// resolution, SVG width and height, PDF MediaBox), the white ground, every label whole and kept
// as text, the g scale with a frequency, the residual strip only under an observed spectrum and
// the legend; on a calculated nitrogen triplet.

#include "display/analysisfigure.h"
#include "engine/calculation.h"
#include "tests/support/figures.h"
#include "tests/support/tables.h"

#include <QImage>
#include <QRegularExpression>
#include <QTest>

#include <cmath>

using namespace velmora;
using velmora::testing::makeTable;
using velmora::testing::nitrogen;
using velmora::testing::pixelsOf;
using velmora::testing::svgTexts;

// Lets Qt Test store the format in a data column and fetch it again. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(FigureFormat)

namespace {

// Which parts an input has.
enum Part { Plain = 0, Observed = 1, Frequency = 2, TwoSpecies = 4 };

// Builds the input of a figure from the Part flags. The calculated spectrum is always there; each
// flag adds one thing to it, so flags can be combined freely.
AnalysisInput inputWith(int parts)
{
    Calculator calculator;
    CouplingTable table = makeTable({nitrogen("15.3")});
    calculator.calculate(table, CalcSettings{});
    AnalysisInput in;
    in.spectrum = calculator.spectrum();
    if (parts & Observed) {
        // 41 points 1 G apart around 3400 G, centred on point 21.
        std::vector<ObservedPoint> points;
        for (int k = 0; k <= 40; ++k)
            points.push_back({3380.0 + k, 40 * std::sin(k / 3.0)});
        ObservedSpectrum observed;
        observed.assign(points);
        in.observed = observed;
        // Points are counted from one, so 21 is the point with k = 20, at 3400 G, and is placed on
        // the centre. Scale 100 and offset 0 leave the intensities as they are.
        in.overlay = Overlay{21, 0, 100, 0};
    }
    if (parts & Frequency) {
        // The two are set together: the field axis then shows absolute fields instead of offsets,
        // and a g scale can be drawn.
        in.centreField = 3350;
        in.frequencyGHz = 9.4;
    }
    if (parts & TwoSpecies) {
        // The shares 0.7 and 0.3 add up to the whole, so the two species sum to the calculated
        // curve.
        std::vector<double> a, b;
        for (double y : in.spectrum.y_sum) {
            a.push_back(0.7 * y);
            b.push_back(0.3 * y);
        }
        in.components = {a, b};
        in.componentNames = {"TEMPO", ""};
    }
    return in;
}

QByteArray encoded(FigureFormat format, int parts, FigureSize size = {})
{
    // A refused figure comes back with an error text. It is logged here and the bytes are returned
    // regardless, so the test fails at its own checks with the reason in the log. The "%s" keeps a
    // percent sign in the text from being read as a format.
    const EncodedFigure figure = encodeFigure(format, size, figureContent(inputWith(parts), FieldUnit::Gauss));
    if (!figure.error.isEmpty())
        qWarning("%s", qPrintable(figure.error));
    return figure.bytes;
}

QImage png(int parts, FigureSize size = {})
{
    QImage image;
    // Bytes that cannot be read leave the image null, so callers get a null image rather than an
    // error.
    image.loadFromData(encoded(FigureFormat::Png, parts, size), "PNG");
    return image;
}

}  // namespace

// A slot ending in _data supplies the rows for the slot of the same name, which Qt Test then runs
// once for each row. Renaming one without the other separates them.
class AnalysisFigureTest : public QObject {
    Q_OBJECT
private slots:
    void eachFormatHasThePhysicalSize_data();
    void eachFormatHasThePhysicalSize();
    void groundIsWhiteAndNothingTouchesTheEdge_data();
    void groundIsWhiteAndNothingTouchesTheEdge();
    void svgKeepsEveryLabelWholeAsText();
    void partsOfTheFigure_data();
    void partsOfTheFigure();
    void speciesAreDrawnInTheirOwnColours();
    void sizesOutOfBoundsAreRefused_data();
    void sizesOutOfBoundsAreRefused();
};

void AnalysisFigureTest::eachFormatHasThePhysicalSize_data()
{
    // Column names and types must match the QFETCH lines of the test, and each row must fill the
    // columns in this order.
    QTest::addColumn<FigureFormat>("format");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<int>("dpi");
    QTest::newRow("png default") << FigureFormat::Png << 85.0 << 60.0 << 600;
    QTest::newRow("png 300 dpi") << FigureFormat::Png << 174.5 << 80.0 << 300;
    // The resolution only fills the column here: it is compared for PNG alone, since SVG and PDF
    // are measured by their physical size.
    QTest::newRow("svg default") << FigureFormat::Svg << 85.0 << 60.0 << 600;
    QTest::newRow("svg wide") << FigureFormat::Svg << 174.5 << 80.25 << 600;
    QTest::newRow("pdf default") << FigureFormat::Pdf << 85.0 << 60.0 << 600;
    QTest::newRow("pdf tall") << FigureFormat::Pdf << 60.0 << 120.0 << 600;
}

void AnalysisFigureTest::eachFormatHasThePhysicalSize()
{
    QFETCH(FigureFormat, format);
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(int, dpi);
    const QByteArray bytes = encoded(format, Observed | Frequency, FigureSize{width, height, dpi});
    switch (format) {
    case FigureFormat::Png: {
        QImage image;
        QVERIFY(image.loadFromData(bytes, "PNG"));
        // Millimetres become inches and then pixels, rounded to whole ones: 85 mm at 600 dpi is
        // 2007.87, so 2008 pixels, and 60 mm gives 1417.
        QCOMPARE(image.size(), QSize(qRound(width / 25.4 * dpi), qRound(height / 25.4 * dpi)));
        // PNG stores the resolution as whole pixels per metre, so 600 dpi is kept as 23622 and
        // comes back as 599.9988; rounding is needed before comparing.
        QCOMPARE(qRound(image.dotsPerMeterX() * 0.0254), dpi);
        QCOMPARE(qRound(image.dotsPerMeterY() * 0.0254), dpi);
        break;
    }
    case FigureFormat::Svg: {
        QXmlStreamReader xml(bytes);
        // Skips whatever precedes the root element. The atEnd test stops the loop on empty or
        // broken data, where no element would ever come.
        while (xml.readNext() != QXmlStreamReader::StartElement && !xml.atEnd()) {
        }
        QCOMPARE(xml.name().toString(), QStringLiteral("svg"));
        const QString w = xml.attributes().value(QLatin1String("width")).toString();
        const QString h = xml.attributes().value(QLatin1String("height")).toString();
        QVERIFY2(w.endsWith(QLatin1String("mm")) && h.endsWith(QLatin1String("mm")), qPrintable(w + ' ' + h));
        // The number is what remains once the two letters of the unit are cut off.
        QVERIFY2(qAbs(w.chopped(2).toDouble() - width) < 0.01, qPrintable(w));
        QVERIFY2(qAbs(h.chopped(2).toDouble() - height) < 0.01, qPrintable(h));
        break;
    }
    case FigureFormat::Pdf: {
        QVERIFY(bytes.startsWith("%PDF"));
        const QRegularExpression box(QStringLiteral("/MediaBox\\s*\\[\\s*0\\s+0\\s+([0-9.]+)\\s+([0-9.]+)\\s*\\]"));
        // Latin-1 turns every byte into one character, so the binary parts of the PDF cannot upset
        // the search.
        const QRegularExpressionMatch m = box.match(QString::fromLatin1(bytes));
        QVERIFY(m.hasMatch());
        // A PDF page is a whole number of points.
        const double kHalfPoint = 25.4 / 72 / 2 + 1e-6;
        // The box is in points of 1/72 inch. For example 85 mm is 240.94 points; a page of 241
        // points is 85.02 mm, well within half a point, which is 0.176 mm.
        QVERIFY2(qAbs(m.captured(1).toDouble() / 72 * 25.4 - width) < kHalfPoint, qPrintable(m.captured(0)));
        QVERIFY2(qAbs(m.captured(2).toDouble() / 72 * 25.4 - height) < kHalfPoint, qPrintable(m.captured(0)));
        // The fonts go inside the file.
        QVERIFY(bytes.contains("/FontFile"));
        break;
    }
    }
}

void AnalysisFigureTest::groundIsWhiteAndNothingTouchesTheEdge_data()
{
    QTest::addColumn<int>("parts");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    // The cast is needed because the column holds int; flags joined with | are int already.
    QTest::newRow("plain, default size") << int(Plain) << 85.0 << 60.0;
    QTest::newRow("everything, default size") << (Observed | Frequency | TwoSpecies) << 85.0 << 60.0;
    // 40 mm is the smallest side accepted, so here all parts have to share the least possible
    // space.
    QTest::newRow("everything, smallest") << (Observed | Frequency | TwoSpecies) << 40.0 << 40.0;
    QTest::newRow("everything, wide") << (Observed | Frequency | TwoSpecies) << 180.0 << 50.0;
    QTest::newRow("everything, tall") << (Observed | Frequency | TwoSpecies) << 40.0 << 120.0;
}

void AnalysisFigureTest::groundIsWhiteAndNothingTouchesTheEdge()
{
    QFETCH(int, parts);
    QFETCH(double, width);
    QFETCH(double, height);
    const QImage image = png(parts, FigureSize{width, height, 300});
    QVERIFY(!image.isNull());
    QVERIFY(pixelsOf(image, Qt::white) > image.width() * image.height() / 2);
    // A border a point wide stays white: every text lies whole inside the page.
    const int border = qRound(300 / 72.0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (x < border || y < border || x >= image.width() - border || y >= image.height() - border)
                QVERIFY2(image.pixelColor(x, y) == Qt::white,
                         qPrintable(QStringLiteral("ink at %1, %2").arg(x).arg(y)));
}

void AnalysisFigureTest::svgKeepsEveryLabelWholeAsText()
{
    const QByteArray svg = encoded(FigureFormat::Svg, Observed | Frequency);
    QVERIFY(!svg.contains("#efefef"));
    const QStringList texts = svgTexts(svg);
    // An ellipsis, as one character or as three dots, would be the sign of a label cut to fit.
    for (const QString& t : texts)
        QVERIFY2(!t.contains(QChar(0x2026)) && !t.contains(QLatin1String("...")), qPrintable(t));
    QVERIFY2(texts.contains(QStringLiteral("Field (G)")), qPrintable(texts.join('|')));
    QVERIFY(texts.contains(QStringLiteral("Intensity")));
    // The label has a true minus sign, U+2212, so a search with a plain hyphen would not find it.
    QVERIFY(texts.contains(QString::fromUtf8("Obs \u2212 calc")));
    QVERIFY(texts.contains(QStringLiteral("g")));
    // Field texts within the calculated range, and g values around the one of the centre
    // (h nu / mu_B B at 9.4 GHz and 3350 G is 2.0048), each a whole number text.
    const double gCentre = 2.0048;
    // Counts the tick labels of both scales by value: 3340 counts as a field and 2.005 as a g. A
    // bare 2 does not count, since a g text has to start with 2.0, which keeps a stray intensity
    // label out.
    int fields = 0, gs = 0;
    for (const QString& t : texts) {
        bool ok = false;
        // Titles and legend entries are not numbers and are passed over.
        const double v = t.toDouble(&ok);
        if (!ok)
            continue;
        QVERIFY2(!t.contains(QLatin1Char(',')), qPrintable(t));
        if (v > 3300 && v < 3400)
            ++fields;
        else if (qAbs(v - gCentre) < 0.05 && t.startsWith(QLatin1String("2.0")))
            ++gs;
    }
    // Only a minimum is asked for, so the tick step may change without breaking the test as long
    // as both scales stay readable.
    QVERIFY2(fields >= 3, qPrintable(texts.join('|')));
    QVERIFY2(gs >= 2, qPrintable(texts.join('|')));
}

void AnalysisFigureTest::partsOfTheFigure_data()
{
    QTest::addColumn<int>("parts");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    const QString strip = QString::fromUtf8("Obs \u2212 calc");
    // A calculated curve alone gets no legend, hence Calculated is among the absent texts.
    QTest::newRow("calculated alone") << int(Plain) << QStringList{"Field from the centre (G)", "Intensity"}
                                      << QStringList{strip, "Calculated", "Observed", "g"};
    QTest::newRow("with observed") << int(Observed) << QStringList{strip, "Calculated", "Observed"}
                                   << QStringList{"TEMPO", "g"};
    // The frequency changes the axis title as well as adding the g scale, but brings neither strip
    // nor legend.
    QTest::newRow("with frequency") << int(Frequency) << QStringList{"Field (G)", "g"}
                                    << QStringList{strip, "Calculated"};
    // Several species are enough for a legend, even with nothing observed; the strip still needs
    // an observed spectrum.
    QTest::newRow("two species") << int(TwoSpecies) << QStringList{"Calculated", "TEMPO", "Species 2"}
                                 << QStringList{strip, "Observed"};
}

void AnalysisFigureTest::partsOfTheFigure()
{
    QFETCH(int, parts);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    // Labels are compared whole, so the absent "g" means the title of the g scale, not any label
    // containing that letter.
    const QStringList texts = svgTexts(encoded(FigureFormat::Svg, parts));
    for (const QString& t : present)
        QVERIFY2(texts.contains(t), qPrintable(t + " missing from " + texts.join('|')));
    for (const QString& t : absent)
        QVERIFY2(!texts.contains(t), qPrintable(t + " drawn in " + texts.join('|')));
}

void AnalysisFigureTest::speciesAreDrawnInTheirOwnColours()
{
    const QImage image = png(TwoSpecies, FigureSize{85, 60, 300});
    QVERIFY(pixelsOf(image, QColor::fromRgb(speciesColour(0))) > 20);
    QVERIFY(pixelsOf(image, QColor::fromRgb(speciesColour(1))) > 20);
    // Needed for the two counts above to mean anything: with equal colours both would find the
    // same pixels.
    QVERIFY(QColor::fromRgb(speciesColour(0)) != QColor::fromRgb(speciesColour(1)));
}

void AnalysisFigureTest::sizesOutOfBoundsAreRefused_data()
{
    // There is no height column; the test uses 60 mm throughout, so in the first two rows the
    // width alone is out of bounds.
    QTest::addColumn<FigureFormat>("format");
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QString>("message");
    QTest::newRow("too narrow") << FigureFormat::Svg << 5.0 << 600
                                << "A figure is 40 mm to 1000 mm wide and high; 5 mm is out of bounds.";
    QTest::newRow("too wide") << FigureFormat::Pdf << 1200.0 << 600
                              << "A figure is 40 mm to 1000 mm wide and high; 1200 mm is out of bounds.";
    // The width is valid here, so the refusal comes from the resolution alone.
    QTest::newRow("resolution") << FigureFormat::Png << 85.0 << 10
                                << "The resolution of a PNG figure is 50 to 2400 dpi; 10 dpi is out of bounds.";
    // Width and resolution are each within their bounds, but together they are too much: 900 /
    // 25.4 x 600 gives 21260 pixels, above the limit of 20000 a side.
    QTest::newRow("pixels") << FigureFormat::Png << 900.0 << 600
                            << "A PNG of 900 mm x 60 mm at 600 dpi would be 21260 x 1417 pixels; at most 20000 "
                               "pixels a side are written: choose a smaller size or resolution.";
}

void AnalysisFigureTest::sizesOutOfBoundsAreRefused()
{
    QFETCH(FigureFormat, format);
    QFETCH(double, width);
    QFETCH(int, dpi);
    QFETCH(QString, message);
    const EncodedFigure figure =
        encodeFigure(format, FigureSize{width, 60, dpi}, figureContent(inputWith(Plain), FieldUnit::Gauss));
    // The text is compared in full, so a change to its wording or to a limit must be made here
    // too. A refusal must also leave no bytes, so that nothing half made can be written out.
    QCOMPARE(figure.error, message);
    QVERIFY(figure.bytes.isEmpty());
}

// The test class is defined in this source file, so its moc output has to be included after it;
// without that the program does not link.
QTEST_MAIN(AnalysisFigureTest)
#include "analysisfigure_test.moc"
