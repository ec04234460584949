// The species of the sample: Model > Species…, the label that names the species the grid holds,
// the grid's row menu with "Natural isotope mixture", and their changes on the undo stack.

#include "app/mainwindow.h"

#include "app/lineshapepanel.h"
#include "app/speciespanel.h"
#include "couplings/couplinggrid.h"
#include "dialogs/userdialogs.h"
#include "document/specieslist.h"
#include "engine/numtext.h"
#include "engine/resonance.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTableWidget>

namespace velmora {

// Creates the species label, the grid's row menu and the Model menu entry once. Both menu commands
// end in naturalIsotopeMixtureOf; they differ in where the row comes from: the click position for
// the row menu, the grid's selected row for the Model menu.
void MainWindow::buildSpeciesControls()
{
    // Over the foot of the plot, between the range boxes; shown only with several species.
    speciesLabel_ = new QLabel(ui_.surface);
    speciesLabel_->setObjectName(QStringLiteral("speciesLabel"));
    speciesLabel_->setAlignment(Qt::AlignCenter);
    speciesLabel_->setGeometry(90, 288, 400, 20);
    speciesLabel_->hide();

    rowMenu_ = new QMenu(this);
    rowMenu_->setObjectName(QStringLiteral("rowMenu"));
    naturalMixtureAction_ = rowMenu_->addAction(QStringLiteral("Natural isotope mixture"));
    naturalMixtureAction_->setObjectName(QStringLiteral("naturalMixtureAction"));
    ui_.couplingGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui_.couplingGrid, &QWidget::customContextMenuRequested, this, &MainWindow::showRowMenu);
    // The row travels in the action's data, which showRowMenu sets just before the menu pops up.
    connect(naturalMixtureAction_, &QAction::triggered, this,
            [this] { naturalIsotopeMixtureOf(naturalMixtureAction_->data().toInt()); });

    // The same command in the Model menu, on the grid's selected row, for the keyboard.
    modelMixtureAction_ = new QAction(QStringLiteral("&Natural isotope mixture"), modelMenu_);
    modelMixtureAction_->setObjectName(QStringLiteral("modelMixtureAction"));
    modelMenu_->addSeparator();
    modelMenu_->addAction(modelMixtureAction_);
    // Enabled state is worked out afresh each time the menu opens, since the selection and the
    // nucleus cells change in between.
    connect(modelMenu_, &QMenu::aboutToShow, this,
            [this] { modelMixtureAction_->setEnabled(mixtureApplies(table_.row_selected)); });
    // The row is tested again at the trigger, because the state set when the menu last opened may
    // no longer fit the selection.
    connect(modelMixtureAction_, &QAction::triggered, this, [this] {
        if (mixtureApplies(table_.row_selected))
            naturalIsotopeMixtureOf(table_.row_selected);
    });
}

// Table row 0 holds the headings, so data rows run from 1 to rowCount() - 1. With a rowCount() of
// 3, rows 1 and 2 qualify, provided their nucleus cell is filled; 0, 3 and negative rows do not.
bool MainWindow::mixtureApplies(int row) const
{
    const CouplingTable& table = document_->gridTable();
    return row >= 1 && row < table.rowCount() && !table.cellEmpty(ColNucleus, row);
}

// Brings the label, the species panel and the line shape title in step with the document. It reads
// the document and changes nothing there.
void MainWindow::showSpecies()
{
    const std::size_t current = document_->currentSpecies();
    const QString text = QString::fromStdString(gridSpeciesText(document_->request(), current));
    if (speciesLabel_->text() != text)
        speciesLabel_->setText(text);
    // gridSpeciesText is what decides on visibility: an empty text hides the label.
    speciesLabel_->setVisible(!text.isEmpty());
    // The panel pointer stays null until openSpeciesPanel has run once.
    if (speciesPanel_)
        speciesPanel_->showState(document_->request(), current);
    if (lineShapePanel_) {
        // The width variation is the grid species' own.
        const std::size_t count = document_->request().species.size();
        // `current` counts from 0 and the title from 1: with current 1 and three species it ends
        // in "species 2 of 3".
        lineShapePanel_->setWindowTitle(
            count < 2 ? QStringLiteral("Line shape")
                      : QStringLiteral("Line shape: width variation of species %1 of %2").arg(current + 1).arg(count));
    }
}

