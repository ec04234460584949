// Model > Species… and the things that follow the species: the grid, the label over the plot,
// Calculate over every species, undo, the frequency and line-position controls and the grid's
// "Natural isotope mixture" row command. Driven through the real widgets on the offscreen
// platform.

#include "app/mainwindow.h"
#include "app/lineshapepanel.h"
#include "app/speciespanel.h"
#include "display/paintbox.h"
#include "tests/support/mainwindowfixture.h"
#include "tests/support/tables.h"

#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include <memory>

using namespace velmora;
using velmora::testing::findControl;
using velmora::testing::makeTable;
using velmora::testing::nitrogen;
using velmora::testing::proton;
using velmora::testing::MainWindowFixture;
using velmora::testing::RecordingDialogs;

namespace {

// The same species (tables by their cells), frequency and positions.
bool sameSpecies(const CalcRequest& a, const CalcRequest& b)
{
    return a.species == b.species && a.frequency == b.frequency && a.positions == b.positions;
}

}  // namespace

class SpeciesPanelTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void panelAddsDuplicatesRemovesAndChoosesTheGridsSpecies();
    void labelAppearsOnlyWithSeveralSpecies();
    void calculateSumsTheSpecies();
    void speciesChangesAndTheirTablesAreUndoneInOrder();
    void exactPositionsNeedAFrequency();
    void frequencyTurnsShiftsIntoGValuesAndTheCentreBoxIntoG();
    void spectrometerFrequencyIsOfferedOnImport();
    void naturalIsotopeMixtureSplitsCopper_data();
    void naturalIsotopeMixtureSplitsCopper();
    void modelMenuMixtureNeedsASelectedRowWithANucleus();
    void naturalIsotopeMixtureIsRefusedBeyondTheLimit();
    void oneSpeciesLeavesTheWindowPixelForPixel();
    void projectKeepsTheSpeciesAndOpenIsOneUndoStep();
    void savedFileRecordsTheSpeciesAndOpensThemAgain();
    void lineShapePanelEditsTheGridSpeciesWidthVariation();
    void severalSpeciesTakeTheRangeTheShapeAndExactPositions();

private:
    MainWindow& form() { return fixture_->window(); }
    RecordingDialogs& dialogs() { return fixture_->dialogs; }
    template <class T>
    T* control(const char* name)
    {
        return fixture_->control<T>(name);
    }
    SpeciesPanel* openPanel()
    {
        fixture_->clickMenuItem("modelMenu", "speciesAction");
        auto* panel = control<SpeciesPanel>("speciesPanel");
        if (!QTest::qWaitForWindowExposed(panel))
            qWarning("panel not shown");
        return panel;
    }
    QTableWidget* list() { return control<QTableWidget>("speciesList"); }
    void click(const char* button) { QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton); }
    void clickListRow(int row)
    {
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                          list()->visualRect(list()->model()->index(row, 0)).center());
    }
    // Types into a list cell as a user does: double-click, new text, Enter.
    void typeIntoList(int row, int column, const QString& text)
    {
        const QPoint at = list()->visualRect(list()->model()->index(row, column)).center();
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, at);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        // The delegate commits the text from the event loop.
        QTRY_COMPARE(list()->item(row, column)->text(), text);
    }
    void typeFrequency(const QString& text)
    {
        auto* box = control<QLineEdit>("frequencyBox");
        box->setFocus();
        box->selectAll();
        if (text.isEmpty())
            QTest::keyClick(box, Qt::Key_Delete);
        else
            QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }
    void choose(const char* name)
    {
        auto* button = control<QRadioButton>(name);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    }
    QStringList column(int c)
    {
        QStringList texts;
        for (int r = 0; r < list()->rowCount(); ++r)
            texts << list()->item(r, c)->text();
        return texts;
    }
    void setGridTable(const CouplingTable& table)
    {
        fixture_->showTable(table);
        form().recordTableChange();
    }
    LineShapePanel* openLineShapePanel()
    {
        fixture_->clickMenuItem("modelMenu", "lineShapeAction");
        auto* panel = control<LineShapePanel>("lineShapePanel");
        if (!QTest::qWaitForWindowExposed(panel))
            qWarning("line-shape panel not shown");
        return panel;
    }
    // A number typed into a spin box of a panel and committed with Enter.
    void typeInto(const char* name, const QString& text)
    {
        auto* box = control<QAbstractSpinBox>(name);
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }
    QString gridCell(int row, int col) { return control<QTableWidget>("StringGrid1")->item(row - 1, col)->text(); }
    void calculate() { fixture_->calculate(); }
    void rowCommand(int row)
    {
        auto* grid = control<QTableWidget>("StringGrid1");
        const QPoint at = grid->visualRect(grid->model()->index(row - 1, ColNucleus)).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
        QApplication::sendEvent(grid->viewport(), &event);
        auto* menu = control<QMenu>("rowMenu");
        QTRY_VERIFY(menu->isVisible());
        QTest::mouseClick(menu, Qt::LeftButton, {},
                          menu->actionGeometry(control<QAction>("naturalMixtureAction")).center());
        QTRY_VERIFY(!menu->isVisible());
    }
    // A click on the row's number selects the row and opens nothing.
    void selectRow(int row)
    {
        auto* grid = control<QTableWidget>("StringGrid1");
        const QPoint at = grid->visualRect(grid->model()->index(row - 1, ColRow)).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(form().table().row_selected, row);
    }
    QByteArray windowPng()
    {
        QApplication::processEvents();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        form().grab().save(&buffer, "PNG");
        return bytes;
    }

    std::unique_ptr<MainWindowFixture> fixture_;
};

