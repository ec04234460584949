// The Model menu and the line-shape panel, driven through the real widgets on the offscreen
// platform: the read-out, the next Calculate, refusals, and the record of a saved file.

#include "app/lineshapepanel.h"
#include "document/lineshapereadout.h"
#include "app/mainwindow.h"
#include "app/spinedit.h"
#include "app/updown.h"
#include "display/paintbox.h"
#include "engine/numtext.h"
#include "export/calcdfile.h"
#include "tests/support/mainwindowfixture.h"
#include "tests/support/tables.h"

#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace velmora;
using velmora::testing::findControl;
using velmora::testing::makeTable;
using velmora::testing::nitrogen;
using velmora::testing::MainWindowFixture;
using velmora::testing::RecordingDialogs;

// Each test starts from a fresh fixture holding one nitrogen row, then works the panel with clicks
// and keys. A choice in the panel moves the read-out at once, but reaches the spectrum and the
// picture through the next Calculate, so the tests compare y_sum() and picture() before and after
// that press. Saved files follow the settings of the last Calculate, not those now in the panel.
class LineShapePanelTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void modelMenuFollowsTheOtherEntriesAndOpensThePanel();
    void readoutFollowsShapeGammaAndSigma();
    void voigtLinesAreDrawnAtTheNextCalculateAndGaussianBringsTodaysBack();
    void widthVariationGivesThreeWidthsOnANitrogenTriplet();
    void refusedWidthShowsTheMessageAndKeepsThePicture();
    void savedFileRecordsTheShapeOfTheLastCalculate();

private:
    MainWindow& form() { return fixture_->window(); }
    RecordingDialogs& dialogs() { return fixture_->dialogs; }
    template <class T>
    T* control(const char* name)
    {
        return fixture_->control<T>(name);
    }
    // Waits until the panel is exposed, since the clicks that follow need a window that is up. A
    // failed check here leaves this helper and marks the test failed, but the calling test runs
    // on.
    void openPanel()
    {
        fixture_->clickMenuItem("modelMenu", "lineShapeAction");
        QVERIFY(QTest::qWaitForWindowExposed(control<LineShapePanel>("lineShapePanel")));
    }
    // Clicks the upper or lower arrow of a spin box `times` times.
    void clickArrow(QAbstractSpinBox* box, bool up, int times)
    {
        // The option is filled by hand because QAbstractSpinBox keeps initStyleOption() protected.
        // It has to describe the box as it is drawn, or the style would place the arrows
        // elsewhere.
        QStyleOptionSpinBox option;
        option.initFrom(box);
        option.rect = box->rect();
        option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxFrame;
        option.buttonSymbols = box->buttonSymbols();
        option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
        option.frame = box->hasFrame();
        // The style answers in the box's own coordinates, which are those mouseClick() takes.
        const QRect arrow = box->style()->subControlRect(QStyle::CC_SpinBox, &option,
                                                         up ? QStyle::SC_SpinBoxUp : QStyle::SC_SpinBoxDown, box);
        for (int i = 0; i < times; ++i)
            QTest::mouseClick(box, Qt::LeftButton, {}, arrow.center());
    }
    void typeInto(QAbstractSpinBox* box, const QString& text)
    {
        // Ctrl+A selects the old value so that the keys replace it, and Tab takes the focus away,
        // which makes the spin box settle the typed text as its value.
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Tab);
    }
    // Clicks a shape's button on its indicator, which a click anywhere on a wide button may miss.
    void choose(const char* name)
    {
        auto* button = control<QRadioButton>(name);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
        QVERIFY(button->isChecked());
    }
    void calculate() { fixture_->calculate(); }
    QString readout() { return control<QLabel>("peakToPeakLabel")->text(); }
    // Returned by value, so a curve or picture taken before a Calculate stays unchanged for the
    // comparison after it.
    std::vector<double> y_sum() { return form().document().result().spectrum.y_sum; }
    QImage picture() { return control<PaintBox>("PaintBox1")->picture(); }

    std::unique_ptr<MainWindowFixture> fixture_;
};

