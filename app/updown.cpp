/*
 * Stacks two arrow buttons that fill the widget and passes their clicks on as its own signals.
 */
#include "app/updown.h"

#include <QToolButton>

namespace velmora {

UpDown::UpDown(QWidget* parent) : QWidget(parent)
{
    up_ = new QToolButton(this);
    up_->setArrowType(Qt::UpArrow);
    down_ = new QToolButton(this);
    down_->setArrowType(Qt::DownArrow);
    connect(up_, &QToolButton::clicked, this, &UpDown::upClicked);
    connect(down_, &QToolButton::clicked, this, &UpDown::downClicked);
}

void UpDown::resizeEvent(QResizeEvent*)
{
    up_->setGeometry(0, 0, width(), height() / 2);
    // The lower button takes the odd pixel: a height of 21 splits into 10 and 11.
    down_->setGeometry(0, height() / 2, width(), height() - height() / 2);
}

}  // namespace velmora
