// The main window driven through its real controls on the offscreen platform.

#include "app/aboutwindow.h"
#include "couplings/couplingconstantdialog.h"
#include "app/mainwindow.h"
#include "document/stepping.h"
#include "engine/numtext.h"
#include "display/paintbox.h"
#include "display/resizablewindow.h"
#include "app/spinedit.h"
#include "tests/support/tables.h"
#include "app/updown.h"
#include "tests/support/mainwindowfixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace velmora;
using velmora::testing::findControl;
using velmora::testing::MainWindowFixture;
using velmora::testing::RecordingDialogs;
using velmora::testing::makeTable;
using velmora::testing::nitrogen;
using velmora::testing::proton;
using velmora::testing::unfilled;

namespace {

// With an empty table a Calculate reports this text once. Many tests below rely on that and count
// the messages to learn how often Calculate ran.
const QString kNoCoupling = QStringLiteral("No coupling defined yet!");
// Lime is the frame, blue the calculated curve and red the observed one. Pixels are compared for
// equality, so a blended shade would not match.
const QRgb kLime = qRgb(0, 255, 0);
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kRed = qRgb(255, 0, 0);

// A match adds 1 and a mismatch 0. qRgb() gives opaque colours, so the alpha of a pixel takes part
// in the comparison too.
int countColour(const QImage& image, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) == colour;
    return n;
}

// Observed points 1..count, 0.5 G apart from 3300.25 G, intensities -100..100.
ObservedSpectrum observedPoints(int count)
{
    // Odd points are at +100 and even ones at -100. Point 3, for example, lies at 3300.25 + 0.5 *
    // 2 = 3301.25 G with intensity +100.
    std::vector<ObservedPoint> points;
    for (int k = 1; k <= count; ++k)
        points.push_back({3300.25 + 0.5 * (k - 1), k % 2 ? 100.0 : -100.0});
    ObservedSpectrum obs;
    obs.assign(points);
    return obs;
}

}  // namespace

// Drives the main window through its own widgets and reads the outcome from four places: the text
// in the boxes, the pixels of both pictures, the messages kept by the recording dialogs, and the
// document's request. A new fixture is built for every test and data row, so no value, table or
// message carries over. Tests that want to know whether Calculate ran leave the table empty and
// count the messages; tests that need a picture put a proton in first and expect no message.
class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void controlsStartAtTheirPlacesAndDefaults_data();
    void controlsStartAtTheirPlacesAndDefaults();
    void spinEditsHaveTheirRanges_data();
    void spinEditsHaveTheirRanges();
    void captionColoursAndFont();
    void menuIsExactlyAsListed();
    void onlyTheMainWindowIsShownAtStart();

    void calculateWithEmptyTableSaysNoCoupling();
    void calculateWithAProtonDrawsBothPictures();
    void calculateShowsThePurgedTableAndSelection();
    void tableModelChangesShowAfterRefresh();

    void eachArrowPairStepsItsOwnBox_data();
    void eachArrowPairStepsItsOwnBox();
    void refusedStepShowsItsMessageBeforeCalculating();
    void steppingRedrawsWithTheNewWidth();
    void xScaleArrowRecomputesTheRange();
    void yMarginArrowMovesTheFrame();
    void checkBoxRunsCalculate();

    void overlayArrowsWithoutObservedSpectrum_data();
    void overlayArrowsWithoutObservedSpectrum();
    void typedCentreRunsItsHandlerPerKey();
    void centreTypedBeyondTheStoredPointsUsesTheLastOne();
    void overlayOffLeavesCentreFieldAlone();
    void observedCurveIsDrawnInRed();

    void resizableViewShowsAndHides();
    void resizingTheResizableWindowRedrawsToItsSize();
    void helpShowsAndHidesTheAboutWindow();
    void aboutTextHasItsSectionsInOrder();
    void closingSecondaryWindowsOnlyHidesThem();

    void exitEndsTheProgram();
    void closingTheMainWindowEndsTheProgram();
    void windowGoingAwayWithATypedValueCalculatesNothing();
    void keepsTheDirectoryMemory();

private:
    // Usable between init() and cleanup(), while the fixture exists.
    MainWindow& form() { return fixture_->window(); }
    RecordingDialogs& dialogs() { return fixture_->dialogs; }
    template <class T>
    T* control(const QString& name)
    {
        return findControl<T>(form(), name);
    }
    void setTable(const velmora::CouplingTable& table) { fixture_->showTable(table); }
    void clickBar(QAction* action) { MainWindowFixture::clickBar(form(), action); }
    void clickFileItem(const char* actionName) { fixture_->clickMenuItem("File1", actionName); }

    std::unique_ptr<MainWindowFixture> fixture_;
};

void MainWindowTest::init()
{
    // Building a new fixture also empties the recorded messages and the quit count, on which exact
    // comparisons below depend.
    fixture_ = std::make_unique<MainWindowFixture>();
    QVERIFY(fixture_->open());
}

void MainWindowTest::cleanup()
{
    // Destroys the window here, before the next init(), so two fixtures do not exist side by side.
    fixture_.reset();
}