void MainWindow::chooseSpecies(int index)
{
    // A negative index must stop here: cast to std::size_t, -1 would become the largest index
    // there is.
    if (index < 0)
        return;
    // A change of the grid's table not yet handed over stays with its species.
    recordTableChange();
    document_->chooseSpecies(static_cast<std::size_t>(index));
}

// Runs `change` on a copy of the request and of the current index, and hands the result to the
// document only if no refusal came back. A refused change therefore leaves the request as it was,
// even if `change` had already altered part of its copy.
bool MainWindow::changeSpecies(const QString& what,
                               const std::function<std::optional<std::string>(CalcRequest&, std::size_t&)>& change)
{
    // Table edits not yet handed over go first, as their own step.
    recordTableChange();
    // The copy has to be taken after recordTableChange, so that it starts from the document as
    // that call left it.
    CalcRequest changed = document_->request();
    std::size_t current = document_->currentSpecies();
    if (const auto refusal = change(changed, current)) {
        dialogs_.showMessage(this, QString::fromStdString(*refusal));
        // The panel shows the species as they are, not the refused text.
        if (speciesPanel_)
            speciesPanel_->showState(document_->request(), document_->currentSpecies());
        return false;
    }
    // This callback refers to locals and moves `changed` away, so it can be run once only, and
    // before this method returns.
    return document_->editSpecies(what, [&](CalcRequest& r, std::size_t& c) {
        r = std::move(changed);
        c = current;
    });
}

void MainWindow::openSpeciesPanel()
{
    // Creation and connection go together and happen once; connecting again at a later opening
    // would make one click add two species.
    if (!speciesPanel_) {
        speciesPanel_ = new SpeciesPanel(this);
        connectSpeciesPanel();
    }
    speciesPanel_->showState(document_->request(), document_->currentSpecies());
    speciesPanel_->show();
    speciesPanel_->raise();
    speciesPanel_->activateWindow();
}

// Turns the panel's signals into undoable edits. Apart from the choice of a species, they go
// through changeSpecies, which supplies the undo text, the refusal message and the refresh of the
// panel after a refusal.
void MainWindow::connectSpeciesPanel()
{
    using Change = std::optional<std::string>;
    connect(speciesPanel_, &SpeciesPanel::speciesChosen, this, &MainWindow::chooseSpecies);
    connect(speciesPanel_, &SpeciesPanel::addRequested, this, [this] {
        changeSpecies(QStringLiteral("Add species"), [](CalcRequest& r, std::size_t& c) { return addSpecies(r, c); });
    });
    connect(speciesPanel_, &SpeciesPanel::duplicateRequested, this, [this] {
        changeSpecies(QStringLiteral("Duplicate species"),
                      [](CalcRequest& r, std::size_t& c) { return duplicateSpecies(r, c); });
    });
    connect(speciesPanel_, &SpeciesPanel::removeRequested, this, [this] {
        changeSpecies(QStringLiteral("Remove species"),
                      [](CalcRequest& r, std::size_t& c) { return removeSpecies(r, c); });
    });
    connect(speciesPanel_, &SpeciesPanel::cellEdited, this, [this](int index, int column, const QString& text) {
        // The order here must match the panel's columns: an edit in column 2, headed "g-value" or
        // "Shift (G)", goes to Place, and one in column 3 to Sigma. A new column needs an entry
        // here and a higher bound in the check below.
        static constexpr SpeciesField fields[] = {SpeciesField::Name, SpeciesField::Weight, SpeciesField::Place,
                                                  SpeciesField::Sigma};
        if (index < 0 || column < 0 || column > 3)
            return;
        changeSpecies(QStringLiteral("Species"), [&](CalcRequest& r, std::size_t&) -> Change {
            return setSpeciesText(r, static_cast<std::size_t>(index), fields[column], text.toStdString());
        });
    });
    // Capturing `text` by reference works because changeSpecies calls the change before it
    // returns.
    connect(speciesPanel_, &SpeciesPanel::frequencyEdited, this, [this](const QString& text) {
        changeSpecies(QStringLiteral("Microwave frequency"),
                      [&](CalcRequest& r, std::size_t&) -> Change { return setFrequencyText(r, text.toStdString()); });
    });
    connect(speciesPanel_, &SpeciesPanel::positionsChosen, this, [this](LinePositions positions) {
        changeSpecies(QStringLiteral("Line positions"),
                      [&](CalcRequest& r, std::size_t&) -> Change { return setPositions(r, positions); });
    });
}