void LineShapePanelTest::init()
{
    fixture_ = std::make_unique<MainWindowFixture>();
    QVERIFY(fixture_->open());
    // The table is written directly in the model, so the grid has to be told to show it.
    form().table() = makeTable({nitrogen("15.3")});
    form().refreshTable();
}

void LineShapePanelTest::cleanup()
{
    fixture_.reset();
}

void LineShapePanelTest::modelMenuFollowsTheOtherEntriesAndOpensThePanel()
{
    QStringList bar;
    // Read as shown: a mnemonic's "&" only underlines its letter.
    for (QAction* a : control<QMenuBar>("MainMenu1")->actions())
        bar << QString(a->text()).remove(QLatin1Char('&'));
    // Counted from the end, so entries added before Fit do not matter. With seven entries, Model
    // is at index 5 and Fit at 4.
    QCOMPARE(bar.indexOf(QStringLiteral("Model")), bar.size() - 2);
    QCOMPARE(bar.indexOf(QStringLiteral("Fit")), bar.size() - 3);
    QCOMPARE(bar.last(), QStringLiteral("View"));
    QCOMPARE(control<QMenu>("modelMenu")->actions().first(), control<QAction>("lineShapeAction"));
    QCOMPARE(control<QAction>("lineShapeAction")->text().remove(QLatin1Char('&')), QStringLiteral("Line shape\u2026"));

    openPanel();
    auto* panel = control<LineShapePanel>("lineShapePanel");
    QVERIFY(panel->isVisible());
    QVERIFY(!panel->isModal());
    QVERIFY(control<QRadioButton>("gaussianButton")->isChecked());
    QVERIFY(!control<QDoubleSpinBox>("gammaBox")->isEnabled());
    // A Gaussian derivative line has its extremes 2 sigma apart, and sigma starts at 1.0.
    QCOMPARE(readout(), QStringLiteral("\u0394Bpp = 2.000 G"));
    // The main window stays usable while the panel is open.
    calculate();
    QVERIFY(control<PaintBox>("PaintBox1")->hasPicture());
    // Closing it only hides it; it opens again as it was left.
    choose("voigtButton");
    panel->close();
    QVERIFY(!panel->isVisible());
    openPanel();
    QVERIFY(control<QRadioButton>("voigtButton")->isChecked());
}

void LineShapePanelTest::readoutFollowsShapeGammaAndSigma()
{
    openPanel();
    choose("lorentzianButton");
    auto* gamma = control<QDoubleSpinBox>("gammaBox");
    QVERIFY(gamma->isEnabled());
    // The box starts at 0.10 and steps by 0.01, so two clicks give 0.12 and a width of 2 * 0.12 /
    // 1.732 = 0.139.
    clickArrow(gamma, true, 2);
    QCOMPARE(gamma->text(), QStringLiteral("0.12 G"));
    // 2 gamma / sqrt 3.
    QCOMPARE(readout(), QStringLiteral("\u0394Bpp = 0.139 G"));
    clickArrow(gamma, false, 1);
    QCOMPARE(readout(), QStringLiteral("\u0394Bpp = 0.127 G"));

    // The sigma arrows of the main window move the read-out of the lines that use sigma.
    QTest::mouseClick(control<UpDown>("Sigma_1")->upButton(), Qt::LeftButton);
    QCOMPARE(control<QLineEdit>("sigma_disp")->text(), QStringLiteral("1.1"));
    // Unchanged, because a Lorentzian line does not use sigma; the Gaussian below shows the new
    // one, 2 * 1.1 = 2.2.
    QCOMPARE(readout(), QStringLiteral("\u0394Bpp = 0.127 G"));
    choose("gaussianButton");
    QCOMPARE(readout(), QStringLiteral("\u0394Bpp = 2.200 G"));
    choose("voigtButton");
    const QString voigt = readout();
    QCOMPARE(voigt, QString::fromStdString(
                        "\u0394Bpp = " + formatFixed(peakToPeakWidth(LineShape::Voigt, 1.1, 0.11), 0, 3) + " G"));
    // Wider than its Gaussian part alone, narrower than the two widths added.
    const double width = voigt.section(' ', 2, 2).toDouble();
    // Split at spaces, the read-out has its number in field 2. The bounds are 2 * 1.1 for the
    // Gaussian part and 2 * 0.11 / sqrt 3 = 0.127 for the Lorentzian part.
    QVERIFY(width > 2.2 && width < 2.2 + 0.127);
}