void MainWindowTest::controlsStartAtTheirPlacesAndDefaults_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");  // "-" for controls without text
    const struct {
        const char* name;
        QRect geometry;
        const char* text;
    } rows[] = {
        {"PaintBox1", {3, 0, 573, 310}, "-"},
        {"gauss_min", {4, 286, 75, 24}, "-50"},
        {"gauss_max", {501, 286, 75, 24}, "50"},
        {"StringGrid1", {3, 347, 782, 145}, "-"},
        {"col_selected", {286, 317, 62, 26}, "0"},
        {"row_selected", {350, 317, 62, 26}, "0"},
        {"sigma_disp", {225, 497, 50, 24}, "1.0"},
        {"CheckBox1", {290, 499, 213, 21}, "Add a Broad Component: Sigma="},
        {"sigma2_disp", {560, 497, 50, 24}, "100"},
        {"Y_factor", {737, 497, 50, 24}, "100"},
        {"no_points", {687, 268, 92, 26}, "2000"},
        {"X_Scale", {690, 231, 20, 26}, "15"},
        {"X_Scale_Disp", {711, 231, 69, 24}, "1.5"},
        {"Y_Margin", {690, 196, 20, 26}, "20"},
        {"Y_Margin_Disp", {711, 196, 69, 24}, "0.1"},
        {"Obs_Disp", {697, 7, 55, 26}, "0"},
        {"Obs_Center", {602, 69, 79, 26}, "1"},
        {"Center_Field", {682, 69, 76, 24}, ""},
        {"Field_Fine", {679, 101, 79, 26}, "0"},
        {"Y_scale", {597, 154, 79, 26}, "100"},
        {"Y_offset", {701, 154, 78, 26}, "0"},
        {"Calculate", {628, 304, 120, 36}, "Calculate"},
        {"Add_Nucleus", {57, 313, 120, 30}, "Add_Nucleus"},
        {"Button2", {446, 315, 120, 30}, "<--- Delete_Row"},
        {"Sigma_100", {168, 497, 20, 25}, "-"},
        {"Sigma_10", {187, 497, 20, 25}, "-"},
        {"Sigma_1", {206, 497, 20, 25}, "-"},
        {"Sigma2_100", {503, 497, 20, 25}, "-"},
        {"Sigma2_10", {522, 497, 20, 25}, "-"},
        {"sigma2_1", {541, 497, 20, 25}, "-"},
        {"Y_factor_1000", {680, 496, 20, 25}, "-"},
        {"Y_factor_100", {699, 496, 20, 25}, "-"},
        {"Y_factor_10", {718, 496, 20, 25}, "-"},
    };
    // The control's name doubles as the row's name, so a failure says which control moved.
    for (const auto& r : rows)
        QTest::newRow(r.name) << QString::fromLatin1(r.name) << r.geometry << QString::fromLatin1(r.text);
}

void MainWindowTest::controlsStartAtTheirPlacesAndDefaults()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    // Looked up below the surface and then checked to be its direct child, because the listed
    // rectangles are relative to the surface.
    auto* widget = control<QWidget>("surface")->findChild<QWidget*>(name);
    QVERIFY(widget);
    QCOMPARE(widget->parentWidget(), control<QWidget>("surface"));
    QCOMPARE(widget->geometry(), geometry);
    QVERIFY(widget->isVisible());
    // The widget's type decides what its text is: CheckBox1 and Calculate are compared by caption
    // as buttons, X_Scale by the text of its spin box. PaintBox1, the grid and the arrow pairs
    // match no branch and must be listed with a dash.
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        QCOMPARE(edit->text(), text);
        // The plain line edits on the surface are displays; their values change through arrows and
        // handlers, not by typing.
        QVERIFY(edit->isReadOnly());
        QCOMPARE(edit->alignment(), Qt::AlignCenter);
    } else if (auto* spin = qobject_cast<SpinEdit*>(widget)) {
        QCOMPARE(spin->text(), text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        QCOMPARE(button->text(), text);
    } else {
        QCOMPARE(text, QStringLiteral("-"));
    }
}

void MainWindowTest::spinEditsHaveTheirRanges_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<bool>("readOnly");
    // The two selection boxes show the table's selection and take no typing.
    QTest::newRow("col_selected") << "col_selected" << 0 << 10 << true;
    QTest::newRow("row_selected") << "row_selected" << 0 << 10 << true;
    QTest::newRow("no_points") << "no_points" << 100 << 10000 << false;
    QTest::newRow("X_Scale") << "X_Scale" << 10 << 100 << false;
    QTest::newRow("Y_Margin") << "Y_Margin" << 0 << 200 << false;
    QTest::newRow("Obs_Disp") << "Obs_Disp" << 0 << 1 << false;
    // The range before any spectrum is set. Tests with observed points narrow it themselves, for
    // example to 1..5.
    QTest::newRow("Obs_Center") << "Obs_Center" << 1 << 10000 << false;
    QTest::newRow("Field_Fine") << "Field_Fine" << -20 << 20 << false;
    QTest::newRow("Y_scale") << "Y_scale" << 1 << 10000 << false;
    QTest::newRow("Y_offset") << "Y_offset" << -100 << 100 << false;
}

void MainWindowTest::spinEditsHaveTheirRanges()
{
    QFETCH(QString, name);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(bool, readOnly);
    auto* spin = findControl<SpinEdit>(form(), name);
    QVERIFY(spin);
    QCOMPARE(spin->minimum(), minimum);
    QCOMPARE(spin->maximum(), maximum);
    QCOMPARE(spin->isReadOnly(), readOnly);
}

