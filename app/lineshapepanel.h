#pragma once
// The line-shape panel (Model > Line shape…): the shape of every hyperfine line, the Lorentzian
// half width gamma, the width variation over one row of the grid species' table, and the
// peak-to-peak width of the resulting line. Not modal; nothing is calculated here: the main
// window shows the document's values on it and hands each change to the document.

#include "engine/lineshapes.h"

#include <QWidget>

#include <functional>
#include <string>

class QDoubleSpinBox;
class QLabel;
class QRadioButton;
class QSpinBox;

namespace velmora {

class LineShapePanel : public QWidget {
    Q_OBJECT
public:
    // `sigmaText` gives the sigma box's text when the read-out needs it.
    explicit LineShapePanel(std::function<std::string()> sigmaText, QWidget* parent = nullptr);
    // Hiding the boxes on the way out commits a value still being typed; that is no change of
    // the user's, and this panel and the main window are already half destroyed then.
    ~LineShapePanel() override;

    // The settings as the controls show them now.
    LineShapeSettings settings() const;
    // Every control as shown, gamma and the width variation included while the shape is
    // Gaussian; and the controls set to such a state without a `changed` signal.
    LineShapeSettings shownSettings() const;
    void setShownSettings(const LineShapeSettings& shown);

signals:
    // The user changed a control: a shape chosen, or a number box's value committed (Enter, Tab,
    // an arrow step), not every key typed.
    void changed();

public slots:
    // Shows the peak-to-peak width for the current controls and sigma.
    void refreshReadout();

private:
    void shapeChosen();

    void userChanged();

    std::function<std::string()> sigmaText_;
    bool settingShown_ = false;  // setShownSettings is at work: no `changed`
    QRadioButton* gaussianButton_ = nullptr;
    QRadioButton* lorentzianButton_ = nullptr;
    QRadioButton* voigtButton_ = nullptr;
    QDoubleSpinBox* gammaBox_ = nullptr;
    QSpinBox* widthRowBox_ = nullptr;
    QDoubleSpinBox* widthBBox_ = nullptr;
    QDoubleSpinBox* widthCBox_ = nullptr;
    QLabel* peakToPeakLabel_ = nullptr;
};

}  // namespace velmora