void LineShapePanelTest::voigtLinesAreDrawnAtTheNextCalculateAndGaussianBringsTodaysBack()
{
    calculate();
    const std::vector<double> gaussian = y_sum();
    const QImage gaussianPicture = picture();

    openPanel();
    choose("voigtButton");
    clickArrow(control<QDoubleSpinBox>("gammaBox"), true, 10);
    QCOMPARE(control<QDoubleSpinBox>("gammaBox")->text(), QStringLiteral("0.20 G"));
    // Nothing changes until the next Calculate.
    QCOMPARE(y_sum(), gaussian);
    QCOMPARE(picture(), gaussianPicture);

    calculate();
    QVERIFY(dialogs().messages.isEmpty());
    QVERIFY(y_sum() != gaussian);
    QVERIFY(picture() != gaussianPicture);
    CalcRequest voigt;
    voigt.species[0].table = makeTable({nitrogen("15.3")});
    voigt.shape = LineShape::Voigt;
    voigt.gamma = 0.2;
    // The namespace has to be named, as the test's own calculate() hides the engine function here.
    const CalcResult direct = velmora::calculate(voigt);
    QVERIFY(direct.finished());
    QCOMPARE(form().document().calculatedRequest().lineShapeOf(0), (LineShapeSettings{LineShape::Voigt, 0.2, {}}));
    // Exact equality holds only while the window's starting values for sigma, points and scale
    // match the defaults of CalcRequest.
    QCOMPARE(y_sum(), direct.spectrum.y_sum);

    choose("gaussianButton");
    calculate();
    // Gamma still stands at 0.20 in the panel; the Gaussian result must not depend on it.
    QCOMPARE(y_sum(), gaussian);
    QCOMPARE(picture(), gaussianPicture);
}

// Lorentzian half widths 0.45, 0.3 and 0.25 G from low to high field (m_I = +1 is the low-field
// line): each line's extremes lie 2 gamma / sqrt 3 apart.
void LineShapePanelTest::widthVariationGivesThreeWidthsOnANitrogenTriplet()
{
    form().table() = makeTable({nitrogen("20")});
    form().refreshTable();
    control<SpinEdit>("no_points")->setValue(10000);
    openPanel();
    choose("lorentzianButton");
    typeInto(control<QDoubleSpinBox>("gammaBox"), QStringLiteral("0.3"));
    clickArrow(control<QSpinBox>("widthRowBox"), true, 1);
    typeInto(control<QDoubleSpinBox>("widthBBox"), QStringLiteral("0.1"));
    typeInto(control<QDoubleSpinBox>("widthCBox"), QStringLiteral("0.05"));
    // The braces hold row 1, B = 0.1 and C = 0.05. With gamma 0.3, m = +1 gives 0.3 + 0.1 + 0.05 =
    // 0.45, m = 0 gives 0.3, and m = -1 gives 0.3 - 0.1 + 0.05 = 0.25.
    QCOMPARE(form().lineShapeSettings(), (LineShapeSettings{LineShape::Lorentzian, 0.3, {1, 0.1, 0.05}}));
    calculate();
    QVERIFY(dialogs().messages.isEmpty());

    const Spectrum& sp = form().document().result().spectrum;
    const double spacing = sp.x_real[1] - sp.x_real[0];
    const double gammas[] = {0.45, 0.3, 0.25};
    for (int k = 0; k < 3; ++k) {
        // Index 0 stands for no point taken yet, so the first point inside the window is accepted
        // whatever its value.
        std::size_t top = 0, bottom = 0;
        for (std::size_t i = 0; i < sp.x_real.size(); ++i) {
            // The lines stand at -20, 0 and 20 G, so 5 G to either side holds one line and none of
            // its neighbours' centres.
            if (std::fabs(sp.x_real[i] - 20.0 * (k - 1)) > 5)
                continue;
            if (top == 0 || sp.y_sum[i] > sp.y_sum[top])
                top = i;
            if (bottom == 0 || sp.y_sum[i] < sp.y_sum[bottom])
                bottom = i;
        }
        // The maximum comes before the minimum along the field, so the difference is positive.
        // Both extremes fall on sampled points, hence the allowance of two spacings.
        QVERIFY(std::fabs(sp.x_real[bottom] - sp.x_real[top] - 2 * gammas[k] / std::sqrt(3.0)) <= 2 * spacing);
    }
}