void MainWindowTest::captionColoursAndFont()
{
    QCOMPARE(form().windowTitle(), QStringLiteral("Velmora (by user@example.com; 2017-06-13) "));
    // The colours sit on the inner line edit of the spin box, so its palette is the one to read.
    QCOMPARE(control<SpinEdit>("row_selected")->lineEdit()->palette().color(QPalette::Base), QColor(192, 220, 192));
    QCOMPARE(control<SpinEdit>("col_selected")->lineEdit()->palette().color(QPalette::Base), QColor(128, 128, 128));
    QCOMPARE(control<SpinEdit>("Field_Fine")->lineEdit()->palette().color(QPalette::Text), QColor(0, 0, 255));
    QCOMPARE(control<QLineEdit>("gauss_min")->font().pixelSize(), 13);

    QStringList fuchsia, blue, all;
    for (QLabel* label : control<QWidget>("surface")->findChildren<QLabel*>()) {
        all << label->text();
        const QColor c = label->palette().color(QPalette::WindowText);
        if (c == QColor(255, 0, 255))
            fuchsia << label->text();
        if (c == QColor(0, 0, 255))
            blue << label->text();
    }
    // findChildren() follows the order of the object tree, which says nothing about the layout, so
    // the texts are sorted before comparing. The blue list has a single entry and needs no
    // sorting.
    fuchsia.sort();
    QCOMPARE(fuchsia, (QStringList{"Center Field", "Observed Data", "Y(obs) Offset", "Y(obs) Scale"}));
    QCOMPARE(blue, QStringList{"(ideally-->0)"});
    // These labels need only exist; their colours and number are left open. The text is passed as
    // the failure message to name the missing one.
    for (const char* text :
         {"(G)", "Column", "Row", "user@example.com", "Factor@Y", "Data_points", "(simulation)", "X-axis (G) Scale",
          "Y-margin Ratio", "Display On/Off", "data point", "field (G)", "field fine"})
        QVERIFY2(all.contains(QString::fromLatin1(text)), text);
}

void MainWindowTest::menuIsExactlyAsListed()
{
    // What the user reads: a mnemonic's "&" only underlines its letter.
    const auto shown = [](const QAction* a) { return QString(a->text()).remove(QLatin1Char('&')); };
    QStringList bar;
    for (QAction* a : control<QMenuBar>("MainMenu1")->actions())
        bar << shown(a);
    // The whole bar is compared, so adding, removing or moving an entry has to be matched here.
    QCOMPARE(bar, (QStringList{"File", "Edit", "Resizable View (On/Off)", "Help", "Fit", "Model", "View"}));
    QStringList file;
    for (QAction* a : control<QMenu>("File1")->actions()) {
        QVERIFY(!a->isCheckable());
        // Separators are left out of the list, so moving one does not fail the test, while the
        // order of the commands is fixed.
        if (!a->isSeparator())
            file << shown(a);
    }
    QCOMPARE(file, (QStringList{"New", "Open\u2026", "Save Project", "Save Project As\u2026", "Recent Files",
                                "Import_Observed_ESR_Spectrum", "Save_Calculated_Spectrum",
                                "Save_Observed_and_Calculated_Data", "Save_Picture", "Exit"}));
    // The classic commands keep their keyless menu entries, Exit aside.
    for (const char* name :
         {"ImportObservedESRSpectrum1", "SaveCalculatedSpectrum1", "SaveObservedandCalculatedData1", "SavePicture1"})
        QVERIFY2(control<QAction>(name)->shortcut().isEmpty(), name);
}

void MainWindowTest::onlyTheMainWindowIsShownAtStart()
{
    QVERIFY(form().isVisible());
    // The secondary windows are built together with the main one, which is why they can be asked
    // for titles and sizes while hidden.
    QVERIFY(!form().couplingConstantDialog()->isVisible());
    QVERIFY(!form().resizableWindow()->isVisible());
    QVERIFY(!form().aboutWindow()->isVisible());
    QCOMPARE(form().couplingConstantDialog()->windowTitle(), QStringLiteral("Input"));
    QCOMPARE(form().couplingConstantDialog()->size(), QSize(243, 124));
    QCOMPARE(form().aboutWindow()->windowTitle(), QStringLiteral("About Velmora"));
    QCOMPARE(form().aboutWindow()->size(), QSize(790, 432));
    QVERIFY(!control<PaintBox>("PaintBox1")->hasPicture());
    QVERIFY(!form().resizableWindow()->plot()->hasPicture());
    // The heading row is the grid's header; one empty data row below it.
    QCOMPARE(control<QTableWidget>("StringGrid1")->rowCount(), 1);
    QCOMPARE(control<QTableWidget>("StringGrid1")->columnCount(), 6);
    // The headings are still blank here; a Calculate fills them, as
    // calculateShowsThePurgedTableAndSelection() checks.
    QCOMPARE(control<QTableWidget>("StringGrid1")->horizontalHeaderItem(1)->text(), QString());
    QCOMPARE(control<QTableWidget>("StringGrid1")->item(0, 1)->text(), QString());
    QCOMPARE(control<QTableWidget>("StringGrid1")->editTriggers(), QAbstractItemView::NoEditTriggers);
    // The widths add up to 753 pixels, which fits in the 782 of the grid.
    const int widths[] = {53, 114, 124, 162, 170, 130};
    for (int c = 0; c < 6; ++c)
        QCOMPARE(control<QTableWidget>("StringGrid1")->columnWidth(c), widths[c]);
    QCOMPARE(control<QTableWidget>("StringGrid1")->rowHeight(0), 16);
    QVERIFY(dialogs().messages.isEmpty());
}

void MainWindowTest::calculateWithEmptyTableSaysNoCoupling()
{
    QTest::mouseClick(control<QPushButton>("Calculate"), Qt::LeftButton);
    // The message comes once and nothing else happens: no picture is drawn, and both windows keep
    // the starting range of -50 to 50.
    QCOMPARE(dialogs().messages, QStringList{kNoCoupling});
    QVERIFY(!control<PaintBox>("PaintBox1")->hasPicture());
    QCOMPARE(control<QLineEdit>("gauss_min")->text(), QStringLiteral("-50"));
    QCOMPARE(form().resizableWindow()->gaussMax()->text(), QStringLiteral("50"));
}

