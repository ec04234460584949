#include "couplings/couplinggrid.h"

#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

namespace velmora {

CouplingGrid::CouplingGrid(const CouplingTable& table, QWidget* parent) : QTableWidget(parent), table_(table)
{
    setObjectName("StringGrid1");
    setColumnCount(kColumns);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setTabKeyNavigation(false);
    setAutoScroll(false);
    setDragEnabled(false);
    setWordWrap(false);

    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kDefaultRowHeight);

    QHeaderView* heading = horizontalHeader();
    heading->setMinimumSectionSize(1);
    heading->setSectionResizeMode(QHeaderView::Fixed);
    heading->setSectionsClickable(false);
    heading->setSectionsMovable(false);
    heading->setHighlightSections(false);
    heading->setStretchLastSection(false);
    heading->setFixedHeight(kDefaultRowHeight);
    for (int c = 0; c < kColumns; ++c)
        heading->resizeSection(c, kColumnWidths[c]);
    // The heading row is part of the grid: a press there still records the popup point.
    heading->viewport()->installEventFilter(this);

    refresh();
}

void CouplingGrid::refresh()
{
    setRowCount(table_.rowCount() - 1);
    for (int c = 0; c < kColumns; ++c) {
        const QString heading = QString::fromStdString(table_.cell(c, 0));
        if (QTableWidgetItem* existing = horizontalHeaderItem(c)) {
            existing->setText(heading);
        } else {
            // An explicit item, so that a blank heading shows blank rather than a section number.
            setHorizontalHeaderItem(c, new QTableWidgetItem(heading));
        }
    }
    for (int r = 1; r < table_.rowCount(); ++r) {
        for (int c = 0; c < kColumns; ++c) {
            const QString text = QString::fromStdString(table_.cell(c, r));
            if (QTableWidgetItem* existing = item(viewRow(r), c)) {
                if (existing->text() != text)
                    existing->setText(text);
            } else {
                auto* cell = new QTableWidgetItem(text);
                cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
                setItem(viewRow(r), c, cell);
            }
        }
    }
}

void CouplingGrid::mousePressEvent(QMouseEvent* event)
{
    const QPoint viewportPoint = event->position().toPoint();
    const QPoint gridPoint = viewport()->mapTo(this, viewportPoint);
    const QModelIndex index = indexAt(viewportPoint);
    pressedOnCell_ = event->button() == Qt::LeftButton && index.isValid();
    if (!pressedOnCell_) {
        // Other buttons and presses beside the cells select nothing.
        emit mousePressed(gridPoint);
        return;
    }
    // The indicators must name the cell before the press and the click are reported.
    emit cellSelected(index.column(), tableRow(index.row()));
    emit mousePressed(gridPoint);
    QTableWidget::mousePressEvent(event);
}

void CouplingGrid::mouseReleaseEvent(QMouseEvent* event)
{
    QTableWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && pressedOnCell_) {
        pressedOnCell_ = false;
        emit clicked();
    }
}

void CouplingGrid::mouseMoveEvent(QMouseEvent* event)
{
    // No drag selection: only a press chooses a cell.
    if (event->buttons() != Qt::NoButton)
        return;
    QTableWidget::mouseMoveEvent(event);
}

void CouplingGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A quick second press is still a press: it selects and clicks again.
    mousePressEvent(event);
}

void CouplingGrid::keyPressEvent(QKeyEvent* event)
{
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const int key = event->key();
    if (plain && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_F2)) {
        if (currentIndex().isValid())
            emit editRequested();
        return;
    }
    const QModelIndex before = currentIndex();
    QTableWidget::keyPressEvent(event);
    const QModelIndex after = currentIndex();
    if (after.isValid() && after != before)
        emit cellSelected(after.column(), tableRow(after.row()));
}

void CouplingGrid::focusInEvent(QFocusEvent* event)
{
    // Reached by Tab, the keyboard goes on from the selected cell (Add_Nucleus, say, selected
    // the new row); a click sets the current cell itself.
    const bool byKey = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    const int row = table_.row_selected, col = table_.col_selected;
    if (byKey && row >= 1 && row < table_.rowCount() && col >= 0 && col < columnCount() &&
        currentIndex() != model()->index(viewRow(row), col))
        setCurrentCell(viewRow(row), col);
    QTableWidget::focusInEvent(event);
}

QPoint CouplingGrid::currentCellCorner() const
{
    const QModelIndex index = currentIndex();
    if (!index.isValid())
        return mapToGlobal(QPoint(0, 0));
    return viewport()->mapToGlobal(visualRect(index).bottomLeft());
}

void CouplingGrid::keyboardSearch(const QString&)
{
    // Typing is not a way to move the selection here.
}

bool CouplingGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == horizontalHeader()->viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        const auto* press = static_cast<QMouseEvent*>(event);
        emit mousePressed(horizontalHeader()->viewport()->mapTo(this, press->position().toPoint()));
    }
    return QTableWidget::eventFilter(watched, event);
}

}  // namespace velmora
