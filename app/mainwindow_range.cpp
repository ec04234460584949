// Model > Field range…: the panel, and the range it hands to the document.

#include "app/mainwindow.h"

#include "app/fieldrangepanel.h"
#include "dialogs/userdialogs.h"
#include "observed/observedrange.h"

namespace velmora {

// The document's setting is read into the panel when this method creates it; a later call only
// brings the same panel forward, with whatever it then holds.
void MainWindow::openFieldRangePanel()
{
    if (!fieldRangePanel_) {
        fieldRangePanel_ = new FieldRangePanel([this](const FieldRangeSetting& s) { return applyFieldRange(s); }, this);
        panelRange_ = document_->fieldRange();
        fieldRangePanel_->showSetting(panelRange_);
    }
    fieldRangePanel_->show();
    fieldRangePanel_->raise();
    fieldRangePanel_->activateWindow();
}

bool MainWindow::applyFieldRange(const FieldRangeSetting& setting)
{
    // In Observed mode the range is worked out on this copy just for the check. The setting that
    // is stored goes without it, so the document gets the mode and not a computed range.
    FieldRangeSetting checked = setting;
    if (checked.mode == FieldRangeMode::Observed)
        checked.observed = observedFieldRange(document_->observed(), overlay());
    if (const auto refusal = fieldRangeRefusal(checked)) {
        dialogs_.showMessage(this, QString::fromStdString(*refusal));
        return false;
    }
    FieldRangeSetting taken = setting;
    taken.observed.reset();
    document_->setFieldRange(taken);
    if (document_->hasSpectrum())
        calculate();
    return true;
}

}  // namespace velmora
