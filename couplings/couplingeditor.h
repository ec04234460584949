#pragma once
// The editing operations of the coupling table: selecting cells, the popup point, appending and
// deleting rows, and sending the selected cell to the nucleus menu, the count menu or the
// coupling constant dialog. None of them calculates: a changed table counts at the next Calculate.
// Classic names: PopupMenu1 = nucleusMenu (N1H1Click..N195Pt1Click = chooseNucleus), PopupMenu2 =
// countMenu (MenuItem1..N301 = chooseCount), StringGrid1SelectCell = selectCell, StringGrid1MouseDown
// = gridPressed, Add_NucleusMouseDown = addNucleusPressed, StringGrid1Click = editSelectedCell,
// Add_NucleusClick = addNucleus, Button2Click = deleteSelectedRow, FormMouseDown = surfacePressed.
// Beyond those: "Other isotope…" and the count menu's "Other…", and the small input dialogs of
// the spin and abundance cells.

#include "couplings/cellinputdialog.h"
#include "couplings/couplingconstantdialog.h"
#include "couplings/couplinggrid.h"
#include "couplings/nucleuscatalogue.h"
#include "dialogs/userdialogs.h"
#include "engine/couplingtable.h"
#include "engine/isotopes.h"

#include <QObject>
#include <QPoint>

#include <functional>

class QMenu;
class QPushButton;

namespace velmora {

class CouplingEditor : public QObject {
    Q_OBJECT
public:
    // Connects itself to the grid, the two buttons and the dialog. `mainWindow` is the top-level
    // window (its outer position places the menus); the grid and the buttons must be children
    // of its client surface, whose coordinates their positions are taken in.
    CouplingEditor(CouplingTable& table, CouplingGrid& grid, QPushButton& addNucleus, QPushButton& deleteRow,
                   QWidget& mainWindow, CouplingConstantDialog& dialog, UserDialogs& dialogs,
                   QObject* parent = nullptr);

    QMenu* nucleusMenu() const { return nucleusMenu_; }
    QMenu* countMenu() const { return countMenu_; }

    // x_mouse, y_mouse: the screen point where the next menu opens.
    QPoint popupPoint() const { return {x_mouse, y_mouse}; }

    // The main window calls this for a mouse press (or double-click) on its surface outside any
    // control; the point in client coordinates.
    void surfacePressed(QPoint clientPoint);

public slots:
    void selectCell(int col, int row);
    void gridPressed(QPoint gridPoint);
    void addNucleusPressed(QPoint buttonPoint);
    // Opens what edits the selected cell at the popup point: the nucleus menu, the count menu or
    // the dialog.
    void editSelectedCell();
    // The same from the keyboard, at the current cell rather than the last mouse press.
    void editSelectedCellFromKeyboard();
    void addNucleus();
    void deleteSelectedRow();
    // Each nucleus menu entry runs this with its catalogue entry.
    void chooseNucleus(const NucleusEntry& entry);
    // Every count menu entry (MenuItem1 .. N301) runs this with its number 0..30.
    void chooseCount(int count);
    // The nucleus menu's last entry: the isotope chooser for the selected row.
    void chooseOtherIsotope();
    // The count menu's last entry: a count of 31 to 100 typed into a small dialog.
    void chooseOtherCount();

signals:
    // The table or the selection changed (the grid is already refreshed): the main window
    // mirrors col_selected / row_selected and the indicators' maximum.
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    // Writes an isotope choice into the selected row, first offering to carry the row's
    // coupling over when the choice is another isotope of the same element.
    void writeChosenIsotope(const Isotope* isotope, const std::function<bool()>& write);
    // Opens the input dialog of `kind` on column `col` of the selected row; a checked text is
    // written there.
    void editCellText(int col, CellInputDialog::Kind kind);
    // Opens the selected cell's editor with its menu or dialog at `at` (screen coordinates).
    void editSelectedCellAt(QPoint at);
    void tableEdited();

    CouplingTable& table_;
    CouplingGrid& grid_;
    QPushButton& addNucleus_;
    QWidget& mainWindow_;
    CouplingConstantDialog& dialog_;
    UserDialogs& dialogs_;
    QMenu* nucleusMenu_ = nullptr;
    QMenu* countMenu_ = nullptr;
    int x_mouse = 0;
    int y_mouse = 0;
};

}  // namespace velmora
