// The main window's "Fit" command.

#include "app/fitwindow.h"
#include "app/mainwindow.h"
#include "dialogs/userdialogs.h"

namespace velmora {

void MainWindow::openFitWindow()
{
    if (!document_->hasSpectrum()) {
        dialogs_.showMessage(this, QStringLiteral("Nothing to fit yet: calculate a spectrum first."));
        return;
    }
    if (!observedShown()) {
        dialogs_.showMessage(this, QStringLiteral("Nothing to fit to: import an observed spectrum and "
                                                  "switch its display on first."));
        return;
    }
    // One fit window, kept with the main window (and with it the ticks), listing the current
    // model when opened.
    auto* window = findChild<FitWindow*>(QString(), Qt::FindDirectChildrenOnly);
    if (!window) {
        window = new FitWindow(*document_, dialogs_, this);
        connect(window, &FitWindow::calculateRequested, this, &MainWindow::calculateAfterFit);
    }
    recordTableChange();
    window->reload();
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace velmora
