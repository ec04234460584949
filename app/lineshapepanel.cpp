/*
 * Builds the line-shape controls, keeps them consistent with the chosen shape and turns them into
 * a LineShapeSettings and back. The three radio buttons decide whether the gamma and
 * width-variation boxes are enabled, and a change of shape or gamma rewrites the peak-to-peak
 * label. A change made by the user ends in the `changed` signal, while values put in by
 * setShownSettings pass through the same slots with a flag raised that holds the signal back.
 * Numbers are read from the text of the boxes, so a caller gets the digits on screen.
 */
#include "app/lineshapepanel.h"

#include "document/lineshapereadout.h"
#include "display/uifont.h"
#include "engine/numtext.h"

#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace velmora {

namespace {

// A number box whose text uses "." whatever the user's locale, like every number the program shows.
QDoubleSpinBox* numberBox(QWidget* parent, const char* name, double low, double high, double step, int decimals)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setLocale(QLocale::c());
    box->setRange(low, high);
    box->setSingleStep(step);
    box->setDecimals(decimals);
    box->setAlignment(Qt::AlignCenter);
    // A value counts as changed once committed, so that undo takes whole numbers, not keys.
    box->setKeyboardTracking(false);
    return box;
}

// The value as the box shows it: stepping adds binary fractions that the shown digits leave out,
// and the calculation and the saved record must both use the number the user sees.
double shownValue(const QDoubleSpinBox* box)
{
    // cleanText leaves out the suffix, so a box reading "0.13 G" yields "0.13" and the result is
    // the number nearest to 0.13. If the text does not parse, the box's own value is used.
    return parseReal(box->cleanText().toStdString()).value_or(box->value());
}

}  // namespace

