/*
 * Draws a cell in the usual way and then adds its converted value in the space left to the right
 * of the text. paint() asks the stored function for a g-value, gives the cell's text to
 * couplingMHzText() and stops as soon as either yields nothing. The model is only read.
 */
#include "app/couplingmhzdelegate.h"

#include "engine/fieldaxis.h"
#include "engine/numtext.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

#include <cmath>
#include <utility>

namespace velmora {

std::optional<std::string> couplingMHzText(std::string_view cell, double g)
{
    const std::optional<double> gauss = parseReal(cell);
    if (!gauss)
        return std::nullopt;
    const long double megahertz = couplingMHzOfGauss(*gauss, g);
    // A number that parses can still convert to infinity or NaN; such a cell gets no addition.
    if (!std::isfinite(megahertz))
        return std::nullopt;
    return formatFixed(megahertz, 0, 2) + " MHz";
}

CouplingMHzDelegate::CouplingMHzDelegate(std::function<std::optional<double>()> gWithFrequency, QObject* parent)
    : QStyledItemDelegate(parent), gWithFrequency_(std::move(gWithFrequency))
{
}

void CouplingMHzDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    // Asked at each paint, so a changed g-value shows with the next repaint.
    const std::optional<double> g = gWithFrequency_();
    if (!g)
        return;
    QStyleOptionViewItem item = option;
    // Fills the copy with the text, font and palette of this index, which the measuring below
    // needs.
    initStyleOption(&item, index);
    const std::optional<std::string> megahertz = couplingMHzText(item.text.toStdString(), *g);
    if (!megahertz)
        return;
    // Where the style put the cell's text, then past its end with two blanks between.
    const QWidget* widget = item.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const int left = textRect.left() + margin + item.fontMetrics.horizontalAdvance(item.text) +
                     2 * item.fontMetrics.horizontalAdvance(QLatin1Char(' '));
    // A QRect's right() is its last pixel, hence the + 1: right 99, margin 3 and left 60 give a
    // width of 37, pixels 60 to 96.
    const QRect room(left, textRect.top(), textRect.right() - margin - left + 1, textRect.height());
    if (room.width() <= 0)
        return;
    const QString shown = item.fontMetrics.elidedText(QString::fromStdString(*megahertz), Qt::ElideRight, room.width());
    painter->save();
    painter->setFont(item.font);
    const bool selected = item.state.testFlag(QStyle::State_Selected);
    painter->setPen(selected ? item.palette.color(QPalette::HighlightedText) : QColor(128, 128, 128));
    painter->drawText(room, Qt::AlignLeft | Qt::AlignVCenter, shown);
    painter->restore();
}

}  // namespace velmora
