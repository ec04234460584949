#include "app/aboutwindow.h"

#include "display/uifont.h"

#include <QFile>
#include <QPlainTextEdit>

namespace velmora {

QString aboutText()
{
    QFile file(QStringLiteral(":/velmora/abouttext.txt"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

TForm4::TForm4(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("About Velmora"));

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setFont(velmoraFont(13));
    Memo1->setPlainText(aboutText());
    Memo1->setReadOnly(true);
    Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The classic colour of an inactive title bar, black text.
    QPalette p = Memo1->palette();
    p.setColor(QPalette::Base, QColor(191, 205, 219));
    p.setColor(QPalette::Text, Qt::black);
    Memo1->setPalette(p);

    resize(790, 432);
    Memo1->setGeometry(rect());
}

void TForm4::resizeEvent(QResizeEvent*)
{
    Memo1->setGeometry(rect());
}

} // namespace velmora
