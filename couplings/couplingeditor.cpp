#include "couplings/couplingeditor.h"

#include "couplings/couplingediting.h"

#include <QEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>

namespace velmora {

CouplingEditor::CouplingEditor(CouplingTable& table, CouplingGrid& grid, QPushButton& addNucleus,
                               QPushButton& deleteRow, QWidget& mainWindow, CouplingConstantDialog& dialog,
                               UserDialogs& dialogs, QObject* parent)
    : QObject(parent), table_(table), grid_(grid), addNucleus_(addNucleus), mainWindow_(mainWindow),
      dialog_(dialog), dialogs_(dialogs) {
    buildMenus();
    connect(&grid_, &CouplingGrid::cellSelected, this, &CouplingEditor::selectCell);
    connect(&grid_, &CouplingGrid::mousePressed, this, &CouplingEditor::gridPressed);
    connect(&grid_, &CouplingGrid::clicked, this, &CouplingEditor::editSelectedCell);
    connect(&addNucleus_, &QPushButton::clicked, this, &CouplingEditor::addNucleus);
    connect(&deleteRow, &QPushButton::clicked, this, &CouplingEditor::deleteSelectedRow);
    connect(&dialog_, &CouplingConstantDialog::tableChanged, this, [this] {
        grid_.refresh();
        emit changed();
    });
    addNucleus_.installEventFilter(this);
}

void CouplingEditor::buildMenus() {
    // Parented to the main window so that they live and go with it.
    nucleusMenu_ = new QMenu(&mainWindow_);
    nucleusMenu_->setObjectName("PopupMenu1");
    for (const NucleusEntry& entry : nucleusCatalogue()) {
        QAction* action = nucleusMenu_->addAction(QString::fromUtf8(entry.caption.data(),
                                                                    static_cast<qsizetype>(entry.caption.size())));
        action->setObjectName(QString::fromUtf8(entry.component.data(),
                                                static_cast<qsizetype>(entry.component.size())));
        connect(action, &QAction::triggered, this, [this, &entry] { chooseNucleus(entry); });
    }

    countMenu_ = new QMenu(&mainWindow_);
    countMenu_->setObjectName("PopupMenu2");
    for (int k = 0; k <= kMaxCount; ++k) {
        QAction* action = countMenu_->addAction(QString::number(k));
        action->setObjectName(QString::fromStdString(countItemName(k)));
        connect(action, &QAction::triggered, this, [this, k] { chooseCount(k); });
    }
}

void CouplingEditor::surfacePressed(QPoint clientPoint) {
    x_mouse = mainWindow_.x() + clientPoint.x();
    y_mouse = mainWindow_.y() + clientPoint.y();
}

void CouplingEditor::gridPressed(QPoint gridPoint) {
    // No correction for the window frame, title bar or menu bar.
    x_mouse = mainWindow_.x() + grid_.x() + gridPoint.x();
    y_mouse = mainWindow_.y() + grid_.y() + gridPoint.y();
}

void CouplingEditor::addNucleusPressed(QPoint buttonPoint) {
    // Deliberately no window position: the menu opens as if the window stood at the screen's
    // top-left corner, right of the button.
    x_mouse = addNucleus_.x() + addNucleus_.width() + buttonPoint.x();
    y_mouse = addNucleus_.y() + buttonPoint.y();
}

bool CouplingEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &addNucleus_ &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        const auto* press = static_cast<QMouseEvent*>(event);
        addNucleusPressed(press->position().toPoint());
        // The button ignores other buttons, which would pass the press on to the window surface
        // and move the popup point again.
        if (press->button() != Qt::LeftButton) return true;
    }
    return QObject::eventFilter(watched, event);
}

void CouplingEditor::selectCell(int col, int row) {
    table_.col_selected = col;
    table_.row_selected = row;
    emit changed();
}

void CouplingEditor::editSelectedCell() {
    const QPoint at(x_mouse, y_mouse);
    switch (clickAction(table_)) {
    case ClickAction::None:
        return;
    case ClickAction::NucleusMenu:
        nucleusMenu_->popup(at);
        return;
    case ClickAction::CountMenu:
        countMenu_->popup(at);
        return;
    case ClickAction::CouplingConstant: {
        // Moved before the check, so an open dialog moves even when the cell is refused.
        const QRect outer = dialog_.frameGeometry();
        dialog_.move(x_mouse + outer.width() / 5, y_mouse + outer.height() / 5);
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

void CouplingEditor::addNucleus() {
    appendRow(table_);
    grid_.refresh();
    emit changed();
    editSelectedCell();
}

void CouplingEditor::deleteSelectedRow() {
    if (velmora::deleteSelectedRow(table_) == DeleteResult::NoRowSelected) {
        dialogs_.showMessage(&mainWindow_, "Select the row first!!");
        return;
    }
    grid_.refresh();
    emit changed();
}

void CouplingEditor::chooseNucleus(const NucleusEntry& entry) {
    if (!writeNucleus(table_, entry)) return;
    grid_.refresh();
    emit changed();
}

void CouplingEditor::chooseCount(int count) {
    if (!writeCount(table_, count)) return;
    grid_.refresh();
    emit changed();
}

} // namespace velmora
