// The species of the sample: Model > Species…, the label that names the species the grid holds,
// the grid's row menu with "Natural isotope mixture", and their changes on the undo stack.

#include "app/mainwindow.h"

#include "app/settingundo.h"
#include "app/speciespanel.h"
#include "couplings/couplinggrid.h"
#include "dialogs/userdialogs.h"
#include "engine/isotopologues.h"
#include "engine/numtext.h"
#include "engine/resonance.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTableWidget>
#include <QUndoStack>

namespace velmora {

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
    connect(naturalMixtureAction_, &QAction::triggered, this,
            [this] { naturalIsotopeMixtureOf(naturalMixtureAction_->data().toInt()); });
}

SpeciesState MainWindow::speciesState() const
{
    SpeciesState state = species_;
    state.species[state.current].table = table_;
    return state;
}

void MainWindow::showSpeciesState(const SpeciesState& state)
{
    species_ = state;
    table_ = species_.species[species_.current].table;
    // A species chosen is no table edit.
    recordedTable_ = table_;
    refreshTable();
    syncSelection();
    const QString text = QString::fromStdString(gridSpeciesText(species_));
    speciesLabel_->setText(text);
    speciesLabel_->setVisible(!text.isEmpty());
    if (speciesPanel_)
        speciesPanel_->showState(species_);
    updateTitle();
}

void MainWindow::chooseSpecies(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= species_.species.size() ||
        static_cast<std::size_t>(index) == species_.current)
        return;
    SpeciesState state = speciesState();
    state.current = static_cast<std::size_t>(index);
    showSpeciesState(state);
}

bool MainWindow::changeSpecies(const QString& what,
                               const std::function<std::optional<std::string>(SpeciesState&)>& change)
{
    const SpeciesState before = speciesState();
    SpeciesState after = before;
    if (const auto refusal = change(after)) {
        dialogs_.showMessage(this, QString::fromStdString(*refusal));
        showSpeciesState(before);
        return false;
    }
    if (sameSpecies(before, after) && before.current == after.current)
        return false;
    // Table edits not yet recorded go first, as their own step.
    recordTableChange();
    showSpeciesState(after);
    undoStack_->push(new SettingChangeCommand<SpeciesState>(
        what, before, after, [this](const SpeciesState& state) { showSpeciesState(state); }));
    return true;
}

void MainWindow::openSpeciesPanel()
{
    if (!speciesPanel_) {
        speciesPanel_ = new SpeciesPanel(this);
        connect(speciesPanel_, &SpeciesPanel::speciesChosen, this, &MainWindow::chooseSpecies);
        connect(speciesPanel_, &SpeciesPanel::addRequested, this, [this] {
            changeSpecies(QStringLiteral("Add species"), [](SpeciesState& s) { return addSpecies(s); });
        });
        connect(speciesPanel_, &SpeciesPanel::duplicateRequested, this, [this] {
            changeSpecies(QStringLiteral("Duplicate species"), [](SpeciesState& s) { return duplicateSpecies(s); });
        });
        connect(speciesPanel_, &SpeciesPanel::removeRequested, this, [this] {
            changeSpecies(QStringLiteral("Remove species"), [](SpeciesState& s) { return removeSpecies(s); });
        });
        connect(speciesPanel_, &SpeciesPanel::cellEdited, this, [this](int index, int column, const QString& text) {
            changeSpecies(QStringLiteral("Species"), [&](SpeciesState& s) -> std::optional<std::string> {
                if (index < 0 || static_cast<std::size_t>(index) >= s.species.size())
                    return std::nullopt;
                Species& edited = s.species[static_cast<std::size_t>(index)];
                std::string value = text.toStdString();
                if (column != SpeciesPanel::NameColumn)
                    if (auto error = speciesTextError(value, column == SpeciesPanel::SigmaColumn))
                        return error;
                switch (column) {
                case SpeciesPanel::NameColumn:
                    edited.name = value;
                    break;
                case SpeciesPanel::WeightColumn:
                    edited.weight = value;
                    break;
                case SpeciesPanel::PlaceColumn:
                    (frequencySet(s) ? edited.g : edited.shift) = value;
                    break;
                default:
                    edited.sigma = value;
                    break;
                }
                return std::nullopt;
            });
        });
        connect(speciesPanel_, &SpeciesPanel::frequencyEdited, this, [this](const QString& text) {
            changeSpecies(QStringLiteral("Microwave frequency"), [&](SpeciesState& s) -> std::optional<std::string> {
                if (auto error = speciesTextError(text.toStdString(), true))
                    return error;
                s.frequency = std::string(trimmed(text.toStdString()));
                if (s.frequency.empty())
                    s.positions = LinePositions::FirstOrder;  // exact positions go with the frequency
                return std::nullopt;
            });
        });
        connect(speciesPanel_, &SpeciesPanel::positionsChosen, this, [this](LinePositions positions) {
            changeSpecies(QStringLiteral("Line positions"), [&](SpeciesState& s) -> std::optional<std::string> {
                if (auto error = positionsError(positions, s.frequency))
                    return error;
                s.positions = positions;
                return std::nullopt;
            });
        });
    }
    speciesPanel_->showState(speciesState());
    speciesPanel_->show();
    speciesPanel_->raise();
    speciesPanel_->activateWindow();
}

