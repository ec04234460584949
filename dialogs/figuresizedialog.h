#pragma once
// The question for a figure's size before an export: width and height in millimetres or inches
// (the unit can be switched, the values follow) and, for a PNG, the resolution in dpi. Return
// or OK takes the values, Escape or Cancel leaves.

#include "export/figuresize.h"

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
class QSpinBox;

namespace velmora {

class FigureSizeDialog : public QDialog {
    Q_OBJECT
public:
    // Starts at `proposed`, in its unit; the resolution is asked only `withResolution`.
    FigureSizeDialog(const FigureSize& proposed, bool withResolution, QWidget* parent = nullptr);

    // The size the controls hold now, in millimetres, with the unit shown.
    FigureSize size() const;

    QDoubleSpinBox* widthBox() const { return width_; }
    QDoubleSpinBox* heightBox() const { return height_; }
    QComboBox* unitBox() const { return unit_; }
    QSpinBox* resolutionBox() const { return dpi_; }

private:
    LengthUnit shownUnit() const;
    // Shows both sides in `unit`, with that unit's bounds and steps.
    void showIn(LengthUnit unit);

    QDoubleSpinBox* width_;
    QDoubleSpinBox* height_;
    QComboBox* unit_;
    QSpinBox* dpi_;
    LengthUnit shown_ = LengthUnit::Millimetre;
    double widthMm_ = 0, heightMm_ = 0;
};

}  // namespace velmora
