// View > Analysis View: the window that shows the last Calculate with axes, zoom and residual.

#include "app/mainwindow.h"

#include "app/analysisview.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace velmora {

void MainWindow::buildViewMenu()
{
    viewMenu_ = ui_.mainMenu->addMenu(QStringLiteral("View"));
    viewMenu_->setObjectName(QStringLiteral("viewMenu"));
    analysisViewAction_ = new QAction(QStringLiteral("Analysis View"), viewMenu_);
    analysisViewAction_->setObjectName(QStringLiteral("analysisViewAction"));
    analysisViewAction_->setShortcut(QKeySequence(Qt::Key_F6));
    viewMenu_->addAction(analysisViewAction_);
    connect(analysisViewAction_, &QAction::triggered, this, &MainWindow::openAnalysisView);
}

void MainWindow::openAnalysisView()
{
    if (!analysisView_)
        analysisView_ = new AnalysisView(dialogs_, this);
    refreshAnalysisView();
    analysisView_->show();
    analysisView_->raise();
    analysisView_->activateWindow();
}

void MainWindow::refreshAnalysisView()
{
    if (!analysisView_ || !calculator_.hasSpectrum())
        return;
    AnalysisInput input;
    input.spectrum = calculator_.spectrum();
    if (observedShown())
        input.observed = observed_;
    input.overlay = overlay();
    // Relative fields until the calculation knows its centre field and frequency; then the
    // axis turns absolute with a g scale, and each species' part joins (input.components).
    analysisView_->refresh(std::move(input));
}

}  // namespace velmora
