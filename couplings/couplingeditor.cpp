/*
 * Turns clicks, key presses and menu choices into changes of the coupling table. A press stores
 * the selected cell and a popup point; the click that follows asks clickAction what that cell
 * needs and opens a menu, an input dialog or the coupling constant dialog. The chosen value goes
 * into the selected row, then the grid is refreshed and changed() is emitted, in that order. The
 * selection can outlive its row, so the row is checked before it is written.
 */
#include "couplings/couplingeditor.h"

#include "couplings/couplingediting.h"
#include "couplings/isotopechoice.h"
#include "couplings/isotopechooser.h"

#include <QEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>

namespace velmora {

// The references are kept, so the table, grid, button and dialogs must outlive this object;
// deleteRow is needed for its signal alone and is not stored.
CouplingEditor::CouplingEditor(CouplingTable& table, CouplingGrid& grid, QPushButton& addNucleus,
                               QPushButton& deleteRow, QWidget& mainWindow, CouplingConstantDialog& dialog,
                               UserDialogs& dialogs, QObject* parent)
    : QObject(parent), table_(table), grid_(grid), addNucleus_(addNucleus), mainWindow_(mainWindow), dialog_(dialog),
      dialogs_(dialogs)
{
    buildMenus();
    // The grid reports cellSelected, then mousePressed, then clicked on release, so both the
    // selection and the popup point are up to date when editSelectedCell runs.
    connect(&grid_, &CouplingGrid::cellSelected, this, &CouplingEditor::selectCell);
    connect(&grid_, &CouplingGrid::mousePressed, this, &CouplingEditor::gridPressed);
    connect(&grid_, &CouplingGrid::clicked, this, &CouplingEditor::editSelectedCell);
    connect(&grid_, &CouplingGrid::editRequested, this, &CouplingEditor::editSelectedCellFromKeyboard);
    connect(&addNucleus_, &QPushButton::clicked, this, &CouplingEditor::addNucleus);
    connect(&deleteRow, &QPushButton::clicked, this, &CouplingEditor::deleteSelectedRow);
    connect(&dialog_, &CouplingConstantDialog::tableChanged, this, [this] {
        grid_.refresh();
        emit changed();
    });
    // clicked carries no position, so the press itself is watched; it arrives before clicked and
    // sets the point where addNucleus opens its menu.
    addNucleus_.installEventFilter(this);
}

void CouplingEditor::buildMenus()
{
    // Parented to the main window so that they live and go with it.
    nucleusMenu_ = new QMenu(&mainWindow_);
    nucleusMenu_->setObjectName("PopupMenu1");
    for (const NucleusEntry& entry : nucleusCatalogue()) {
        QAction* action = nucleusMenu_->addAction(
            QString::fromUtf8(entry.caption.data(), static_cast<qsizetype>(entry.caption.size())));
        action->setObjectName(
            QString::fromUtf8(entry.component.data(), static_cast<qsizetype>(entry.component.size())));
        // The lambda keeps a reference to the catalogue entry, not a copy, so the catalogue must
        // stay in place as long as the menu exists.
        connect(action, &QAction::triggered, this, [this, &entry] { chooseNucleus(entry); });
    }
    nucleusMenu_->addSeparator();
    QAction* otherIsotope = nucleusMenu_->addAction(QString::fromUtf8("Other isotope\u2026"));
    otherIsotope->setObjectName("otherIsotope");
    connect(otherIsotope, &QAction::triggered, this, &CouplingEditor::chooseOtherIsotope);

    countMenu_ = new QMenu(&mainWindow_);
    countMenu_->setObjectName("PopupMenu2");
    for (int k = 0; k <= kMaxCount; ++k) {
        QAction* action = countMenu_->addAction(QString::number(k));
        action->setObjectName(QString::fromStdString(countItemName(k)));
        connect(action, &QAction::triggered, this, [this, k] { chooseCount(k); });
    }
    QAction* otherCount = countMenu_->addAction(QString::fromUtf8("Other\u2026"));
    otherCount->setObjectName("otherCount");
    connect(otherCount, &QAction::triggered, this, &CouplingEditor::chooseOtherCount);
}

// Adds the window's outer position to the client point: a window at (200, 100) pressed at (30, 40)
// gives (230, 140).
void CouplingEditor::surfacePressed(QPoint clientPoint)
{
    x_mouse = mainWindow_.x() + clientPoint.x();
    y_mouse = mainWindow_.y() + clientPoint.y();
}

void CouplingEditor::gridPressed(QPoint gridPoint)
{
    // No correction for the window frame, title bar or menu bar.
    x_mouse = mainWindow_.x() + grid_.x() + gridPoint.x();
    y_mouse = mainWindow_.y() + grid_.y() + gridPoint.y();
}

void CouplingEditor::addNucleusPressed(QPoint buttonPoint)
{
    // Deliberately no window position: the menu opens as if the window stood at the screen's
    // top-left corner, right of the button.
    x_mouse = addNucleus_.x() + addNucleus_.width() + buttonPoint.x();
    y_mouse = addNucleus_.y() + buttonPoint.y();
}

bool CouplingEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &addNucleus_ &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        const auto* press = static_cast<QMouseEvent*>(event);
        addNucleusPressed(press->position().toPoint());
        // The button ignores other buttons, which would pass the press on to the window surface
        // and move the popup point again.
        if (press->button() != Qt::LeftButton)
            return true;
    }
    return QObject::eventFilter(watched, event);
}