void SpeciesPanelTest::init()
{
    fixture_ = std::make_unique<MainWindowFixture>();
    QVERIFY(fixture_->open());
    setGridTable(makeTable({proton("10")}));
}

void SpeciesPanelTest::cleanup()
{
    fixture_.reset();
}

void SpeciesPanelTest::panelAddsDuplicatesRemovesAndChoosesTheGridsSpecies()
{
    openPanel();
    QCOMPARE(column(SpeciesPanel::NameColumn), QStringList{""});
    QCOMPARE(column(SpeciesPanel::WeightColumn), QStringList{"100"});
    QCOMPARE(column(SpeciesPanel::PlaceColumn), QStringList{"0"});
    QVERIFY(!control<QPushButton>("removeSpeciesButton")->isEnabled());

    click("addSpeciesButton");
    QCOMPARE(column(SpeciesPanel::NameColumn), (QStringList{"", "Species 2"}));
    QCOMPARE(list()->currentRow(), 1);
    // The new species' table is the empty start-up table.
    QCOMPARE(form().table().rowCount(), CouplingTable{}.rowCount());
    QCOMPARE(gridCell(1, ColNucleus), QString());
    setGridTable(makeTable({nitrogen("15.3")}));

    clickListRow(0);
    QCOMPARE(gridCell(1, ColNucleus), QStringLiteral("1H (I=1/2)"));
    click("duplicateSpeciesButton");
    QCOMPARE(column(SpeciesPanel::NameColumn), (QStringList{"", "Species 3", "Species 2"}));
    QCOMPARE(list()->currentRow(), 1);
    QCOMPARE(gridCell(1, ColNucleus), QStringLiteral("1H (I=1/2)"));

    clickListRow(2);
    QCOMPARE(gridCell(1, ColNucleus), QStringLiteral("14N (I=1)"));
    QCOMPARE(gridCell(1, ColCoupling), QStringLiteral("15.3"));
    click("removeSpeciesButton");
    QCOMPARE(column(SpeciesPanel::NameColumn), (QStringList{"", "Species 3"}));
    QCOMPARE(list()->currentRow(), 1);
    QCOMPARE(gridCell(1, ColNucleus), QStringLiteral("1H (I=1/2)"));
    // The grid's commands act on the species it holds.
    QTest::mouseClick(control<QPushButton>("Add_Nucleus"), Qt::LeftButton);
    QCOMPARE(form().table().rowCount(), 3);
    clickListRow(0);
    QCOMPARE(form().table().rowCount(), 2);
    QCOMPARE(form().document().request().species[1].table.rowCount(), 3);
    QVERIFY(dialogs().messages.isEmpty());
}

