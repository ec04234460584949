// The Model menu (all of its entries but Detection's) and the line-shape panel, whose changes go to the
// document as undo steps.

#include "app/mainwindow.h"

#include "app/lineshapepanel.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace velmora {

void MainWindow::buildModelMenu()
{
    // M is free among File, Edit and View's captions.
    modelMenu_ = ui_.mainMenu->addMenu(QStringLiteral("&Model"));
    modelMenu_->setObjectName(QStringLiteral("modelMenu"));
    auto add = [this](const char* name, const QString& text, void (MainWindow::*open)()) {
        auto* action = new QAction(text, modelMenu_);
        action->setObjectName(QString::fromLatin1(name));
        modelMenu_->addAction(action);
        connect(action, &QAction::triggered, this, open);
        return action;
    };
    lineShapeAction_ = add("lineShapeAction", QStringLiteral("&Line shape\u2026"), &MainWindow::openLineShapePanel);
    buildDetectionMenu();
    fieldRangeAction_ = add("fieldRangeAction", QStringLiteral("&Field range\u2026"), &MainWindow::openFieldRangePanel);
    speciesAction_ = add("speciesAction", QStringLiteral("&Species\u2026"), &MainWindow::openSpeciesPanel);
}

LineShapePanel* MainWindow::lineShapePanel()
{
    if (!lineShapePanel_) {
        lineShapePanel_ = new LineShapePanel([this] { return document_->request().sigmaText; }, this);
        connect(lineShapePanel_, &LineShapePanel::changed, this, &MainWindow::lineShapeEdited);
        // Undo and redo reach the panel's changes from the panel too.
        lineShapePanel_->addActions({ui_.undoAction, ui_.redoAction});
        panelShape_ = shownLineShape();
        lineShapePanel_->setShownSettings(panelShape_);
        showSpecies();
    }
    return lineShapePanel_;
}

void MainWindow::openLineShapePanel()
{
    LineShapePanel* panel = lineShapePanel();
    panel->refreshReadout();
    panel->show();
    panel->raise();
    panel->activateWindow();
}

LineShapeSettings MainWindow::shownLineShape() const
{
    const CalcRequest& r = document_->request();
    return {r.shape, r.gamma, r.species.at(document_->currentSpecies()).widthVariation};
}

LineShapeSettings MainWindow::lineShapeSettings() const
{
    const CalcRequest& r = document_->request();
    return r.shape == LineShape::Gaussian ? LineShapeSettings{} : r.lineShapeOf(document_->currentSpecies());
}

void MainWindow::lineShapeEdited()
{
    // The shape and gamma are every species'; the width variation is the grid species' own.
    const LineShapeSettings shown = lineShapePanel_->shownSettings();
    panelShape_ = shown;
    document_->edit(QStringLiteral("Line shape"), [&](CalcRequest& r) {
        r.shape = shown.shape;
        r.gamma = shown.gamma;
        r.species.at(document_->currentSpecies()).widthVariation = shown.widthVariation;
    });
}

}  // namespace velmora
