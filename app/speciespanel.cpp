/*
 * Builds the species window and reports what the user does there as signals; it changes no model
 * data itself. The way back is showState, which fills the controls from a request and the index of
 * the current species. Filling them sets off the same Qt signals as a user's edit, so showing_ is
 * held true meanwhile and the handlers of the list, the frequency box and the position buttons
 * stay silent. Without that flag each refresh would come back as new edits.
 */
#include "app/speciespanel.h"

#include "document/specieslist.h"

#include "display/uifont.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace velmora {

namespace {

QPushButton* button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

}  // namespace

// Qt::Window makes this a window of its own although it has a parent, which still owns and deletes
// it.
SpeciesPanel::SpeciesPanel(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("speciesPanel"));
    setWindowTitle(QStringLiteral("Species"));
    setFont(velmoraFont(13));

    list_ = new QTableWidget(0, 4, this);
    list_->setObjectName(QStringLiteral("speciesList"));
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    list_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    list_->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    list_->setMinimumWidth(460);

    addButton_ = button(this, "addSpeciesButton", QStringLiteral("&Add"));
    duplicateButton_ = button(this, "duplicateSpeciesButton", QStringLiteral("&Duplicate"));
    removeButton_ = button(this, "removeSpeciesButton", QStringLiteral("&Remove"));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {addButton_, duplicateButton_, removeButton_})
        buttons->addWidget(b);
    buttons->addStretch();

    frequencyBox_ = new QLineEdit(this);
    frequencyBox_->setObjectName(QStringLiteral("frequencyBox"));
    frequencyBox_->setPlaceholderText(QStringLiteral("off"));
    auto* frequencyLabel = new QLabel(QStringLiteral("Microwave &frequency (GHz)"), this);
    frequencyLabel->setBuddy(frequencyBox_);
    auto* frequencyRow = new QHBoxLayout;
    frequencyRow->addWidget(frequencyLabel);
    frequencyRow->addWidget(frequencyBox_);

    firstOrderButton_ = new QRadioButton(QStringLiteral("first &order"), this);
    firstOrderButton_->setObjectName(QStringLiteral("firstOrderButton"));
    exactButton_ = new QRadioButton(QStringLiteral("&exact"), this);
    exactButton_->setObjectName(QStringLiteral("exactButton"));
    // The group makes the two choices exclude each other and gives one signal for both.
    auto* positions = new QButtonGroup(this);
    positions->addButton(firstOrderButton_);
    positions->addButton(exactButton_);
    // Set before buttonToggled is connected below, so the initial choice is not reported.
    firstOrderButton_->setChecked(true);
    auto* positionsRow = new QHBoxLayout;
    positionsRow->addWidget(new QLabel(QStringLiteral("Line positions:"), this));
    positionsRow->addWidget(firstOrderButton_);
    positionsRow->addWidget(exactButton_);
    positionsRow->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addLayout(buttons);
    layout->addLayout(frequencyRow);
    layout->addLayout(positionsRow);
    layout->addWidget(new QLabel(QStringLiteral("The grid of the main window edits the selected species.\n"
                                                "Changes take effect at the next Calculate."),
                                 this));

    // Moving to another column of the same row chooses nothing new, and a row of -1 means that no
    // cell is current.
    connect(list_, &QTableWidget::currentCellChanged, this, [this](int row, int, int previousRow, int) {
        if (!showing_ && row >= 0 && row != previousRow)
            emit speciesChosen(row);
    });
    connect(list_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (!showing_)
            emit cellEdited(item->row(), item->column(), item->text());
    });
    connect(addButton_, &QPushButton::clicked, this, &SpeciesPanel::addRequested);
    connect(duplicateButton_, &QPushButton::clicked, this, &SpeciesPanel::duplicateRequested);
    connect(removeButton_, &QPushButton::clicked, this, &SpeciesPanel::removeRequested);
    // Qt sends editingFinished when the box loses the focus as well as on Enter, so the modified
    // flag tells a real edit from a mere visit.
    connect(frequencyBox_, &QLineEdit::editingFinished, this, [this] {
        if (!showing_ && frequencyBox_->isModified()) {
            // Cleared before the signal goes out: a handler may open a message that takes the
            // focus, which could otherwise report the same text twice. It also lets showState put
            // the valid frequency back after a refusal.
            frequencyBox_->setModified(false);
            emit frequencyEdited(frequencyBox_->text());
        }
    });
    // A switch toggles both buttons, one off and one on; only the one going on is reported, which
    // gives one signal per choice.
    connect(positions, &QButtonGroup::buttonToggled, this, [this](QAbstractButton* b, bool on) {
        if (!showing_ && on)
            emit positionsChosen(b == exactButton_ ? LinePositions::Exact : LinePositions::FirstOrder);
    });
}

SpeciesPanel::~SpeciesPanel()
{
    // The base class deletes the child widgets after this class's own members are gone. A child
    // that still signals then, such as a line edit losing the focus, would reach handlers that
    // read showing_, so the connections are cut first.
    blockSignals(true);
    for (QObject* child : findChildren<QObject*>())
        child->disconnect(this);
}

void SpeciesPanel::showState(const CalcRequest& request, std::size_t current)
{
    showing_ = true;
    const bool withFrequency = request.frequency.has_value();
    // The third column holds a g-value when a frequency is set and a shift otherwise, so the
    // heading must follow the request. The column order is the one MainWindow::connectSpeciesPanel
    // maps to fields.
    list_->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Weight"),
                                      withFrequency ? QStringLiteral("g-value") : QStringLiteral("Shift (G)"),
                                      QStringLiteral("Own sigma (G)")});
    list_->setRowCount(static_cast<int>(request.species.size()));
    for (int r = 0; r < list_->rowCount(); ++r) {
        const std::array<std::string, 4> texts = speciesTexts(request, static_cast<std::size_t>(r));
        for (int c = 0; c < 4; ++c) {
            const QString text = QString::fromStdString(texts[static_cast<std::size_t>(c)]);
            // Rows just added by setRowCount have no items yet and get new ones; existing items
            // are kept and only their text changes.
            if (QTableWidgetItem* item = list_->item(r, c))
                item->setText(text);
            else
                list_->setItem(r, c, new QTableWidgetItem(text));
        }
    }
    // Keeps the user's column while the row follows `current`. Before any cell is current the
    // column is -1, which becomes 0.
    list_->setCurrentCell(static_cast<int>(current), std::max(list_->currentColumn(), 0));
    // The buttons follow the limits in the species functions: no removal of the last species, no
    // adding or duplicating at kMaxSpecies.
    removeButton_->setEnabled(request.species.size() > 1);
    const bool atLimit = request.species.size() >= kMaxSpecies;
    addButton_->setEnabled(!atLimit);
    duplicateButton_->setEnabled(!atLimit);
    // Text the user is still typing is left alone: the box is skipped only while it has the focus
    // and holds an unreported edit.
    if (!frequencyBox_->hasFocus() || !frequencyBox_->isModified())
        frequencyBox_->setText(QString::fromStdString(frequencyText(request)));
    (request.positions == LinePositions::Exact ? exactButton_ : firstOrderButton_)->setChecked(true);
    showing_ = false;
}

}  // namespace velmora
