#pragma once
// A bounded integer spinner whose value is whatever its text reads as. Unlike QSpinBox it lets
// a typed value through as typed, out of bounds too, until the control loses the focus, and it
// reports every change of its text.

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace velmora {

class SpinEdit : public QWidget {
    Q_OBJECT
public:
    SpinEdit(int minimum, int maximum, int value, QWidget* parent = nullptr);
    ~SpinEdit() override;

    // The integer that the text reads as; a text that is not an integer reads as the minimum.
    int value() const;
    // Brought into the bounds when they differ; the text is written, and changed() emitted,
    // only when the new text differs from the shown one.
    void setValue(int value);

    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }
    // Leaving the control for another control of the same window brings a typed value into
    // the bounds; switching to another window or opening a popup does not.

    // New bounds; the shown value is left as it is until it is next set.
    void setRange(int minimum, int maximum);

    // A read-only spin edit takes no typing and its arrows change nothing.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const;

    QString text() const;

    // Value + 1 and value - 1, brought into the bounds: what the arrows and the arrow keys do.
    void stepUp();
    void stepDown();

    // Colours of the edit part: background and text.
    void setBackground(const QColor& colour);
    void setTextColour(const QColor& colour);

    QLineEdit* lineEdit() const { return edit_; }
    QToolButton* upButton() const { return up_; }
    QToolButton* downButton() const { return down_; }

signals:
    // The text changed: by an arrow, by typing or by code.
    void changed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void step(int delta);
    void setValueUnchecked(long long value);
    void bringIntoBounds();

    int minimum_, maximum_;
    QLineEdit* edit_;
    QToolButton* up_;
    QToolButton* down_;
};

}  // namespace velmora
