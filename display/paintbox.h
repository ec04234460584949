#pragma once
// A drawing surface that shows the last picture handed to it. Until the first picture it shows
// its parent's background.

#include <QImage>
#include <QWidget>

namespace velmora {

class PaintBox : public QWidget {
    Q_OBJECT
public:
    explicit PaintBox(QWidget* parent = nullptr);

    // Keeps the picture and repaints; the picture is drawn at the top-left corner, unscaled.
    void setPicture(QImage picture);
    const QImage& picture() const { return picture_; }
    bool hasPicture() const { return !picture_.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
};

}  // namespace velmora
