#pragma once
// The coupling column of the grid with each coupling's value in MHz beside it: once a microwave
// frequency is set, a cell that holds a number shows, after the text the user typed and in grey,
// that coupling converted with the g-value of the grid's species ("43.70 MHz"). The cell's text
// stays what was typed; without a frequency the cell is drawn as any other.

#include <QStyledItemDelegate>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// A coupling cell's value in MHz for an electron of g-value `g`, two decimals and the unit; none
// when the cell does not read as a number, as the calculation reads it.
std::optional<std::string> couplingMHzText(std::string_view cell, double g);

class CouplingMHzDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // `gWithFrequency` gives the g-value of the grid's species while a frequency is set, and
    // none without one.
    explicit CouplingMHzDelegate(std::function<std::optional<double>()> gWithFrequency, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    std::function<std::optional<double>()> gWithFrequency_;
};

}  // namespace velmora