void MainWindow::showRowMenu(QPoint at)
{
    auto* grid = static_cast<QTableWidget*>(ui_.couplingGrid);
    const QModelIndex index = grid->indexAt(at);
    if (!index.isValid())
        return;
    const int row = index.row() + 1;  // the grid shows the data rows, the heading row above them
    naturalMixtureAction_->setData(row);
    naturalMixtureAction_->setEnabled(row < table_.rowCount() && !table_.cellEmpty(ColNucleus, row));
    rowMenu_->popup(grid->viewport()->mapToGlobal(at));
}

void MainWindow::naturalIsotopeMixtureOf(int row)
{
    changeSpecies(QStringLiteral("Natural isotope mixture"), [row](SpeciesState& s) -> std::optional<std::string> {
        MixtureResult mixture = naturalIsotopeMixture(s.species, s.current, row);
        if (mixture.error)
            return mixture.error;
        s.species = std::move(mixture.species);
        return std::nullopt;
    });
}

void MainWindow::offerFrequency(double ghz)
{
    const std::string text = formatGeneral(ghz);
    if (trimmed(species_.frequency) == text)
        return;
    const QString offered = QString::fromStdString(text);
    const QString question =
        frequencySet(species_)
            ? QStringLiteral("The spectrum was measured at %1 GHz; the microwave frequency is %2 GHz. Use %1 GHz?")
                  .arg(offered, QString::fromStdString(species_.frequency))
            : QStringLiteral("The spectrum was measured at %1 GHz. Use it as the microwave frequency?").arg(offered);
    if (!dialogs_.askYesNo(this, question))
        return;
    changeSpecies(QStringLiteral("Microwave frequency"), [&](SpeciesState& s) -> std::optional<std::string> {
        s.frequency = text;
        return std::nullopt;
    });
}

const CouplingTable& MainWindow::savedTable() const
{
    return calculatedSpecies_.species.empty() ? table_ : calculatedSpecies_.species.front().table;
}

QString MainWindow::centreFieldText(double field) const
{
    // With a frequency the box shows the g-value at the point's absolute field.
    const std::optional<double> ghz = frequencySet(species_) ? parseReal(species_.frequency) : std::nullopt;
    if (ghz && *ghz > 0 && field > 0)
        return QStringLiteral("g ") + QString::fromStdString(formatFixed(gFromField(field, *ghz), 0, 5));
    return QString::fromStdString(formatGeneral(field));
}

}  // namespace velmora
