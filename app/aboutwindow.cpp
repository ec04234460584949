/*
 * Fills a separate window with a read-only text view. The text comes from aboutText(), which reads
 * it anew on each call, and the view is kept at the size of the window by hand.
 */
#include "app/aboutwindow.h"

#include "display/uifont.h"

#include <QFile>
#include <QPlainTextEdit>

namespace velmora {

QString aboutText()
{
    // The ":/" prefix names a Qt resource; if it cannot be opened, the view is simply empty.
    QFile file(QStringLiteral(":/velmora/abouttext.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

AboutWindow::AboutWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("About Velmora"));

    textView_ = new QPlainTextEdit(this);
    textView_->setObjectName(QStringLiteral("Memo1"));
    textView_->setFont(velmoraFont(13));
    textView_->setPlainText(aboutText());
    textView_->setReadOnly(true);
    // Set after setReadOnly(), which resets these flags and would drop selection by keyboard.
    textView_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    textView_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    textView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    textView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The classic colour of an inactive title bar, black text.
    QPalette p = textView_->palette();
    p.setColor(QPalette::Base, QColor(191, 205, 219));
    p.setColor(QPalette::Text, Qt::black);
    textView_->setPalette(p);

    resize(790, 432);
    textView_->setGeometry(rect());
}

void AboutWindow::resizeEvent(QResizeEvent*)
{
    textView_->setGeometry(rect());
}

}  // namespace velmora
