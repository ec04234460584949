#pragma once
// The editing operations of the coupling table: selecting cells, the popup point, appending and
// deleting rows, and sending the selected cell to the nucleus menu, the count menu or the
// coupling constant dialog. None of them calculates: a changed table counts at the next Calculate.

#include "couplings/couplingconstantdialog.h"
#include "couplings/couplinggrid.h"
#include "engine/couplingtable.h"
#include "couplings/nucleuscatalogue.h"
#include "app/userdialogs.h"

#include <QObject>
#include <QPoint>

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

    QMenu* PopupMenu1() const { return nucleusMenu_; } // the nucleus menu
    QMenu* PopupMenu2() const { return countMenu_; }   // the count menu

    // x_mouse, y_mouse: the screen point where the next menu opens.
    QPoint popupPoint() const { return {x_mouse, y_mouse}; }

    // The main window calls this for a mouse press (or double-click) on its surface outside any
    // control; the point in client coordinates.
    void FormMouseDown(QPoint clientPoint);

public slots:
    void StringGrid1SelectCell(int col, int row);
    void StringGrid1MouseDown(QPoint gridPoint);
    void Add_NucleusMouseDown(QPoint buttonPoint);
    void StringGrid1Click();
    void Add_NucleusClick();
    void Button2Click();

    void N1H1Click();
    void N2H1Click();
    void N14N1Click();
    void N15N1Click();
    void N19F1Click();
    void N55Mn1Click();
    void N195Pt1Click();
    // Every count menu entry (MenuItem1 .. N301) runs this with its number 0..30.
    void CountItemClick(int count);

signals:
    // The table or the selection changed (the grid is already refreshed): the main window
    // mirrors col_selected / row_selected and the indicators' maximum.
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void chooseNucleus(const NucleusEntry& entry);
    void buildMenus();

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

} // namespace velmora
