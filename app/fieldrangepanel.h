#pragma once
// The field-range panel (Model > Field range…): automatic (from the couplings and the X-axis
// scale), the whole observed sweep around its centre point, or a custom range from … to … in
// gauss relative to the centre. Not modal; Apply hands the setting to the main window, which
// refuses it with a message naming the control or takes it for every Calculate that follows.

#include "engine/fieldrange.h"

#include <QWidget>

#include <functional>

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace velmora {

class FieldRangePanel : public QWidget {
    Q_OBJECT
public:
    // `apply` takes the setting the controls show; false when it refused it.
    explicit FieldRangePanel(std::function<bool(const FieldRangeSetting&)> apply, QWidget* parent = nullptr);

    // The setting as the controls show it now (without an observed sweep).
    FieldRangeSetting shownSetting() const;
    // Shows a setting, as a project restores it.
    void showSetting(const FieldRangeSetting& setting);

private:
    void modeChosen();

    std::function<bool(const FieldRangeSetting&)> apply_;
    QRadioButton* automaticButton_ = nullptr;
    QRadioButton* observedButton_ = nullptr;
    QRadioButton* customButton_ = nullptr;
    QLineEdit* fromBox_ = nullptr;
    QLineEdit* toBox_ = nullptr;
    QPushButton* applyButton_ = nullptr;
};

}  // namespace velmora