void MainWindowTest::calculateWithAProtonDrawsBothPictures()
{
    setTable(makeTable({proton()}));
    QTest::mouseClick(control<QPushButton>("Calculate"), Qt::LeftButton);
    QCOMPARE(dialogs().messages, QStringList());
    // The range is written to the displays of both windows, so the two pairs must agree.
    QCOMPARE(control<QLineEdit>("gauss_min")->text(), QStringLiteral("-9"));
    QCOMPARE(control<QLineEdit>("gauss_max")->text(), QStringLiteral("9"));
    QCOMPARE(form().resizableWindow()->gaussMin()->text(), QStringLiteral("-9"));
    QCOMPARE(form().resizableWindow()->gaussMax()->text(), QStringLiteral("9"));

    const QImage main = control<PaintBox>("PaintBox1")->picture();
    QCOMPARE(main.size(), QSize(573, 310));
    // With a margin of 20 the height spans -120..120. Intensity +100 is then row 310 - round(310 *
    // 220 / 240) = 310 - 284 = 26, and -100 is row 310 - round(310 * 20 / 240) = 310 - 26 = 284.
    QCOMPARE(main.pixel(8, 26), kLime);
    QCOMPARE(main.pixel(565, 284), kLime);
    QCOMPARE(main.pixel(0, 0), kWhite);
    // A loose lower limit: it shows that a curve was drawn without fixing its exact pixels.
    QVERIFY(countColour(main, kBlue) > 500);
    // The window on screen shows it.
    QCOMPARE(control<PaintBox>("PaintBox1")->grab().toImage().convertToFormat(QImage::Format_RGB32).pixel(8, 26),
             kLime);

    // The hidden resizable window got its own picture at its own size.
    QVERIFY(!form().resizableWindow()->isVisible());
    const QImage other = form().resizableWindow()->plot()->picture();
    QCOMPARE(other.size(), QSize(1010, 489));
    // The same rule at the other height: 489 - round(489 * 220 / 240) = 489 - 448 = 41, and 489 -
    // round(489 * 20 / 240) = 489 - 41 = 448.
    QCOMPARE(other.pixel(15, 41), kLime);
    QCOMPARE(other.pixel(995, 448), kLime);
}

void MainWindowTest::calculateShowsThePurgedTableAndSelection()
{
    // Rows 1 and 3 are unfilled. Once row 1 is deleted the other one has moved up from 3 to 2,
    // which is why the selection ends at 2.
    setTable(makeTable({unfilled(), proton(), unfilled(), nitrogen()}));
    QCOMPARE(control<QTableWidget>("StringGrid1")->rowCount(), 4);
    QTest::mouseClick(control<QPushButton>("Calculate"), Qt::LeftButton);
    QCOMPARE(control<QTableWidget>("StringGrid1")->rowCount(), 2);
    QCOMPARE(control<QTableWidget>("StringGrid1")->horizontalHeaderItem(1)->text(), QStringLiteral("Nucleus"));
    QCOMPARE(control<QTableWidget>("StringGrid1")->item(0, 1)->text(), QStringLiteral("1H (I=1/2)"));
    QCOMPARE(control<QTableWidget>("StringGrid1")->item(1, 1)->text(), QStringLiteral("14N (I=1)"));
    // The first column holds the row number, which is renewed by the purge: nitrogen was row 4 and
    // is now 2.
    QCOMPARE(control<QTableWidget>("StringGrid1")->item(1, 0)->text(), QStringLiteral("2"));
    // The purge leaves the selection on the last row it deleted.
    QCOMPARE(control<SpinEdit>("row_selected")->text(), QStringLiteral("2"));
    // The bound shown is one above the rounded value, 22 + 1 = 23.
    QCOMPARE(control<QLineEdit>("gauss_max")->text(), QStringLiteral("23"));  // 15 * 1.5 = 22.5, tie to 22
}

void MainWindowTest::tableModelChangesShowAfterRefresh()
{
    // Model rows count from 1 because row 0 is the heading, while the grid keeps its heading
    // apart. Model row 1 is therefore grid row 0; the column index is the same in both.
    form().table().setCell(ColCoupling, 1, "15.3");
    form().refreshTable();
    QCOMPARE(control<QTableWidget>("StringGrid1")->item(0, ColCoupling)->text(), QStringLiteral("15.3"));
    form().table().col_selected = 4;
    form().table().row_selected = 1;
    // The selection is held in plain fields of the table, so the boxes follow when they are
    // synchronised, not at the assignment.
    form().syncSelection();
    QCOMPARE(control<SpinEdit>("col_selected")->text(), QStringLiteral("4"));
    QCOMPARE(control<SpinEdit>("row_selected")->text(), QStringLiteral("1"));
}

void MainWindowTest::eachArrowPairStepsItsOwnBox_data()
{
    // What a press writes is the stepping rule's business (unit-tested); here: which box the
    // pair moves, by which rule, and that up goes up and down goes down.
    QTest::addColumn<QString>("pair");
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("rule");
    const struct {
        const char* pair;
        const char* box;
        Stepper rule;
    } rows[] = {
        {"Sigma_100", "sigma_disp", Stepper::Sigma_100},       {"Sigma_10", "sigma_disp", Stepper::Sigma_10},
        {"Sigma_1", "sigma_disp", Stepper::Sigma_1},           {"Sigma2_100", "sigma2_disp", Stepper::Sigma2_100},
        {"Sigma2_10", "sigma2_disp", Stepper::Sigma2_10},      {"sigma2_1", "sigma2_disp", Stepper::sigma2_1},
        {"Y_factor_1000", "Y_factor", Stepper::Y_factor_1000}, {"Y_factor_100", "Y_factor", Stepper::Y_factor_100},
        {"Y_factor_10", "Y_factor", Stepper::Y_factor_10},
    };
    // The rule travels as an int in the data table and is cast back to Stepper in the test.
    for (const auto& r : rows)
        QTest::newRow(r.pair) << QString::fromLatin1(r.pair) << QString::fromLatin1(r.box) << static_cast<int>(r.rule);
}

