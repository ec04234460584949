/*
 * Lets the user choose one of three range modes and type the two limits of the custom one. The
 * radio buttons hold the mode: modeChosen() enables the limit boxes from them and shownSetting()
 * reads them back. Nothing leaves the panel until Apply is clicked, which passes the shown setting
 * to the stored function. showSetting() goes the other way and does not call that function.
 */
#include "app/fieldrangepanel.h"

#include "display/uifont.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace velmora {

FieldRangePanel::FieldRangePanel(std::function<bool(const FieldRangeSetting&)> apply, QWidget* parent)
    : QWidget(parent, Qt::Window), apply_(std::move(apply))
{
    setObjectName(QStringLiteral("fieldRangePanel"));
    setWindowTitle(QStringLiteral("Field range"));
    setFont(velmoraFont(13));

    automaticButton_ = new QRadioButton(QStringLiteral("Automatic (from the couplings and the X-axis scale)"), this);
    automaticButton_->setObjectName(QStringLiteral("automaticRangeButton"));
    observedButton_ = new QRadioButton(QStringLiteral("From the observed spectrum (its whole sweep)"), this);
    observedButton_->setObjectName(QStringLiteral("observedRangeButton"));
    customButton_ = new QRadioButton(QStringLiteral("Custom, in gauss from the centre:"), this);
    customButton_->setObjectName(QStringLiteral("customRangeButton"));
    // The group makes the buttons exclusive and gives one signal for all three.
    auto* group = new QButtonGroup(this);
    for (QRadioButton* b : {automaticButton_, observedButton_, customButton_})
        group->addButton(b);
    automaticButton_->setChecked(true);

    // A default setting supplies the first texts, so the defaults are kept in one place.
    const FieldRangeSetting defaults;
    fromBox_ = new QLineEdit(QString::fromStdString(defaults.from), this);
    fromBox_->setObjectName(QStringLiteral("rangeFromBox"));
    toBox_ = new QLineEdit(QString::fromStdString(defaults.to), this);
    toBox_->setObjectName(QStringLiteral("rangeToBox"));
    for (QLineEdit* box : {fromBox_, toBox_}) {
        box->setAlignment(Qt::AlignCenter);
        box->setMaximumWidth(110);
    }
    applyButton_ = new QPushButton(QStringLiteral("Apply"), this);
    applyButton_->setObjectName(QStringLiteral("applyRangeButton"));

    auto* layout = new QGridLayout(this);
    layout->addWidget(automaticButton_, 0, 0, 1, 5);
    layout->addWidget(observedButton_, 1, 0, 1, 5);
    layout->addWidget(customButton_, 2, 0, 1, 5);
    layout->addWidget(new QLabel(QStringLiteral("From"), this), 3, 1);
    layout->addWidget(fromBox_, 3, 2);
    layout->addWidget(new QLabel(QStringLiteral("To"), this), 3, 3);
    layout->addWidget(toBox_, 3, 4);
    layout->addWidget(applyButton_, 4, 4);
    // The empty first column indents the limits under the custom button.
    layout->setColumnMinimumWidth(0, 16);

    // Changing the choice toggles two buttons, one off and one on, so modeChosen() can run twice;
    // it reads the present state, which makes the repeat harmless.
    connect(group, &QButtonGroup::buttonToggled, this, &FieldRangePanel::modeChosen);
    // The returned bool is not used here; the panel itself does nothing different after a refusal.
    connect(applyButton_, &QPushButton::clicked, this, [this] { apply_(shownSetting()); });
    // The first button was checked before the signal was connected, so the boxes need this call to
    // start out disabled.
    modeChosen();
}

FieldRangeSetting FieldRangePanel::shownSetting() const
{
    FieldRangeSetting s;
    s.mode = observedButton_->isChecked() ? FieldRangeMode::Observed
             : customButton_->isChecked() ? FieldRangeMode::Custom
                                          : FieldRangeMode::Automatic;
    // The limits are copied as typed and unchecked, in every mode, so they survive a switch away
    // from Custom.
    s.from = fromBox_->text().toStdString();
    s.to = toBox_->text().toStdString();
    return s;
}

void FieldRangePanel::showSetting(const FieldRangeSetting& setting)
{
    (setting.mode == FieldRangeMode::Observed ? observedButton_
     : setting.mode == FieldRangeMode::Custom ? customButton_
                                              : automaticButton_)
        ->setChecked(true);
    fromBox_->setText(QString::fromStdString(setting.from));
    toBox_->setText(QString::fromStdString(setting.to));
}

void FieldRangePanel::modeChosen()
{
    fromBox_->setEnabled(customButton_->isChecked());
    toBox_->setEnabled(customButton_->isChecked());
}

}  // namespace velmora