void MainWindow::showRowMenu(QPoint at)
{
    // The cast is unchecked, so the widget in the form must really be a QTableWidget.
    auto* grid = static_cast<QTableWidget*>(ui_.couplingGrid);
    // For a scroll area Qt gives the menu position in viewport coordinates, which is what indexAt
    // expects and why the viewport does the mapping below. A click beside the cells has no valid
    // index and opens no menu.
    const QModelIndex index = grid->indexAt(at);
    if (!index.isValid())
        return;
    const int row = index.row() + 1;  // the grid shows the data rows, the heading row above them
    naturalMixtureAction_->setData(row);
    naturalMixtureAction_->setEnabled(mixtureApplies(row));
    rowMenu_->popup(grid->viewport()->mapToGlobal(at));
}

void MainWindow::naturalIsotopeMixtureOf(int row)
{
    changeSpecies(QStringLiteral("Natural isotope mixture"),
                  [row](CalcRequest& r, std::size_t& c) { return naturalIsotopeMixture(r, c, row); });
}

// Asks whether a measured frequency should become the model's. The user's yes leads to an ordinary
// undoable change; a no leaves the request alone.
void MainWindow::offerFrequency(double ghz)
{
    const std::string text = formatGeneral(ghz);
    const std::optional<double>& now = document_->request().frequency;
    // The measured value is compared after its trip through text, because that text is what
    // setFrequencyText receives. Comparing `ghz` itself could bring the question up again over
    // digits that the formatting drops.
    if (now && parseReal(text) == now)
        return;
    const QString offered = QString::fromStdString(text);
    const QString question =
        now ? QStringLiteral("The spectrum was measured at %1 GHz; the microwave frequency is %2 GHz. Use %1 GHz?")
                  .arg(offered, QString::fromStdString(frequencyText(document_->request())))
            : QStringLiteral("The spectrum was measured at %1 GHz. Use it as the microwave frequency?").arg(offered);
    if (!dialogs_.askYesNo(this, question))
        return;
    // The same `text` that was shown in the question is stored, so the user gets exactly the
    // number agreed to.
    changeSpecies(QStringLiteral("Microwave frequency"),
                  [&](CalcRequest& r, std::size_t&) { return setFrequencyText(r, text); });
}

QString MainWindow::centreFieldText(double field) const
{
    // With a frequency the box shows the g-value at the point's absolute field.
    const std::optional<double>& ghz = document_->request().frequency;
    // Without a positive frequency and a positive field there is no meaningful g-value, so the box
    // falls back to the plain field number.
    if (ghz && *ghz > 0 && field > 0)
        return QStringLiteral("g ") + QString::fromStdString(formatFixed(gFromField(field, *ghz), 0, 5));
    return QString::fromStdString(formatGeneral(field));
}

}  // namespace velmora
