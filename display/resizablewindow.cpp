#include "display/resizablewindow.h"

#include "display/paintbox.h"
#include "display/uifont.h"

#include <QLineEdit>
#include <QResizeEvent>

namespace velmora {

namespace {

constexpr int kEditWidth = 60;
constexpr int kEditHeight = 24;

QLineEdit* rangeEdit(QWidget* parent, const char* name, const char* text)
{
    auto* edit = new QLineEdit(QString::fromLatin1(text), parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(true);
    edit->setAlignment(Qt::AlignCenter);
    edit->setFont(velmoraFont(13));
    edit->resize(kEditWidth, kEditHeight);
    return edit;
}

}  // namespace

ResizableSpectrumWindow::ResizableSpectrumWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Resizable Spectral Window"));
    setFont(velmoraFont(11));

    plot_ = new PaintBox(this);
    plot_->setObjectName(QStringLiteral("PaintBox1"));
    // The edits lie over the paint box's bottom corners.
    gauss_min_ = rangeEdit(this, "gauss_min", "-50");
    gauss_max_ = rangeEdit(this, "gauss_max", "50");

    resize(1010, 489);
    // A hidden window gets its resize event only when shown, yet it is drawn on while hidden.
    placeChildren();
}

void ResizableSpectrumWindow::placeChildren()
{
    plot_->setGeometry(rect());
    gauss_min_->move(0, height() - kEditHeight);
    gauss_max_->move(width() - kEditWidth, height() - kEditHeight);
}

void ResizableSpectrumWindow::resizeEvent(QResizeEvent* event)
{
    placeChildren();
    // The event held back while the window was hidden arrives as it is shown; the show command
    // itself runs Calculate, so only size changes of a visible window redraw here.
    if (isVisible() && event->size() != event->oldSize())
        emit calculateRequested();
}

}  // namespace velmora