void SpeciesPanelTest::labelAppearsOnlyWithSeveralSpecies()
{
    auto* label = control<QLabel>("speciesLabel");
    QVERIFY(!label->isVisible());
    openPanel();
    QVERIFY(!label->isVisible());
    click("addSpeciesButton");
    QVERIFY(label->isVisible());
    QCOMPARE(label->text(), QStringLiteral("Grid: species 2 of 2 (Species 2)"));
    typeIntoList(1, SpeciesPanel::NameColumn, QStringLiteral("Nitroxide"));
    QCOMPARE(label->text(), QStringLiteral("Grid: species 2 of 2 (Nitroxide)"));
    clickListRow(0);
    QCOMPARE(label->text(), QStringLiteral("Grid: species 1 of 2"));
    click("removeSpeciesButton");
    QVERIFY(!label->isVisible());
}

void SpeciesPanelTest::calculateSumsTheSpecies()
{
    openPanel();
    click("addSpeciesButton");
    setGridTable(makeTable({nitrogen("15.3")}));
    typeIntoList(1, SpeciesPanel::WeightColumn, QStringLiteral("50"));
    typeIntoList(1, SpeciesPanel::PlaceColumn, QStringLiteral("2.5"));
    typeIntoList(1, SpeciesPanel::SigmaColumn, QStringLiteral("0.5"));
    QCOMPARE(column(SpeciesPanel::WeightColumn), (QStringList{"100", "50"}));
    calculate();
    QVERIFY2(dialogs().messages.isEmpty(), qPrintable(dialogs().messages.join('\n')));
    QVERIFY(form().document().hasSpectrum());

    const CalcRequest& request = form().document().request();
    QCOMPARE(request.species[1].weight, 50.0);
    QCOMPARE(request.species[1].shift, 2.5);
    QCOMPARE(request.species[1].sigma, std::optional<double>(0.5));
    const CalcResult direct = velmora::calculate(request);
    QVERIFY(direct.finished());
    QCOMPARE(form().document().result().spectrum.y_sum, direct.spectrum.y_sum);
    // Not what the grid's species alone gives.
    CalcRequest alone;
    alone.species[0].table = makeTable({nitrogen("15.3")});
    const CalcResult single = velmora::calculate(alone);
    QVERIFY(single.finished());
    QVERIFY(single.spectrum.y_sum != direct.spectrum.y_sum);
}

void SpeciesPanelTest::speciesChangesAndTheirTablesAreUndoneInOrder()
{
    Document* stack = &form().document();
    const int start = stack->historyIndex();
    openPanel();
    click("addSpeciesButton");
    setGridTable(makeTable({nitrogen("15.3")}));
    typeIntoList(1, SpeciesPanel::WeightColumn, QStringLiteral("25"));
    clickListRow(0);  // choosing a species is no step
    QCOMPARE(stack->historyIndex(), start + 3);
    QVERIFY(form().hasUnsavedChanges());

    stack->undo();
    QCOMPARE(form().document().request().species[1].weight, 100.0);
    QCOMPARE(column(SpeciesPanel::WeightColumn), (QStringList{"100", "100"}));
    // Undoing a table change shows the species it belongs to.
    stack->undo();
    QCOMPARE(list()->currentRow(), 1);
    QCOMPARE(gridCell(1, ColNucleus), QString());
    stack->undo();
    QCOMPARE(form().document().request().species.size(), std::size_t{1});
    QCOMPARE(gridCell(1, ColNucleus), QStringLiteral("1H (I=1/2)"));
    QVERIFY(!control<QLabel>("speciesLabel")->isVisible());
    for (int k = 0; k < 3; ++k)
        stack->redo();
    QCOMPARE(form().document().request().species.size(), std::size_t{2});
    QCOMPARE(form().document().request().species[1].weight, 25.0);
    QCOMPARE(form().document().request().species[1].table.cell(ColNucleus, 1), std::string("14N (I=1)"));
}