// The order of the connections matters, since Qt runs slots in the order they were connected. The
// panel's own updates come first and userChanged last, so a listener to `changed` finds the boxes
// enabled and the read-out refreshed. Starting values are set before anything is connected and so
// announce nothing.
LineShapePanel::LineShapePanel(std::function<std::string()> sigmaText, QWidget* parent)
    : QWidget(parent, Qt::Window), sigmaText_(std::move(sigmaText))
{
    setObjectName(QStringLiteral("lineShapePanel"));
    setWindowTitle(QStringLiteral("Line shape"));
    setFont(velmoraFont(13));

    auto* shapes = new QGroupBox(QStringLiteral("Shape of each line"), this);
    gaussianButton_ = new QRadioButton(QStringLiteral("Gaussian (width sigma)"), shapes);
    gaussianButton_->setObjectName(QStringLiteral("gaussianButton"));
    lorentzianButton_ = new QRadioButton(QStringLiteral("Lorentzian (half width gamma)"), shapes);
    lorentzianButton_->setObjectName(QStringLiteral("lorentzianButton"));
    voigtButton_ = new QRadioButton(QStringLiteral("Voigt (Gaussian sigma convolved with Lorentzian gamma)"), shapes);
    voigtButton_->setObjectName(QStringLiteral("voigtButton"));
    auto* group = new QButtonGroup(this);
    for (QRadioButton* b : {gaussianButton_, lorentzianButton_, voigtButton_})
        group->addButton(b);
    gaussianButton_->setChecked(true);
    auto* shapeLayout = new QVBoxLayout(shapes);
    for (QRadioButton* b : {gaussianButton_, lorentzianButton_, voigtButton_})
        shapeLayout->addWidget(b);

    auto* widths = new QGridLayout;
    gammaBox_ = numberBox(this, "gammaBox", 0.01, 1000, 0.01, 2);
    gammaBox_->setValue(0.1);
    gammaBox_->setSuffix(QStringLiteral(" G"));
    widthRowBox_ = new QSpinBox(this);
    widthRowBox_->setObjectName(QStringLiteral("widthRowBox"));
    widthRowBox_->setRange(0, 999);
    // Qt shows this text in place of the minimum, so row 0 reads "none".
    widthRowBox_->setSpecialValueText(QStringLiteral("none"));
    widthRowBox_->setAlignment(Qt::AlignCenter);
    widthRowBox_->setKeyboardTracking(false);
    widthBBox_ = numberBox(this, "widthBBox", -1000, 1000, 0.01, 3);
    widthBBox_->setSuffix(QStringLiteral(" G"));
    widthCBox_ = numberBox(this, "widthCBox", -1000, 1000, 0.01, 3);
    widthCBox_->setSuffix(QStringLiteral(" G"));
    widths->addWidget(new QLabel(QStringLiteral("Lorentzian half width at half maximum \u03b3"), this), 0, 0);
    widths->addWidget(gammaBox_, 0, 1);
    widths->addWidget(new QLabel(QStringLiteral("Width variation \u03b3 + B\u00b7m + C\u00b7m\u00b2 over row"), this),
                      1, 0);
    widths->addWidget(widthRowBox_, 1, 1);
    widths->addWidget(new QLabel(QStringLiteral("B"), this), 2, 0, Qt::AlignRight);
    widths->addWidget(widthBBox_, 2, 1);
    widths->addWidget(new QLabel(QStringLiteral("C"), this), 3, 0, Qt::AlignRight);
    widths->addWidget(widthCBox_, 3, 1);
    // The literature's sign: a nitroxide's negative B then narrows its low-field line.
    auto* signNote = new QLabel(
        QStringLiteral("m: the row's total nuclear projection, positive towards low field (B = B\u2080 \u2212 a\u00b7m)"),
        this);
    signNote->setObjectName(QStringLiteral("widthSignNote"));
    signNote->setWordWrap(true);
    widths->addWidget(signNote, 4, 0, 1, 2);

    peakToPeakLabel_ = new QLabel(this);
    peakToPeakLabel_->setObjectName(QStringLiteral("peakToPeakLabel"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(shapes);
    layout->addLayout(widths);
    layout->addWidget(peakToPeakLabel_);
    layout->addWidget(new QLabel(QStringLiteral("Changes take effect at the next Calculate."), this));

    // Going from one shape to another toggles two buttons, one off and one on. Acting only on the
    // one switched on handles the choice once, when the new button is already checked.
    connect(group, &QButtonGroup::buttonToggled, this, [this](QAbstractButton*, bool on) {
        if (on)
            shapeChosen();
    });
    connect(gammaBox_, &QDoubleSpinBox::valueChanged, this, &LineShapePanel::refreshReadout);
    shapeChosen();
    connect(group, &QButtonGroup::buttonToggled, this, [this](QAbstractButton*, bool on) {
        if (on)
            userChanged();
    });
    for (QDoubleSpinBox* box : {gammaBox_, widthBBox_, widthCBox_})
        connect(box, &QDoubleSpinBox::valueChanged, this, &LineShapePanel::userChanged);
    connect(widthRowBox_, &QSpinBox::valueChanged, this, &LineShapePanel::userChanged);
}

LineShapePanel::~LineShapePanel()
{
    // The child widgets are deleted by the base class, after sigmaText_ is gone. A late
    // valueChanged reaching refreshReadout would then call a destroyed function, so every child is
    // cut off from this panel first.
    blockSignals(true);
    for (QObject* child : findChildren<QObject*>())
        child->disconnect(this);
}

void LineShapePanel::userChanged()
{
    if (!settingShown_)
        emit changed();
}

LineShapeSettings LineShapePanel::shownSettings() const
{
    // settings() supplies the shape but leaves the other fields at their defaults for a Gaussian,
    // so they are filled in again from the boxes here.
    LineShapeSettings s = settings();
    s.gamma = shownValue(gammaBox_);
    s.widthVariation = {widthRowBox_->value(), shownValue(widthBBox_), shownValue(widthCBox_)};
    return s;
}

void LineShapePanel::setShownSettings(const LineShapeSettings& shown)
{
    // Each setter below may fire valueChanged or buttonToggled, which still update the panel but
    // stop at userChanged while this is true.
    settingShown_ = true;
    gammaBox_->setValue(shown.gamma);
    widthRowBox_->setValue(shown.widthVariation.row);
    widthBBox_->setValue(shown.widthVariation.B);
    widthCBox_->setValue(shown.widthVariation.C);
    QRadioButton* button = shown.shape == LineShape::Voigt        ? voigtButton_
                           : shown.shape == LineShape::Lorentzian ? lorentzianButton_
                                                                  : gaussianButton_;
    button->setChecked(true);
    settingShown_ = false;
    // Needed even if no control changed, because the sigma text may have, and nothing here listens
    // to it.
    refreshReadout();
}

LineShapeSettings LineShapePanel::settings() const
{
    LineShapeSettings s;
    s.shape = voigtButton_->isChecked()        ? LineShape::Voigt
              : lorentzianButton_->isChecked() ? LineShape::Lorentzian
                                               : LineShape::Gaussian;
    // The disabled boxes keep their numbers, but a Gaussian result carries the default gamma and
    // width variation instead.
    if (s.shape == LineShape::Gaussian)
        return s;
    s.gamma = shownValue(gammaBox_);
    s.widthVariation = {widthRowBox_->value(), shownValue(widthBBox_), shownValue(widthCBox_)};
    return s;
}

void LineShapePanel::refreshReadout()
{
    const LineShapeSettings s = settings();
    peakToPeakLabel_->setText(QString::fromStdString(peakToPeakText(s.shape, sigmaText_(), shownValue(gammaBox_))));
}

// Gamma and the width variation have no meaning for Gaussian lines.
void LineShapePanel::shapeChosen()
{
    // Disabling does not clear the boxes, so going from Voigt to Gaussian and back brings the same
    // gamma and width variation into use again.
    const bool lorentzianPart = !gaussianButton_->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{gammaBox_, widthRowBox_, widthBBox_, widthCBox_})
        w->setEnabled(lorentzianPart);
    refreshReadout();
}

}  // namespace velmora
