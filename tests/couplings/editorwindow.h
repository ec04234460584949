#pragma once
// A stand-in for the main window: the coupling grid and the two table buttons at their places,
// the coupling constant dialog and the editor wired as the real window wires them, and the
// message boxes recorded.

#include "couplings/couplingconstantdialog.h"
#include "couplings/couplingeditor.h"
#include "couplings/couplinggrid.h"
#include "tests/support/findcontrol.h"
#include "tests/support/recordingdialogs.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace velmora::testing {

class EditorWindow : public QWidget {
public:
    static constexpr QPoint kWindowPos{40, 30};

    CouplingTable table;
    RecordingDialogs dialogs;
    CouplingGrid* grid;
    QPushButton* addNucleus;
    QPushButton* deleteRow;
    CouplingConstantDialog* dialog;
    CouplingEditor* editor;
    int changes = 0;

    EditorWindow()
        : grid(new CouplingGrid(table, this)), addNucleus(new QPushButton("Add_Nucleus", this)),
          deleteRow(new QPushButton("<--- Delete_Row", this)), dialog(new CouplingConstantDialog(table, dialogs, this)),
          editor(new CouplingEditor(table, *grid, *addNucleus, *deleteRow, *this, *dialog, dialogs, this))
    {
        grid->setGeometry(3, 347, 782, 145);
        addNucleus->setGeometry(57, 313, 120, 30);
        deleteRow->setGeometry(446, 315, 120, 30);
        resize(790, 500);
        move(kWindowPos);
        QObject::connect(editor, &CouplingEditor::changed, editor, [this] { ++changes; });
        show();
    }
    ~EditorWindow() override
    {
        editor->nucleusMenu()->hide();
        editor->countMenu()->hide();
    }

    // Fills data rows 1.. with the given coupling constants as protons (count 1).
    void fillProtons(const std::vector<std::string>& couplings)
    {
        table.setRowCount(static_cast<int>(couplings.size()) + 1);
        table.writeHeadings();
        for (std::size_t i = 0; i < couplings.size(); ++i) {
            const int r = static_cast<int>(i) + 1;
            table.setCell(ColRow, r, QString::number(r).toStdString());
            table.setCell(ColNucleus, r, "1H (I=1/2)");
            table.setCell(ColSpin2, r, "1");
            table.setCell(ColCount, r, "1");
            table.setCell(ColCoupling, r, couplings[i]);
            table.setCell(ColAbundance, r, "100");
        }
        grid->refresh();
    }

    QStringList column(int col) const
    {
        QStringList out;
        for (int r = 1; r < table.rowCount(); ++r)
            out << QString::fromStdString(table.cell(col, r));
        return out;
    }

    // Centre of a data cell in the grid's viewport.
    QPoint cellPoint(int col, int row) const
    {
        return grid->visualRect(grid->model()->index(CouplingGrid::viewRow(row), col)).center();
    }
    void clickCell(int col, int row) { QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellPoint(col, row)); }

    // Chooses a menu entry the way the user does: a click on it in the open menu.
    static void choose(QMenu* menu, const QString& component)
    {
        QVERIFY(menu->isVisible());
        QAction* action = menu->findChild<QAction*>(component);
        QVERIFY(action);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        QVERIFY(!menu->isVisible());
    }

    // The one menu or dialog the last operation opened, for checks that nothing else opened.
    QStringList openPopups() const
    {
        QStringList open;
        if (editor->nucleusMenu()->isVisible())
            open << "nucleus menu";
        if (editor->countMenu()->isVisible())
            open << "count menu";
        if (dialog->isVisible())
            open << "dialog";
        return open;
    }

protected:
    // As the main window does: only presses on the surface itself, not those a control passed on.
    void mousePressEvent(QMouseEvent* event) override { surfacePress(event->position().toPoint()); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { surfacePress(event->position().toPoint()); }

private:
    void surfacePress(QPoint at)
    {
        if (!childAt(at))
            editor->surfacePressed(at);
    }
};

}  // namespace velmora::testing