void SpeciesPanelTest::exactPositionsNeedAFrequency()
{
    openPanel();
    QVERIFY(control<QRadioButton>("firstOrderButton")->isChecked());
    choose("exactButton");
    QCOMPARE(dialogs().messages, QStringList{QString::fromLatin1(kExactNeedsFrequencyMessage)});
    QVERIFY(control<QRadioButton>("firstOrderButton")->isChecked());
    QCOMPARE(form().document().request().positions, LinePositions::FirstOrder);

    typeFrequency(QStringLiteral("9.5"));
    choose("exactButton");
    QCOMPARE(dialogs().messages.size(), 1);
    QCOMPARE(form().document().request().positions, LinePositions::Exact);
    QCOMPARE(form().document().request().frequency, std::optional<double>(9.5));
    // Without the frequency the positions are first order again.
    typeFrequency(QString());
    QCOMPARE(form().document().request().frequency, std::optional<double>());
    QCOMPARE(form().document().request().positions, LinePositions::FirstOrder);
    QVERIFY(control<QRadioButton>("firstOrderButton")->isChecked());
}

void SpeciesPanelTest::frequencyTurnsShiftsIntoGValuesAndTheCentreBoxIntoG()
{
    openPanel();
    auto header = [&] { return list()->horizontalHeaderItem(SpeciesPanel::PlaceColumn)->text(); };
    QCOMPARE(header(), QStringLiteral("Shift (G)"));
    typeFrequency(QStringLiteral("9.5"));
    QCOMPARE(header(), QStringLiteral("g-value"));
    QCOMPARE(column(SpeciesPanel::PlaceColumn), QStringList{"2.0023"});
    typeIntoList(0, SpeciesPanel::PlaceColumn, QStringLiteral("2.005"));
    QCOMPARE(form().document().request().species[0].g, 2.005);
    QCOMPARE(form().document().request().species[0].shift, 0.0);

    // An observed point at 3389.869 G is at g = 2.0023 for 9.5 GHz; the import centres on it.
    QFile scan(fixture_->filePath("scan.txt"));
    QVERIFY(scan.open(QIODevice::WriteOnly));
    scan.write("3370\t-10\n3389.869\t50\n3400\t10\n3410\t0\n");
    scan.close();
    dialogs().openAnswers << fixture_->filePath("scan.txt");
    form().importObserved();
    QTRY_COMPARE(control<QLineEdit>("Center_Field")->text(), QStringLiteral("g 2.00230"));
    typeFrequency(QString());
    form().overlayMoved();
    QCOMPARE(control<QLineEdit>("Center_Field")->text(), QStringLiteral("3389.869"));
}

void SpeciesPanelTest::spectrometerFrequencyIsOfferedOnImport()
{
    const QString dsc = QStringLiteral(VELMORA_BRUKER_DATA "/99090211.dsc");
    // The file's modulation is offered after the frequency (and declined here: no answer is No).
    const auto frequencyQuestions = [this] { return dialogs().questions.filter(QStringLiteral("GHz")); };
    // Declined: nothing changes.
    dialogs().openAnswers << dsc;
    dialogs().yesNoAnswers << false;
    form().importObserved();
    QCOMPARE(frequencyQuestions(), QStringList{QStringLiteral(
                                      "The spectrum was measured at 9.80963 GHz. Use it as the microwave frequency?")});
    QCOMPARE(form().document().request().frequency, std::optional<double>());
    // Accepted: the frequency is set, as one undo step, and the centre box shows g.
    dialogs().openAnswers << dsc;
    dialogs().yesNoAnswers << true;
    const int steps = form().document().historySize();
    form().importObserved();
    QCOMPARE(form().document().request().frequency, std::optional<double>(9.80963));
    QCOMPARE(form().document().historySize(), steps + 1);
    QVERIFY(control<QLineEdit>("Center_Field")->text().startsWith(QStringLiteral("g ")));
    // The same frequency again: nothing to ask.
    dialogs().openAnswers << dsc;
    form().importObserved();
    QCOMPARE(frequencyQuestions().size(), 2);
    QVERIFY(dialogs().messages.isEmpty());
}

