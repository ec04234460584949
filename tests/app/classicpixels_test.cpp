// The main window's plot after Calculate, pixel for pixel as the program drew it before the
// document held its settings: each file of tests/app/data/pixels is opened as File > Open opens
// it (which calculates), and the plot's pixels are compared, by their SHA-256 over R, G, B, with
// those the earlier program drew for the same file on a screen. The range boxes cover the plot's
// last rows on screen: the rows above them are compared.
#include "display/paintbox.h"
#include "tests/support/mainwindowfixture.h"

#include <QCryptographicHash>
#include <QImage>
#include <QTest>

#include <memory>

using namespace velmora;
using velmora::testing::MainWindowFixture;

namespace {

QByteArray rgbHash(const QImage& picture, int rows)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            const char rgb[3] = {static_cast<char>(qRed(p)), static_cast<char>(qGreen(p)), static_cast<char>(qBlue(p))};
            hash.addData(QByteArrayView(rgb, 3));
        }
    return hash.result().toHex();
}

}  // namespace

class ClassicPixelsTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        fixture_ = std::make_unique<MainWindowFixture>();
        QVERIFY(fixture_->open());
    }
    void cleanup() { fixture_.reset(); }

    void plotAfterCalculateIsTheEarlierProgramsPixels_data();
    void plotAfterCalculateIsTheEarlierProgramsPixels();

private:
    std::unique_ptr<MainWindowFixture> fixture_;
};

void ClassicPixelsTest::plotAfterCalculateIsTheEarlierProgramsPixels_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("hash");
    // One proton from a saved calculated-spectrum file; a nitrogen triplet with the broad
    // component, 1000 points, X_Scale 23 and Y_Margin 40; a platinum table with sigma 0.3; a
    // naphthalene table with the observed spectrum laid over it (shifted and scaled).
    QTest::newRow("proton") << QStringLiteral("proton_calcd.txt")
                            << QByteArray("4738f77ba22e478e6ef379f9760b9dd2b268557ef3973a24b26f06941c32fa9b");
    QTest::newRow("broad") << QStringLiteral("broad.velmora")
                           << QByteArray("397b11696662e2369df5a12e64ef41b27728eab0a61a5c433188dd7469ba21b7");
    QTest::newRow("platinum") << QStringLiteral("platinum.velmora")
                              << QByteArray("278f7c39dbea4d1e15ac9e5ef1de5d642033b67bb2d92b84d36952386a080f1e");
    QTest::newRow("overlay") << QStringLiteral("overlay.velmora")
                             << QByteArray("f02e8d5772e473e24c700cf4cc524b9735d96268f550d4b4808a1c336999fd43");
}

void ClassicPixelsTest::plotAfterCalculateIsTheEarlierProgramsPixels()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, hash);
    QVERIFY(fixture_->window().openFile(QStringLiteral(VELMORA_PIXELS_DATA "/") + file));
    QCOMPARE(fixture_->dialogs.messages, QStringList());
    auto* plot = fixture_->control<PaintBox>("PaintBox1");
    const QImage picture = plot->picture();
    QCOMPARE(picture.size(), QSize(573, 310));
    const int uncovered = fixture_->control<QWidget>("gauss_min")->mapTo(&fixture_->window(), QPoint()).y() -
                          plot->mapTo(&fixture_->window(), QPoint()).y();
    QCOMPARE(uncovered, 286);
    QCOMPARE(rgbHash(picture, uncovered), hash);
}

QTEST_MAIN(ClassicPixelsTest)
#include "classicpixels_test.moc"
