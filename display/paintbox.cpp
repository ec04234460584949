/*
 * Holds the last picture and redraws it on every paint event; a null picture leaves the widget
 * unpainted.
 */
#include "display/paintbox.h"

#include <QPainter>

namespace velmora {

PaintBox::PaintBox(QWidget* parent) : QWidget(parent) {}

void PaintBox::setPicture(QImage picture)
{
    picture_ = std::move(picture);
    update();
}

void PaintBox::paintEvent(QPaintEvent*)
{
    if (picture_.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(0, 0, picture_);
}

}  // namespace velmora
