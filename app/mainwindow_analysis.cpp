// View > Analysis View: the window that shows the last Calculate with axes, zoom and residual.

#include "app/mainwindow.h"

#include "display/analysisview.h"
#include "engine/numtext.h"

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

std::optional<AnalysisInput> MainWindow::analysisInput() const
{
    if (!calculator_.hasSpectrum())
        return std::nullopt;
    AnalysisInput input;
    input.spectrum = calculator_.spectrum();
    if (observedShown())
        input.observed = observed_;
    input.overlay = overlay();
    // With a microwave frequency the axis is absolute, measured from the first species' centre,
    // with a g scale; with several species each one's weighted part can be shown.
    if (const std::optional<long double> centre = calculator_.centreField()) {
        const std::optional<double> frequency = parseReal(std::string(trimmed(species_.frequency)));
        if (frequency && *frequency > 0) {
            input.centreField = static_cast<double>(*centre);
            input.frequencyGHz = *frequency;
        }
    }
    if (calculator_.components().size() > 1) {
        for (const Spectrum& component : calculator_.components())
            input.components.push_back(component.y_sum);
        if (calculatedSpecies_.species.size() == calculator_.components().size())
            for (const Species& species : calculatedSpecies_.species)
                input.componentNames.push_back(species.name);
    }
    return input;
}

void MainWindow::refreshAnalysisView()
{
    if (!analysisView_)
        return;
    if (std::optional<AnalysisInput> input = analysisInput())
        analysisView_->refresh(std::move(*input));
}

}  // namespace velmora
