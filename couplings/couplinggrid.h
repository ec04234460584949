#pragma once
// StringGrid1: the view of the coupling table. Row 0 of the table is the grid's fixed heading
// row (the horizontal header); table row r (r >= 1) is view row r - 1. The user never types into
// it: a press on a data cell reports cellSelected, then mousePressed, then clicked on release;
// a keyboard move reports cellSelected only, so that the arrow keys pass over cells without
// opening their editors, and Enter, Return or F2 then reports editRequested. The heading row
// selects nothing.

#include "engine/couplingtable.h"

#include <QPoint>
#include <QTableWidget>

namespace velmora {

class CouplingGrid : public QTableWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultRowHeight = 16;
    static constexpr int kColumnWidths[kColumns] = {53, 114, 124, 162, 170, 130};

    explicit CouplingGrid(const CouplingTable& table, QWidget* parent = nullptr);

    // Re-reads every cell and the row count from the table.
    void refresh();

    // Table row of a view row and back (the heading row is not a view row).
    static int tableRow(int viewRow) { return viewRow + 1; }
    static int viewRow(int tableRow) { return tableRow - 1; }

    // The current cell's bottom-left corner on the screen; the grid's own when there is none.
    QPoint currentCellCorner() const;

signals:
    // A data cell became the selected cell: column 0..5, table row 1 or more.
    void cellSelected(int col, int row);
    // Any mouse button pressed anywhere on the grid; the point in grid coordinates.
    void mousePressed(QPoint point);
    // The selected cell was clicked (left button released after a press on a data cell).
    void clicked();
    // Enter, Return or F2 on the current cell: its editor is asked for from the keyboard.
    void editRequested();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyboardSearch(const QString& search) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const CouplingTable& table_;
    bool pressedOnCell_ = false;
};

}  // namespace velmora