void SpeciesPanelTest::naturalIsotopeMixtureSplitsCopper_data()
{
    QTest::addColumn<bool>("fromModelMenu");
    QTest::newRow("row menu") << false;
    QTest::newRow("Model menu, selected row") << true;
}

void SpeciesPanelTest::naturalIsotopeMixtureSplitsCopper()
{
    QFETCH(bool, fromModelMenu);
    setGridTable(makeTable({{"63Cu (I=3/2)", "3", "1", "20", "69.17"}, proton("5")}));
    if (fromModelMenu) {
        // The proton row is the one under the mouse elsewhere; the copper row is selected.
        selectRow(2);
        selectRow(1);
        fixture_->clickMenuItem("modelMenu", "modelMixtureAction");
    } else {
        rowCommand(1);
    }
    QVERIFY2(dialogs().messages.isEmpty(), qPrintable(dialogs().messages.join('\n')));
    const CalcRequest& state = form().document().request();
    QCOMPARE(state.species.size(), std::size_t{2});
    QCOMPARE(state.species[0].weight, 69.17);
    QCOMPARE(state.species[1].weight, 30.83);
    QCOMPARE(state.species[1].table.cell(ColNucleus, 1), std::string("65Cu (I=3/2)"));
    QCOMPARE(state.species[1].table.cell(ColNucleus, 2), std::string("1H (I=1/2)"));
    QCOMPARE(gridCell(1, ColNucleus), QStringLiteral("63Cu (I=3/2)"));
    QVERIFY(control<QLabel>("speciesLabel")->isVisible());
    openPanel();
    QCOMPARE(column(SpeciesPanel::WeightColumn), (QStringList{"69.17", "30.83"}));
    // One undo step brings the one species back.
    form().document().undo();
    QCOMPARE(form().document().request().species.size(), std::size_t{1});
    QCOMPARE(gridCell(1, ColAbundance), QStringLiteral("69.17"));
}

void SpeciesPanelTest::modelMenuMixtureNeedsASelectedRowWithANucleus()
{
    setGridTable(makeTable({{"63Cu (I=3/2)", "3", "1", "20", "69.17"}, {"", "", "", "", ""}}));
    auto* entry = control<QAction>("modelMixtureAction");
    QCOMPARE(entry->text().remove('&'), QStringLiteral("Natural isotope mixture"));
    auto* menu = control<QMenu>("modelMenu");
    const auto enabledWhenShown = [&] {
        MainWindowFixture::clickBar(form(), menu->menuAction());
        [&] { QTRY_VERIFY(menu->isVisible()); }();
        const bool enabled = entry->isEnabled();
        QTest::keyClick(menu, Qt::Key_Escape);
        [&] { QTRY_VERIFY(!menu->isVisible()); }();
        return enabled;
    };
    QCOMPARE(form().table().row_selected, 0);
    QVERIFY(!enabledWhenShown());
    selectRow(2);  // no nucleus
    QVERIFY(!enabledWhenShown());
    selectRow(1);
    QVERIFY(enabledWhenShown());
    QCOMPARE(form().document().request().species.size(), std::size_t{1});
}

void SpeciesPanelTest::naturalIsotopeMixtureIsRefusedBeyondTheLimit()
{
    // 64 copper atoms make 65 isotopologues.
    setGridTable(makeTable({{"63Cu (I=3/2)", "3", "64", "1", "100"}}));
    const int steps = form().document().historySize();
    rowCommand(1);
    QCOMPARE(dialogs().messages.size(), 1);
    QVERIFY2(dialogs().messages[0].contains("at most 64 species"), qPrintable(dialogs().messages[0]));
    QCOMPARE(form().document().request().species.size(), std::size_t{1});
    QCOMPARE(form().document().historySize(), steps);
}

