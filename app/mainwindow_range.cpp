// Model > Field range…: the panel, and the range that Calculate reads from it.

#include "app/mainwindow.h"

#include "app/fieldrangepanel.h"
#include "dialogs/userdialogs.h"
#include "observed/observedrange.h"

namespace velmora {

void MainWindow::openFieldRangePanel()
{
    if (!fieldRangePanel_) {
        fieldRangePanel_ =
            new FieldRangePanel([this](const FieldRangeSetting& s) { return applyFieldRange(s); }, this);
        fieldRangePanel_->showSetting(fieldRange_);
    }
    fieldRangePanel_->show();
    fieldRangePanel_->raise();
    fieldRangePanel_->activateWindow();
}

FieldRangeSetting MainWindow::fieldRangeSetting() const
{
    FieldRangeSetting s = fieldRange_;
    if (s.mode == FieldRangeMode::Observed)
        s.observed = observedFieldRange(observed_, overlay());
    return s;
}

bool MainWindow::applyFieldRange(const FieldRangeSetting& setting)
{
    FieldRangeSetting checked = setting;
    if (checked.mode == FieldRangeMode::Observed)
        checked.observed = observedFieldRange(observed_, overlay());
    if (const auto refusal = fieldRangeRefusal(checked)) {
        dialogs_.showMessage(this, QString::fromStdString(*refusal));
        return false;
    }
    fieldRange_ = setting;
    fieldRange_.observed.reset();
    if (calculator_.hasSpectrum())
        calculate();
    return true;
}

void MainWindow::restoreFieldRange(const FieldRangeSetting& setting)
{
    fieldRange_ = setting;
    fieldRange_.observed.reset();
    if (fieldRangePanel_)
        fieldRangePanel_->showSetting(fieldRange_);
}

}  // namespace velmora