void MainWindowTest::eachArrowPairStepsItsOwnBox()
{
    QFETCH(QString, pair);
    QFETCH(QString, box);
    QFETCH(int, rule);
    // Values every step can leave without a refusal.
    const QMap<QString, QString> start{{"sigma_disp", "20"}, {"sigma2_disp", "500"}, {"Y_factor", "5000"}};
    form().document().setSigmaText("20");
    form().document().setBroadSigmaText("500");
    form().document().setBroadFactorText("5000");
    auto* arrows = control<UpDown>(pair);
    auto* edit = control<QLineEdit>(box);

    const std::string before = edit->text().toStdString();
    // The expected text comes from the stepping rule itself, applied to what the box shows now. A
    // pair wired to another rule or another box gives a different text.
    const auto up = stepBox(before, static_cast<Stepper>(rule), StepDirection::Up);
    // A start value that led to a refusal or an adjusted step would carry a message, and the exact
    // message count at the end would no longer hold.
    QVERIFY(up && !up->message);
    QTest::mouseClick(arrows->upButton(), Qt::LeftButton);
    QCOMPARE(edit->text(), QString::fromStdString(up->text));
    // Checks the direction by number, apart from the rule, so swapped arrows are noticed even if
    // the rule were swapped as well.
    QVERIFY(edit->text().toDouble() > QString::fromStdString(before).toDouble());

    // Starts from the text left by the up press, since that is what the box holds now.
    const auto down = stepBox(up->text, static_cast<Stepper>(rule), StepDirection::Down);
    QVERIFY(down && !down->message);
    QTest::mouseClick(arrows->downButton(), Qt::LeftButton);
    QCOMPARE(edit->text(), QString::fromStdString(down->text));
    QVERIFY(edit->text().toDouble() < QString::fromStdString(up->text).toDouble());

    // The other boxes are left alone; each press ran Calculate (which, with no table, says so).
    for (auto it = start.begin(); it != start.end(); ++it)
        if (it.key() != box)
            QCOMPARE(control<QLineEdit>(it.key())->text(), it.value());
    // Two presses, two Calculates. A press that ran Calculate twice, or not at all, fails here.
    QCOMPARE(dialogs().messages, (QStringList{kNoCoupling, kNoCoupling}));
}

void MainWindowTest::refusedStepShowsItsMessageBeforeCalculating()
{
    // Sigma_1 moves by 0.1, so this step would reach zero. The box keeps 0.1, yet Calculate still
    // runs afterwards, and the order of the two messages shows that the refusal comes first.
    form().document().setSigmaText("0.1");
    QTest::mouseClick(control<UpDown>("Sigma_1")->downButton(), Qt::LeftButton);
    QCOMPARE(control<QLineEdit>("sigma_disp")->text(), QStringLiteral("0.1"));
    QCOMPARE(dialogs().messages, (QStringList{"Permission denied to avoid an error!", kNoCoupling}));
}

void MainWindowTest::steppingRedrawsWithTheNewWidth()
{
    setTable(makeTable({proton()}));
    QTest::mouseClick(control<QPushButton>("Calculate"), Qt::LeftButton);
    const QImage wide = control<PaintBox>("PaintBox1")->picture();
    QTest::mouseClick(control<UpDown>("Sigma_10")->downButton(), Qt::LeftButton);
    QCOMPARE(control<QLineEdit>("sigma_disp")->text(), QStringLiteral("0.5"));
    // Unlike a refusal, this press does change the box: from 1.0 it settles on 0.5 and says so.
    // The table is filled, so Calculate adds no message.
    QCOMPARE(dialogs().messages, QStringList{"Sigma=0.5 has been adopted to avoid an error!"});
    const QImage narrow = control<PaintBox>("PaintBox1")->picture();
    QVERIFY(narrow != wide);
    // The request carries sigma as the text of the box, not as a number.
    QCOMPARE(form().document().request().sigmaText, std::string("0.5"));
}

void MainWindowTest::xScaleArrowRecomputesTheRange()
{
    setTable(makeTable({proton("14")}));
    QTest::mouseClick(control<QPushButton>("Calculate"), Qt::LeftButton);
    // A proton with a coupling of 14 G has lines at -7 and 7 G. Scaled by 1.5 that is 10.5, which
    // rounds to the even 10, and one more gives 11. After the arrow, 7 * 1.6 = 11.2 rounds to 11
    // and gives 12.
    QCOMPARE(control<QLineEdit>("gauss_max")->text(), QStringLiteral("11"));
    QTest::mouseClick(control<SpinEdit>("X_Scale")->upButton(), Qt::LeftButton);
    QCOMPARE(control<SpinEdit>("X_Scale")->text(), QStringLiteral("16"));
    QCOMPARE(control<QLineEdit>("X_Scale_Disp")->text(), QStringLiteral("1.6"));
    QCOMPARE(control<QLineEdit>("gauss_min")->text(), QStringLiteral("-12"));
    QCOMPARE(form().resizableWindow()->gaussMax()->text(), QStringLiteral("12"));
    // Setting the value from code runs the same handler as the arrow. The display is a tenth of
    // the box, and a whole number is shown without decimals.
    control<SpinEdit>("X_Scale")->setValue(100);
    QCOMPARE(control<QLineEdit>("X_Scale_Disp")->text(), QStringLiteral("10"));
}