void SpeciesPanelTest::oneSpeciesLeavesTheWindowPixelForPixel()
{
    calculate();
    const QByteArray before = windowPng();
    openPanel();
    click("addSpeciesButton");
    QVERIFY(windowPng() != before);  // the label, and the empty grid
    click("removeSpeciesButton");
    control<SpeciesPanel>("speciesPanel")->close();
    calculate();
    QCOMPARE(windowPng(), before);
    QCOMPARE(form().document().result().spectrum.y_sum, [&] {
        CalcRequest classic;
        classic.species[0].table = makeTable({proton("10")});
        return velmora::calculate(classic).spectrum.y_sum;
    }());
}

void SpeciesPanelTest::projectKeepsTheSpeciesAndOpenIsOneUndoStep()
{
    openPanel();
    click("addSpeciesButton");
    setGridTable(makeTable({nitrogen("15.3")}));
    typeIntoList(1, SpeciesPanel::NameColumn, QStringLiteral("Nitroxide"));
    typeFrequency(QStringLiteral("9.5"));
    typeIntoList(1, SpeciesPanel::PlaceColumn, QStringLiteral("2.006"));
    choose("exactButton");
    const CalcRequest saved = form().document().request();
    QVERIFY(form().hasUnsavedChanges());
    dialogs().saveAnswers << fixture_->filePath("two.velmora");
    form().saveProjectAs();
    QVERIFY(!form().hasUnsavedChanges());

    auto second = fixture_->makeWindow();
    QVERIFY(second->openFile(fixture_->filePath("two.velmora")));
    QVERIFY2(dialogs().messages.isEmpty(), qPrintable(dialogs().messages.join('\n')));
    QVERIFY(sameSpecies(second->document().request(), saved));
    QCOMPARE(second->document().currentSpecies(), std::size_t{1});
    QCOMPARE(findControl<QLabel>(*second, "speciesLabel")->text(), QStringLiteral("Grid: species 2 of 2 (Nitroxide)"));
    QVERIFY(findControl<QLabel>(*second, "speciesLabel")->isVisible());
    QCOMPARE(second->document().request().positions, LinePositions::Exact);
    QVERIFY(!second->hasUnsavedChanges());
    // Choosing the grid's species changes nothing to save.
    second->chooseSpecies(0);
    QCOMPARE(findControl<QLabel>(*second, "speciesLabel")->text(), QStringLiteral("Grid: species 1 of 2"));
    QVERIFY(!second->hasUnsavedChanges());
    second->chooseSpecies(1);
    // Undoing the Open brings back the one empty species, label gone.
    second->document().undo();
    QCOMPARE(second->document().request().species.size(), std::size_t{1});
    QVERIFY(!findControl<QLabel>(*second, "speciesLabel")->isVisible());
    QCOMPARE(second->document().request().frequency, std::optional<double>());
    second->document().redo();
    QVERIFY(sameSpecies(second->document().request(), saved));
}

