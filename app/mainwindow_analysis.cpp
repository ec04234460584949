// View > Analysis View: the window that shows the last Calculate with axes, zoom and residual.

#include "app/mainwindow.h"

#include "display/analysisview.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace velmora {

// Gives the user a separate analysis window and keeps it fed from the document. The menu entry
// leads to openAnalysisView, which makes the view on first use and then refreshes and raises it;
// analysisInput gathers the data that refreshAnalysisView passes on. The field unit travels both
// ways between view and document. The menu bar must exist before buildViewMenu runs.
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
    if (!analysisView_) {
        analysisView_ = new AnalysisView(dialogs_, this);
        // Set before the signal is connected, so that giving the new view its unit is not taken
        // for an edit.
        showAnalysisUnit();
        connect(analysisView_, &AnalysisView::fieldUnitChanged, this, [this](FieldUnit unit) {
            if (!showing_)
                document_->setAnalysisMillitesla(unit == FieldUnit::Millitesla);
        });
    }
    refreshAnalysisView();
    analysisView_->show();
    analysisView_->raise();
    analysisView_->activateWindow();
}

std::optional<AnalysisInput> MainWindow::analysisInput() const
{
    if (!document_->hasSpectrum())
        return std::nullopt;
    const CalcResult& result = document_->result();
    AnalysisInput input;
    input.spectrum = result.spectrum;
    if (observedShown())
        input.observed = document_->observed();
    input.overlay = overlay();
    // With a microwave frequency the axis is absolute, measured from the first species' centre,
    // with a g scale; with several species each one's weighted part can be shown, named.
    const std::optional<double>& frequency = document_->request().frequency;
    if (result.centreField && frequency && *frequency > 0) {
        input.centreField = static_cast<double>(*result.centreField);
        input.frequencyGHz = *frequency;
    }
    if (result.components.size() > 1) {
        for (const Spectrum& component : result.components)
            input.components.push_back(component.y_sum);
        const std::vector<SpeciesRequest>& calculated = document_->calculatedRequest().species;
        // Names are added only when the counts agree: three components against two species give
        // three unnamed curves, never wrongly paired ones.
        if (calculated.size() == result.components.size())
            for (const SpeciesRequest& species : calculated)
                input.componentNames.push_back(species.name);
    }
    return input;
}

void MainWindow::showAnalysisUnit()
{
    const FieldUnit unit = document_->view().analysisMillitesla ? FieldUnit::Millitesla : FieldUnit::Gauss;
    // A view already in this unit is left alone, so a change that began in the view is not sent
    // back to it.
    if (analysisView_ && analysisView_->fieldUnit() != unit)
        analysisView_->setFieldUnit(unit);
}

void MainWindow::refreshAnalysisView()
{
    if (!analysisView_)
        return;
    // Without a spectrum there is no input, and the view keeps what it last had.
    if (std::optional<AnalysisInput> input = analysisInput())
        analysisView_->refresh(std::move(*input));
}

}  // namespace velmora