void MainWindowTest::yMarginArrowMovesTheFrame()
{
    setTable(makeTable({proton()}));
    QTest::mouseClick(control<QPushButton>("Calculate"), Qt::LeftButton);
    // Column 10 lies between the frame's corners at 8 and 565, so this pixel is part of the top
    // edge.
    QCOMPARE(control<PaintBox>("PaintBox1")->picture().pixel(10, 26), kLime);
    QTest::mouseClick(control<SpinEdit>("Y_Margin")->upButton(), Qt::LeftButton);
    // The ratio shown is the margin over 200: 21 gives 0.105, and the starting 20 gives 0.1.
    QCOMPARE(control<QLineEdit>("Y_Margin_Disp")->text(), QStringLiteral("0.105"));
    // Margin 21: the window spans -121..121, so +100 is row 310 - round(283.1) = 27.
    const QImage picture = control<PaintBox>("PaintBox1")->picture();
    QCOMPARE(picture.pixel(10, 26), kWhite);
    QCOMPARE(picture.pixel(10, 27), kLime);
    // At the lower edge, -100 lies 21 above the bottom of the span, so its row is 310 - round(310
    // * 21 / 242) = 310 - 27 = 283.
    QCOMPARE(picture.pixel(10, 283), kLime);
    control<SpinEdit>("Y_Margin")->setValue(0);
    QCOMPARE(control<QLineEdit>("Y_Margin_Disp")->text(), QStringLiteral("0"));
    // Without a margin the span is exactly -100..100, and the frame's top edge is the first pixel
    // row.
    QCOMPARE(control<PaintBox>("PaintBox1")->picture().pixel(10, 0), kLime);
    QCOMPARE(dialogs().messages, QStringList());
}

void MainWindowTest::checkBoxRunsCalculate()
{
    // The click has to do two things, set the flag in the request and run Calculate; the empty
    // table makes the second visible.
    QTest::mouseClick(control<QCheckBox>("CheckBox1"), Qt::LeftButton);
    QVERIFY(control<QCheckBox>("CheckBox1")->isChecked());
    QCOMPARE(dialogs().messages, QStringList{kNoCoupling});
    QVERIFY(form().document().request().broad.on);
}

void MainWindowTest::overlayArrowsWithoutObservedSpectrum_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("calculates");
    // Obs_Disp and Field_Fine run Calculate even when there is nothing to overlay. The other three
    // merely change their number until a spectrum is there and switched on.
    QTest::newRow("Obs_Disp") << "Obs_Disp"
                              << "1" << true;
    QTest::newRow("Field_Fine") << "Field_Fine"
                                << "1" << true;
    QTest::newRow("Obs_Center") << "Obs_Center"
                                << "2" << false;
    QTest::newRow("Y_scale") << "Y_scale"
                             << "101" << false;
    QTest::newRow("Y_offset") << "Y_offset"
                              << "1" << false;
}

void MainWindowTest::overlayArrowsWithoutObservedSpectrum()
{
    QFETCH(QString, name);
    QFETCH(QString, after);
    QFETCH(bool, calculates);
    auto* spin = findControl<SpinEdit>(form(), name);
    QTest::mouseClick(spin->upButton(), Qt::LeftButton);
    QCOMPARE(spin->text(), after);
    // The exact list is compared, so a second Calculate from one press would fail as well.
    QCOMPARE(dialogs().messages, calculates ? QStringList{kNoCoupling} : QStringList());
    QCOMPARE(control<QLineEdit>("Center_Field")->text(), QString());
}

void MainWindowTest::typedCentreRunsItsHandlerPerKey()
{
    const ObservedSpectrum obs = observedPoints(300);
    form().setObservedSpectrum(obs);
    // Widened to the number of points, so that 250 is a value the box accepts.
    control<SpinEdit>("Obs_Center")->setRange(1, 300);
    QTest::mouseClick(control<SpinEdit>("Obs_Disp")->upButton(), Qt::LeftButton);
    // Switching the overlay on is the first Calculate; the later count of 4 includes it.
    QCOMPARE(dialogs().messages.size(), 1);

    QStringList fields;
    connect(control<QLineEdit>("Center_Field"), &QLineEdit::textChanged, this, [&](const QString& t) { fields << t; });
    // With the old number selected, the first key replaces it and the box passes through 2, 25 and
    // 250.
    control<SpinEdit>("Obs_Center")->lineEdit()->selectAll();
    QTest::keyClicks(control<SpinEdit>("Obs_Center")->lineEdit(), QStringLiteral("250"));
    // Points 2, 25 and 250, each followed by a Calculate.
    QCOMPARE(fields, (QStringList{"3300.75", "3312.25", "3424.75"}));
    // One Calculate from switching on and one for each of the three keys.
    QCOMPARE(dialogs().messages.size(), 4);
    QCOMPARE(form().observedSpectrum().nobs(), 300);
}

