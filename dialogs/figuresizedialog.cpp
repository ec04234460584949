/*
 * Asks for a figure's two sides in a switchable unit, plus a resolution. The two millimetre
 * members are the real values, and the spin boxes are only a rounded view of them in the unit held
 * by shown_. Typing converts from that unit back to millimetres, switching the unit redraws the
 * boxes from the millimetres, and size() reads the members rather than the boxes.
 */
#include "dialogs/figuresizedialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>

namespace velmora {

FigureSizeDialog::FigureSizeDialog(const FigureSize& proposed, bool withResolution, QWidget* parent)
    : QDialog(parent), width_(new QDoubleSpinBox(this)), height_(new QDoubleSpinBox(this)), unit_(new QComboBox(this)),
      dpi_(new QSpinBox(this))
{
    setObjectName(QStringLiteral("figureSizeDialog"));
    setWindowTitle(QStringLiteral("Figure size"));
    width_->setObjectName(QStringLiteral("figureWidth"));
    height_->setObjectName(QStringLiteral("figureHeight"));
    unit_->setObjectName(QStringLiteral("figureUnit"));
    unit_->addItems({QStringLiteral("mm"), QStringLiteral("in")});
    dpi_->setObjectName(QStringLiteral("figureResolution"));
    dpi_->setRange(kMinFigureDpi, kMaxFigureDpi);
    dpi_->setSuffix(QStringLiteral(" dpi"));
    dpi_->setValue(proposed.dpi);
    // A disabled box still holds the proposed value, and size() returns it either way.
    dpi_->setEnabled(withResolution);
    // Both sides must be set before showIn, which fills the boxes from them.
    widthMm_ = proposed.widthMm;
    heightMm_ = proposed.heightMm;
    showIn(proposed.unit);
    // Selected before the signals are connected, so opening the dialog does not run showIn a
    // second time.
    unit_->setCurrentIndex(proposed.unit == LengthUnit::Inch ? 1 : 0);
    // The millimetres are kept as typed, so that switching the unit back and forth loses nothing.
    connect(width_, &QDoubleSpinBox::valueChanged, this, [this](double v) { widthMm_ = fromUnit(v, shown_); });
    connect(height_, &QDoubleSpinBox::valueChanged, this, [this](double v) { heightMm_ = fromUnit(v, shown_); });
    connect(unit_, &QComboBox::currentIndexChanged, this, [this] { showIn(shownUnit()); });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("figureOk"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(width_);
    sizeRow->addWidget(new QLabel(QStringLiteral("\u00d7"), this));
    sizeRow->addWidget(height_);
    sizeRow->addWidget(unit_);
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("Width \u00d7 height:"), sizeRow);
    form->addRow(QStringLiteral("Resolution (PNG):"), dpi_);
    form->addRow(buttons);
    width_->setFocus();
    width_->selectAll();
}

LengthUnit FigureSizeDialog::shownUnit() const
{
    // Index 1 is "in" by the order in which the constructor adds the items; the two must change
    // together.
    return unit_->currentIndex() == 1 ? LengthUnit::Inch : LengthUnit::Millimetre;
}

void FigureSizeDialog::showIn(LengthUnit unit)
{
    shown_ = unit;
    const bool inches = unit == LengthUnit::Inch;
    const double sides[] = {widthMm_, heightMm_};
    QDoubleSpinBox* boxes[] = {width_, height_};
    for (int k = 0; k < 2; ++k) {
        // Changing decimals, range or value can emit valueChanged, which would write the rounded
        // number back. For example, 100 mm shows as 3.937 in, and converting that back would turn
        // the stored side into 99.9998 mm.
        const QSignalBlocker hold(boxes[k]);
        // Decimals come first because the box rounds its bounds and value to them, and the range
        // comes before the value because setValue is held within the current range.
        boxes[k]->setDecimals(inches ? 3 : 1);
        boxes[k]->setSingleStep(inches ? 0.1 : 1);
        boxes[k]->setRange(toUnit(kMinFigureSideMm, unit), toUnit(kMaxFigureSideMm, unit));
        boxes[k]->setSuffix(inches ? QStringLiteral(" in") : QStringLiteral(" mm"));
        boxes[k]->setValue(toUnit(sides[k], unit));
    }
}

FigureSize FigureSizeDialog::size() const
{
    FigureSize s;
    // A proposed side outside the bounds is stored unchanged while its box shows the nearest
    // bound, so the limit is applied here as well.
    s.widthMm = std::clamp(widthMm_, kMinFigureSideMm, kMaxFigureSideMm);
    s.heightMm = std::clamp(heightMm_, kMinFigureSideMm, kMaxFigureSideMm);
    s.dpi = dpi_->value();
    s.unit = shownUnit();
    return s;
}

}  // namespace velmora
