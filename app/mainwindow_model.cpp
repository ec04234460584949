// The Model menu (all of its entries), the line-shape panel, the line shape that Calculate reads
// from it, and its changes on the undo stack.

#include "app/mainwindow.h"

#include "app/lineshapepanel.h"
#include "app/settingundo.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QUndoStack>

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
    fieldRangeAction_ = add("fieldRangeAction", QStringLiteral("&Field range\u2026"), &MainWindow::openFieldRangePanel);
    speciesAction_ = add("speciesAction", QStringLiteral("&Species\u2026"), &MainWindow::openSpeciesPanel);
}

LineShapePanel* MainWindow::lineShapePanel()
{
    if (!lineShapePanel_) {
        lineShapePanel_ = new LineShapePanel([this] { return ui_.sigma_disp->text().toStdString(); }, this);
        connect(ui_.sigma_disp, &QLineEdit::textChanged, lineShapePanel_, &LineShapePanel::refreshReadout);
        connect(lineShapePanel_, &LineShapePanel::changed, this, &MainWindow::recordLineShapeChange);
        connect(lineShapePanel_, &LineShapePanel::changed, this, &MainWindow::updateTitle);
        // Undo and redo reach the panel's changes from the panel too.
        lineShapePanel_->addActions({ui_.undoAction, ui_.redoAction});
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

LineShapeSettings MainWindow::lineShapeSettings() const
{
    return lineShapePanel_ ? lineShapePanel_->settings() : LineShapeSettings{};
}

LineShapeSettings MainWindow::shownLineShape() const
{
    return lineShapePanel_ ? lineShapePanel_->shownSettings() : ProjectModel{}.lineShape;
}

void MainWindow::showLineShape(const LineShapeSettings& shown)
{
    if (lineShapePanel_ || !(shown == ProjectModel{}.lineShape))
        lineShapePanel()->setShownSettings(shown);
    updateTitle();
}

void MainWindow::recordLineShapeChange()
{
    const LineShapeSettings now = shownLineShape();
    if (now == recordedLineShape_)
        return;
    undoStack_->push(new SettingChangeCommand<LineShapeSettings>(QStringLiteral("Line shape"), recordedLineShape_, now,
                                                                 [this](const LineShapeSettings& shown) {
                                                                     showLineShape(shown);
                                                                     recordedLineShape_ = shownLineShape();
                                                                 }));
    recordedLineShape_ = now;
}

void MainWindow::recordOpenedState(const SpeciesState& before)
{
    // The species state holds every table: one step for them, one for the line shape, both
    // undone at once.
    const SpeciesState after = speciesState();
    const bool speciesChanged = !sameSpecies(before, after);
    const bool shapeChanged = !(shownLineShape() == recordedLineShape_);
    if (speciesChanged && shapeChanged)
        undoStack_->beginMacro(QStringLiteral("Open"));
    if (speciesChanged) {
        recordedTable_ = table_;
        undoStack_->push(new SettingChangeCommand<SpeciesState>(
            QStringLiteral("Open"), before, after, [this](const SpeciesState& state) { showSpeciesState(state); }));
    }
    if (shapeChanged)
        recordLineShapeChange();
    if (speciesChanged && shapeChanged)
        undoStack_->endMacro();
}

}  // namespace velmora