void MainWindowTest::centreTypedBeyondTheStoredPointsUsesTheLastOne()
{
    setTable(makeTable({proton()}));
    form().setObservedSpectrum(observedPoints(5));
    control<SpinEdit>("Obs_Center")->setRange(1, 5);
    control<SpinEdit>("Obs_Disp")->setValue(1);
    control<SpinEdit>("Obs_Center")->lineEdit()->setFocus();
    control<SpinEdit>("Obs_Center")->lineEdit()->selectAll();
    QTest::keyClicks(control<SpinEdit>("Obs_Center")->lineEdit(), QStringLiteral("9"));
    // While typing, the box keeps a number above its maximum of 5, and the overlay holds the same
    // 9. Just the lookup of the field is limited to the stored points, giving 3300.25 + 0.5 * 4 =
    // 3302.25 for point 5.
    QCOMPARE(control<SpinEdit>("Obs_Center")->text(), QStringLiteral("9"));
    QCOMPARE(control<QLineEdit>("Center_Field")->text(), QStringLiteral("3302.25"));
    QCOMPARE(form().overlay().obsCenter, 9);
    // Leaving the box is what brings the number back into the range. The field does not change, as
    // point 5 was already in use.
    control<QPushButton>("Calculate")->setFocus();
    QCOMPARE(control<SpinEdit>("Obs_Center")->text(), QStringLiteral("5"));
    QCOMPARE(control<QLineEdit>("Center_Field")->text(), QStringLiteral("3302.25"));
    QCOMPARE(dialogs().messages, QStringList());
}

void MainWindowTest::overlayOffLeavesCentreFieldAlone()
{
    setTable(makeTable({proton()}));
    form().setObservedSpectrum(observedPoints(5));
    control<SpinEdit>("Obs_Center")->setRange(1, 5);
    QTest::mouseClick(control<QPushButton>("Calculate"), Qt::LeftButton);
    // Copies of a QImage share their cache key until one is modified, so an equal key means that
    // no new picture was drawn. Comparing pixels would miss a redraw with the same result.
    const qint64 drawn = control<PaintBox>("PaintBox1")->picture().cacheKey();
    QTest::mouseClick(control<SpinEdit>("Obs_Center")->upButton(), Qt::LeftButton);
    QTest::mouseClick(control<SpinEdit>("Y_scale")->upButton(), Qt::LeftButton);
    QCOMPARE(control<QLineEdit>("Center_Field")->text(), QString());
    QCOMPARE(control<PaintBox>("PaintBox1")->picture().cacheKey(), drawn);
    // Switching on redraws with the current values but leaves Center_Field as it was.
    QTest::mouseClick(control<SpinEdit>("Obs_Disp")->upButton(), Qt::LeftButton);
    // A new key is enough here: it proves a redraw, whatever the picture shows.
    QVERIFY(control<PaintBox>("PaintBox1")->picture().cacheKey() != drawn);
    QCOMPARE(control<QLineEdit>("Center_Field")->text(), QString());
    QTest::mouseClick(control<SpinEdit>("Y_offset")->upButton(), Qt::LeftButton);
    // With the overlay on, an arrow of the overlay boxes fills in the field. Obs_Center was moved
    // to 2 while the overlay was off, so the field is that of point 2.
    QCOMPARE(control<QLineEdit>("Center_Field")->text(), QStringLiteral("3300.75"));
}

void MainWindowTest::observedCurveIsDrawnInRed()
{
    setTable(makeTable({proton()}));
    form().setObservedSpectrum(observedPoints(5));
    control<SpinEdit>("Obs_Center")->setRange(1, 5);
    QTest::mouseClick(control<QPushButton>("Calculate"), Qt::LeftButton);
    // Setting a spectrum draws nothing red while the overlay is off, which gives the count below
    // its meaning.
    QCOMPARE(countColour(control<PaintBox>("PaintBox1")->picture(), kRed), 0);
    // The centre is chosen first, so that the redraw caused by switching on already uses point 3.
    control<SpinEdit>("Obs_Center")->setValue(3);
    control<SpinEdit>("Obs_Disp")->setValue(1);
    // Point 3 (intensity +100) at field 0: column 286, the frame's top row.
    QCOMPARE(control<PaintBox>("PaintBox1")->picture().pixel(286, 26), kRed);
    // The resizable window is hidden, yet its picture gets the overlay too.
    QVERIFY(countColour(form().resizableWindow()->plot()->picture(), kRed) > 0);
    QCOMPARE(form().overlay().obsCenter, 3);
}

void MainWindowTest::resizableViewShowsAndHides()
{
    QAction* view = control<QAction>("ResizableSpectralWindow1");
    clickBar(view);
    QVERIFY(form().resizableWindow()->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(form().resizableWindow()));
    // Showing the window runs Calculate, while hiding it does not: the count stays at 1 after the
    // second click and reaches 2 after the third.
    QCOMPARE(dialogs().messages, QStringList{kNoCoupling});
    clickBar(view);
    QVERIFY(!form().resizableWindow()->isVisible());
    QCOMPARE(dialogs().messages.size(), 1);
    clickBar(view);
    QVERIFY(form().resizableWindow()->isVisible());
    QCOMPARE(dialogs().messages.size(), 2);
}

void MainWindowTest::resizingTheResizableWindowRedrawsToItsSize()
{
    setTable(makeTable({proton()}));
    clickBar(control<QAction>("ResizableSpectralWindow1"));
    ResizableSpectrumWindow* view = form().resizableWindow();
    // The window has to be up before it is resized, so that the resize reaches a visible window.
    QVERIFY(QTest::qWaitForWindowExposed(view));
    QCOMPARE(view->gaussMin()->text(), QStringLiteral("-9"));
    view->resize(800, 400);
    // The resize alone draws the picture again; no Calculate is pressed.
    QCOMPARE(view->plot()->picture().size(), QSize(800, 400));
    // The display keeps its distance to the lower right corner: 800 - 60 = 740 and 400 - 24 = 376.
    QCOMPARE(view->gaussMax()->pos(), QPoint(740, 376));
    QCOMPARE(dialogs().messages, QStringList());
    // The main window's picture is drawn again at its own size.
    QCOMPARE(control<PaintBox>("PaintBox1")->picture().size(), QSize(573, 310));
}

