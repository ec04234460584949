// The Model menu: the line-shape panel, and the line shape that Calculate reads from it.

#include "app/mainwindow.h"

#include "app/lineshapepanel.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

namespace velmora {

void MainWindow::buildModelMenu()
{
    modelMenu_ = ui_.mainMenu->addMenu(QStringLiteral("Model"));
    modelMenu_->setObjectName(QStringLiteral("modelMenu"));
    lineShapeAction_ = new QAction(QStringLiteral("Line shape\u2026"), modelMenu_);
    lineShapeAction_->setObjectName(QStringLiteral("lineShapeAction"));
    modelMenu_->addAction(lineShapeAction_);
    connect(lineShapeAction_, &QAction::triggered, this, &MainWindow::openLineShapePanel);
    buildFieldRangeEntry();
}

void MainWindow::openLineShapePanel()
{
    if (!lineShapePanel_) {
        lineShapePanel_ = new LineShapePanel([this] { return ui_.sigma_disp->text().toStdString(); }, this);
        connect(ui_.sigma_disp, &QLineEdit::textChanged, lineShapePanel_, &LineShapePanel::refreshReadout);
    }
    lineShapePanel_->refreshReadout();
    lineShapePanel_->show();
    lineShapePanel_->raise();
    lineShapePanel_->activateWindow();
}

LineShapeSettings MainWindow::lineShapeSettings() const
{
    return lineShapePanel_ ? lineShapePanel_->settings() : LineShapeSettings{};
}

}  // namespace velmora