void LineShapePanelTest::refusedWidthShowsTheMessageAndKeepsThePicture()
{
    calculate();
    const QImage before = picture();
    const std::vector<double> spectrum = y_sum();
    openPanel();
    choose("lorentzianButton");
    clickArrow(control<QSpinBox>("widthRowBox"), true, 1);
    typeInto(control<QDoubleSpinBox>("widthBBox"), QStringLiteral("0.2"));
    calculate();
    // Gamma is still at its starting 0.1, so m = -1 gives 0.1 - 0.2 = -0.1.
    QCOMPARE(dialogs().messages,
             QStringList{QStringLiteral("Width variation: the lines of row 1 with m = -1 would have a width of -0.1 G "
                                        "(gamma + B*m + C*m^2 must be above zero for Lorentzian lines).")});
    QCOMPARE(picture(), before);
    QCOMPARE(y_sum(), spectrum);
}

void LineShapePanelTest::savedFileRecordsTheShapeOfTheLastCalculate()
{
    openPanel();
    choose("voigtButton");
    clickArrow(control<QSpinBox>("widthRowBox"), true, 1);
    typeInto(control<QDoubleSpinBox>("widthBBox"), QStringLiteral("0.05"));
    calculate();
    // A change after the Calculate is not what the saved points were made with.
    choose("lorentzianButton");

    const QString path = fixture_->root() + QStringLiteral("/voigt.txt");
    // Queued beforehand, as the save command takes its path from the recorded dialogs.
    dialogs().saveAnswers << path;
    control<QAction>("SaveCalculatedSpectrum1")->trigger();
    QFile file(path);
    // Opened without the Text flag, so the \r\n line ends checked below arrive unconverted.
    QVERIFY(file.open(QIODevice::ReadOnly));
    const std::string bytes = file.readAll().toStdString();
    // Gamma was not touched and is 0.1; C was left at 0.
    const LineShapeSettings voigt{LineShape::Voigt, 0.1, {1, 0.05, 0}};
    QVERIFY(bytes == calculatedSpectrumFile(form().table(), "1.0", form().document().result().spectrum, voigt));
    // The comparison above uses the program's own writer, so the header is also checked against
    // literal text.
    QVERIFY(bytes.find("Sigma = 1.0\r\nLine shape: Voigt\r\nLorentzian half width at half maximum: Gamma = 0.1\r\n"
                       "Width variation of row 1: B = 0.05, C = 0\r\n\r\nSimulated") != std::string::npos);
    // Reading the file back must give the same settings, which covers the reader as well.
    const TableReadResult read = readTableText(bytes);
    QVERIFY(!read.error);
    QCOMPARE(read.lineShape, std::optional<LineShapeSettings>(voigt));
}

// The moc include below is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(LineShapePanelTest)
#include "lineshapepanel_test.moc"