void MainWindowTest::helpShowsAndHidesTheAboutWindow()
{
    AboutWindow* about = form().aboutWindow();
    clickBar(control<QAction>("Help1"));
    QVERIFY(about->isVisible());
    clickBar(control<QAction>("Help1"));
    QVERIFY(!about->isVisible());
    clickBar(control<QAction>("Help1"));
    QVERIFY(QTest::qWaitForWindowExposed(about));
    // Closing the window by itself must leave the menu entry in step, so that the next click shows
    // it again and does not try to hide it.
    QVERIFY(about->close());
    QVERIFY(!about->isVisible());
    clickBar(control<QAction>("Help1"));
    QVERIFY(about->isVisible());
    // The table is empty, so a Calculate would have left a message: the help entry runs none.
    QCOMPARE(dialogs().messages, QStringList());
    QVERIFY(!control<PaintBox>("PaintBox1")->hasPicture());
}

void MainWindowTest::aboutTextHasItsSectionsInOrder()
{
    // The memo belongs to the about window, so the search starts there and not at the main window.
    auto* memo = findControl<QPlainTextEdit>(*form().aboutWindow(), "Memo1");
    QVERIFY(memo->isReadOnly());
    QVERIFY(memo->textInteractionFlags() & Qt::TextSelectableByMouse);
    QVERIFY(memo->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    const QString text = memo->toPlainText();
    QVERIFY(text.startsWith(QStringLiteral("<<Velmora")));
    qsizetype at = 0;
    for (const char* heading :
         {"2017", "user@example.com", "<<Introduction>>", "<<Available nuclei>>", "<<Import file format>>",
          "<<Import from a picture>>", "<<Other features>>", "<<Function used>>", "3.1415926",
          "=====", "<<Code excerpt>>", "x_gau", "find_check", "sp.y_sum[i]"}) {
        // Searching from the place of the last find enforces the order: a heading that stands
        // earlier in the text than its forerunner is not found and gives -1.
        const qsizetype next = text.indexOf(QString::fromLatin1(heading), at);
        QVERIFY2(next >= 0, heading);
        at = next;
    }
    // Typing changes nothing.
    memo->setFocus();
    // Read-only is also tried with real keys, not just read from the flag.
    QTest::keyClicks(memo, QStringLiteral("xyz"));
    QCOMPARE(memo->toPlainText(), text);
}

void MainWindowTest::closingSecondaryWindowsOnlyHidesThem()
{
    // The casts give the list one element type, since the three windows have different classes.
    for (QWidget* w : {static_cast<QWidget*>(form().couplingConstantDialog()),
                       static_cast<QWidget*>(form().resizableWindow()), static_cast<QWidget*>(form().aboutWindow())}) {
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QVERIFY(w->close());
        QVERIFY(!w->isVisible());
    }
    // Closing a secondary window must not count as a quit, even though it was a window of its own.
    QCOMPARE(fixture_->quits, 0);
    QVERIFY(form().isVisible());
}

void MainWindowTest::exitEndsTheProgram()
{
    // Two more windows are opened first, so that leaving the program is tested while they are
    // still visible.
    clickBar(control<QAction>("Help1"));
    clickBar(control<QAction>("ResizableSpectralWindow1"));
    clickFileItem("Exit1");
    // Exactly one: closing the remaining windows on the way out must not ask for a second quit.
    QCOMPARE(fixture_->quits, 1);
    // Nothing asked, nothing saved.
    QCOMPARE(dialogs().messages, QStringList{kNoCoupling});
    // No save dialog was opened, so no folder was recorded.
    QVERIFY(dialogs().saveDirs.isEmpty());
}

void MainWindowTest::closingTheMainWindowEndsTheProgram()
{
    // Shown directly and not through the menu, which would run Calculate and leave a message. The
    // main window has to end the program although this one is still open.
    form().resizableWindow()->show();
    QVERIFY(form().close());
    QCOMPARE(fixture_->quits, 1);
    QVERIFY(dialogs().messages.isEmpty());
}

void MainWindowTest::windowGoingAwayWithATypedValueCalculatesNothing()
{
    control<SpinEdit>("Obs_Disp")->lineEdit()->setFocus();
    control<SpinEdit>("Obs_Disp")->lineEdit()->selectAll();
    // 7 lies outside the box's range of 0 to 1, so the box holds a value it would still have to
    // correct when it loses the focus. The key itself runs the one Calculate counted next.
    QTest::keyClicks(control<SpinEdit>("Obs_Disp")->lineEdit(), QStringLiteral("7"));
    QCOMPARE(dialogs().messages.size(), 1);
    fixture_->close();
    // Closing takes the focus from the box, and that late correction must not start a Calculate in
    // a window that is going away.
    QCOMPARE(dialogs().messages.size(), 1);
}

void MainWindowTest::keepsTheDirectoryMemory()
{
    RecordingDialogs dialogs;
    // A second window is built by hand to hand in its own directories. It is declared after the
    // dialogs it uses and is therefore destroyed before them.
    MainWindow other(dialogs, DirMemory{"/start", "/remembered"});
    QCOMPARE(other.dirMemory().dirinfo0, std::string("/start"));
    QCOMPARE(other.dirMemory().dirinfo, std::string("/remembered"));
    // No file name is known in a new window, even when directories are remembered.
    QCOMPARE(other.fileDum(), QString());
}

// The test class lives in this .cpp, so its moc output is included below; without it the slots
// would not be found and the program would not link.
QTEST_MAIN(MainWindowTest)
#include "mainwindow_test.moc"
