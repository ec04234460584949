// The main window's "Fit" command.

#include "app/fitwindow.h"
#include "app/mainwindow.h"
#include "dialogs/userdialogs.h"

namespace velmora {

void MainWindow::openFitWindow()
{
    if (!calculator_.hasSpectrum()) {
        dialogs_.showMessage(this, QStringLiteral("Nothing to fit yet: calculate a spectrum first."));
        return;
    }
    if (!observedShown()) {
        dialogs_.showMessage(this, QStringLiteral("Nothing to fit to: import an observed spectrum and "
                                                  "switch its display on first."));
        return;
    }
    // One fit window, kept with the main window and listing the current table when opened.
    auto* window = findChild<FitWindow*>(QString(), Qt::FindDirectChildrenOnly);
    if (!window)
        window = new FitWindow(*this);
    window->reload();
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace velmora
