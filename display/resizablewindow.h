#pragma once
// The resizable window. Its paint box fills the client area and receives the second picture of
// every Calculate; two read-only edits in the bottom corners show the field range.
// Classic names: Form3 = ResizableSpectrumWindow, PaintBox1 = plot, gauss_min/gauss_max = the
// range edits, FormResize = the calculateRequested signal.

#include <QWidget>

class QLineEdit;

namespace velmora {

class PaintBox;

class ResizableSpectrumWindow : public QWidget {
    Q_OBJECT
public:
    explicit ResizableSpectrumWindow(QWidget* parent = nullptr);

    PaintBox* plot() const { return plot_; }
    QLineEdit* gaussMin() const { return gauss_min_; }
    QLineEdit* gaussMax() const { return gauss_max_; }

signals:
    // The window wants a new picture for its new size: the main window runs Calculate.
    void calculateRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeChildren();

    PaintBox* plot_;
    QLineEdit* gauss_min_;
    QLineEdit* gauss_max_;
};

}  // namespace velmora
