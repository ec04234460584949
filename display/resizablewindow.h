#pragma once
// Form3: the resizable window. Its paint box fills the client area and receives the second
// picture of every Calculate; two read-only edits in the bottom corners show the field range.

#include <QWidget>

class QLineEdit;

namespace velmora {

class PaintBox;

class TForm3 : public QWidget {
    Q_OBJECT
public:
    explicit TForm3(QWidget* parent = nullptr);

    PaintBox* paintBox() const { return PaintBox1; }
    QLineEdit* gaussMin() const { return gauss_min; }
    QLineEdit* gaussMax() const { return gauss_max; }

signals:
    // The window wants a new picture for its new size: the main window runs Calculate.
    void calculateRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormResize();
    void placeChildren();

    PaintBox* PaintBox1;
    QLineEdit* gauss_min;
    QLineEdit* gauss_max;
};

using ResizableWindow = TForm3;

} // namespace velmora