void SpeciesPanelTest::savedFileRecordsTheSpeciesAndOpensThemAgain()
{
    openPanel();
    click("addSpeciesButton");
    setGridTable(makeTable({nitrogen("15.3")}));
    typeIntoList(1, SpeciesPanel::WeightColumn, QStringLiteral("40"));
    typeIntoList(1, SpeciesPanel::PlaceColumn, QStringLiteral("-3.5"));
    calculate();
    QVERIFY2(dialogs().messages.isEmpty(), qPrintable(dialogs().messages.join('\n')));
    const CalcRequest calculated = form().document().request();
    // A later change in the panel is not what the spectrum was calculated with.
    typeIntoList(1, SpeciesPanel::WeightColumn, QStringLiteral("90"));
    dialogs().saveAnswers << fixture_->filePath("two_calcd.txt");
    form().saveCalculatedSpectrum();
    QFile file(fixture_->filePath("two_calcd.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.contains("14N (I=1)"));

    auto second = fixture_->makeWindow();
    QVERIFY(second->openFile(fixture_->filePath("two_calcd.txt")));
    QVERIFY2(dialogs().messages.isEmpty(), qPrintable(dialogs().messages.join('\n')));
    QVERIFY(sameSpecies(second->document().request(), calculated));
    QVERIFY(findControl<QLabel>(*second, "speciesLabel")->isVisible());
    QCOMPARE(second->document().result().spectrum.y_sum, form().document().result().spectrum.y_sum);
    dialogs().saveAnswers << fixture_->filePath("again_calcd.txt");
    second->saveCalculatedSpectrum();
    QFile again(fixture_->filePath("again_calcd.txt"));
    QVERIFY(again.open(QIODevice::ReadOnly));
    QCOMPARE(again.readAll(), bytes);
}

void SpeciesPanelTest::lineShapePanelEditsTheGridSpeciesWidthVariation()
{
    LineShapePanel* shapes = openLineShapePanel();
    QCOMPARE(shapes->windowTitle(), QStringLiteral("Line shape"));
    openPanel();
    click("addSpeciesButton");
    setGridTable(makeTable({nitrogen("15.3")}));
    QCOMPARE(shapes->windowTitle(), QStringLiteral("Line shape: width variation of species 2 of 2"));
    choose("lorentzianButton");
    typeInto("widthRowBox", QStringLiteral("1"));
    typeInto("widthBBox", QStringLiteral("0.1"));
    const CalcRequest& r = form().document().request();
    QCOMPARE(r.shape, LineShape::Lorentzian);
    QCOMPARE(r.species[1].widthVariation, (WidthVariation{1, 0.1, 0}));
    QCOMPARE(r.species[0].widthVariation, WidthVariation{});

    // The panel follows the grid's species: the first has none of its own.
    clickListRow(0);
    QCOMPARE(shapes->windowTitle(), QStringLiteral("Line shape: width variation of species 1 of 2"));
    QCOMPARE(control<QSpinBox>("widthRowBox")->value(), 0);
    QVERIFY(control<QRadioButton>("lorentzianButton")->isChecked());  // the shape is every species'
    clickListRow(1);
    QCOMPARE(control<QSpinBox>("widthRowBox")->value(), 1);
    click("removeSpeciesButton");
    QCOMPARE(shapes->windowTitle(), QStringLiteral("Line shape"));
}

void SpeciesPanelTest::severalSpeciesTakeTheRangeTheShapeAndExactPositions()
{
    setGridTable(makeTable({proton("5")}));
    openPanel();
    click("addSpeciesButton");
    setGridTable(makeTable({nitrogen("15.3")}));
    typeFrequency(QStringLiteral("9.5"));
    typeIntoList(1, SpeciesPanel::PlaceColumn, QStringLiteral("2.006"));
    choose("exactButton");
    openLineShapePanel();
    choose("voigtButton");
    typeInto("widthRowBox", QStringLiteral("1"));
    typeInto("widthCBox", QStringLiteral("0.05"));
    fixture_->clickMenuItem("modelMenu", "fieldRangeAction");
    QVERIFY(QTest::qWaitForWindowExposed(control<QWidget>("fieldRangePanel")));
    choose("customRangeButton");
    for (const auto& [name, text] : {std::pair{"rangeFromBox", "-40"}, std::pair{"rangeToBox", "30"}}) {
        auto* box = control<QLineEdit>(name);
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, QString::fromLatin1(text));
    }
    QTest::mouseClick(control<QPushButton>("applyRangeButton"), Qt::LeftButton);
    calculate();
    QVERIFY2(dialogs().messages.isEmpty(), qPrintable(dialogs().messages.join('\n')));

    // The document's request is what was calculated: nothing of it was dropped on the way.
    const CalcRequest& r = form().document().request();
    QCOMPARE(r.positions, LinePositions::Exact);
    QCOMPARE(r.shape, LineShape::Voigt);
    QCOMPARE(r.species[1].widthVariation, (WidthVariation{1, 0, 0.05}));
    const CalcResult direct = velmora::calculate(r);
    QVERIFY(direct.finished());
    QCOMPARE(form().document().result().spectrum.y_sum, direct.spectrum.y_sum);
    QCOMPARE(control<QLineEdit>("gauss_min")->text(), QStringLiteral("-40"));
    QCOMPARE(control<QLineEdit>("gauss_max")->text(), QStringLiteral("30"));
    QCOMPARE(form().document().result().components.size(), std::size_t{2});
}

QTEST_MAIN(SpeciesPanelTest)
#include "speciespanel_test.moc"