void CouplingEditor::selectCell(int col, int row)
{
    table_.col_selected = col;
    table_.row_selected = row;
    emit changed();
}

void CouplingEditor::editSelectedCell()
{
    editSelectedCellAt(QPoint(x_mouse, y_mouse));
}

void CouplingEditor::editSelectedCellFromKeyboard()
{
    // The popup point is the mouse's: it stays as it was.
    editSelectedCellAt(grid_.currentCellCorner());
}

// Mouse and keyboard share this path and differ only in the point passed. The cell is read from
// the table, so the selection must be set before the call.
void CouplingEditor::editSelectedCellAt(QPoint at)
{
    switch (clickAction(table_)) {
    case ClickAction::None:
        return;
    case ClickAction::NucleusMenu:
        nucleusMenu_->popup(at);
        return;
    case ClickAction::CountMenu:
        countMenu_->popup(at);
        return;
    case ClickAction::SpinInput:
        editCellText(ColSpin2, CellInputDialog::Kind::Spin2);
        return;
    case ClickAction::AbundanceInput:
        editCellText(ColAbundance, CellInputDialog::Kind::Abundance);
        return;
    case ClickAction::CouplingConstant: {
        // Moved before the check, so an open dialog moves even when the cell is refused.
        const QRect outer = dialog_.frameGeometry();
        // Offset by a fifth of the outer size: with the point at (100, 100), a 500 by 300 frame
        // lands at (200, 160).
        dialog_.move(at.x() + outer.width() / 5, at.y() + outer.height() / 5);
        // A newly appended row has an empty coupling cell until a nucleus is written into it, so
        // the dialog would have no value to start from.
        if (table_.cellEmpty(ColCoupling, table_.row_selected)) {
            dialogs_.showMessage(&mainWindow_, "Define the Nucleus first!!");
            return;
        }
        dialog_.couplingEdit()->setText(QString::fromStdString(table_.cell(ColCoupling, table_.row_selected)));
        dialog_.show();
        dialog_.raise();
        dialog_.activateWindow();
        return;
    }
    }
}

// appendRow selects column 1 of the new row, so editSelectedCell leads straight to the nucleus
// menu without a click on the grid.
void CouplingEditor::addNucleus()
{
    appendRow(table_);
    grid_.refresh();
    emit changed();
    editSelectedCell();
}

void CouplingEditor::deleteSelectedRow()
{
    // The qualifier picks the free function; the plain name would find this member, which takes no
    // argument.
    if (velmora::deleteSelectedRow(table_) == DeleteResult::NoRowSelected) {
        dialogs_.showMessage(&mainWindow_, "Select the row first!!");
        return;
    }
    grid_.refresh();
    emit changed();
}

void CouplingEditor::tableEdited()
{
    grid_.refresh();
    emit changed();
}

// The swap is worked out from the label and coupling still in the row, which write() then
// replaces; applySwap comes last because it puts the count and the scaled coupling over what was
// just written. A null isotope means no question, and a failed write drops the swap and leaves the
// grid alone.
void CouplingEditor::writeChosenIsotope(const Isotope* isotope, const std::function<bool()>& write)
{
    // Asked before the write, so that No leaves the row as the plain choice writes it.
    const std::optional<IsotopeSwap> swap = isotope ? proposeSwap(table_, *isotope) : std::nullopt;
    const bool scale = swap && dialogs_.askYesNo(&mainWindow_, QString::fromStdString(swap->question));
    if (!write())
        return;
    if (scale)
        applySwap(table_, *swap);
    tableEdited();
}

void CouplingEditor::chooseNucleus(const NucleusEntry& entry)
{
    writeChosenIsotope(isotopeFromLabel(entry.label), [this, &entry] { return writeNucleus(table_, entry); });
}

void CouplingEditor::chooseOtherIsotope()
{
    if (!selectedRowExists(table_))
        return;
    const std::optional<IsotopeChoice> choice = IsotopeChooser::choose(&mainWindow_);
    if (!choice || !choice->isotope)
        return;
    writeChosenIsotope(choice->isotope,
                       [this, &choice] { return writeIsotope(table_, *choice->isotope, choice->enriched); });
}

void CouplingEditor::chooseCount(int count)
{
    if (!writeCount(table_, count))
        return;
    tableEdited();
}

void CouplingEditor::chooseOtherCount()
{
    editCellText(ColCount, CellInputDialog::Kind::OtherCount);
}

void CouplingEditor::editCellText(int col, CellInputDialog::Kind kind)
{
    if (!selectedRowExists(table_))
        return;
    // The dialog starts from the cell's present text. No answer, or a refused write, changes
    // nothing and emits nothing.
    const QString current = QString::fromStdString(table_.cell(col, table_.row_selected));
    const std::optional<QString> text = CellInputDialog::ask(kind, current, dialogs_, &mainWindow_);
    if (!text || !writeSelectedCell(table_, col, text->toStdString()))
        return;
    tableEdited();
}

}  // namespace velmora
