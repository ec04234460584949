#include "app/spinedit.h"

#include "engine/numtext.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>
#include <limits>

namespace velmora {

namespace {

constexpr int kButtonWidth = 15;

std::optional<int> readInteger(const QString& text)
{
    const auto v = parseInteger(text.toStdString());
    if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*v);
}

QToolButton* arrowButton(QWidget* parent, Qt::ArrowType arrow)
{
    auto* b = new QToolButton(parent);
    b->setArrowType(arrow);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

}  // namespace

SpinEdit::SpinEdit(int minimum, int maximum, int value, QWidget* parent)
    : QWidget(parent), minimum_(minimum), maximum_(maximum)
{
    edit_ = new QLineEdit(this);
    edit_->installEventFilter(this);
    up_ = arrowButton(this, Qt::UpArrow);
    down_ = arrowButton(this, Qt::DownArrow);
    setFocusProxy(edit_);

    setValue(value);
    connect(edit_, &QLineEdit::textChanged, this, &SpinEdit::changed);
    connect(up_, &QToolButton::clicked, this, &SpinEdit::stepUp);
    connect(down_, &QToolButton::clicked, this, &SpinEdit::stepDown);
}

SpinEdit::~SpinEdit()
{
    edit_->removeEventFilter(this);
}

int SpinEdit::value() const
{
    return readInteger(edit_->text()).value_or(minimum_);
}

void SpinEdit::setValue(int value)
{
    setValueUnchecked(value);
}

void SpinEdit::setValueUnchecked(long long value)
{
    if (minimum_ != maximum_)
        value = std::clamp<long long>(value, minimum_, maximum_);
    value = std::clamp<long long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    const QString text = QString::number(value);
    // QLineEdit reports a change only when the text differs.
    if (edit_->text() != text)
        edit_->setText(text);
}

void SpinEdit::setRange(int minimum, int maximum)
{
    minimum_ = minimum;
    maximum_ = maximum;
}

void SpinEdit::setReadOnly(bool readOnly)
{
    edit_->setReadOnly(readOnly);
}

bool SpinEdit::isReadOnly() const
{
    return edit_->isReadOnly();
}

QString SpinEdit::text() const
{
    return edit_->text();
}

void SpinEdit::stepUp()
{
    step(+1);
}

void SpinEdit::stepDown()
{
    step(-1);
}

void SpinEdit::step(int delta)
{
    if (isReadOnly())
        return;
    setValueUnchecked(static_cast<long long>(value()) + delta);
}

void SpinEdit::bringIntoBounds()
{
    if (isReadOnly())
        return;
    const auto typed = readInteger(edit_->text());
    // A text that is no integer already reads as the minimum: show it as such.
    if (!typed) {
        setValueUnchecked(minimum_);
        return;
    }
    if (*typed < minimum_ || *typed > maximum_)
        setValueUnchecked(*typed);
}

void SpinEdit::setBackground(const QColor& colour)
{
    QPalette p = edit_->palette();
    p.setColor(QPalette::Base, colour);
    edit_->setPalette(p);
}

void SpinEdit::setTextColour(const QColor& colour)
{
    QPalette p = edit_->palette();
    p.setColor(QPalette::Text, colour);
    edit_->setPalette(p);
}

void SpinEdit::resizeEvent(QResizeEvent*)
{
    const int bw = std::min(kButtonWidth, width());
    const int editWidth = width() - bw;
    // At 20 pixels or so only the arrows are shown. The hidden edit cannot take the focus, so
    // the control takes it itself, from Tab only: a click on an arrow leaves the focus where it
    // was, as with the wider controls.
    const bool arrowsOnly = editWidth < 10;
    edit_->setVisible(!arrowsOnly);
    // The policy first: set on a control with a proxy, it would be the proxy's.
    setFocusProxy(nullptr);
    setFocusPolicy(arrowsOnly ? Qt::TabFocus : Qt::NoFocus);
    if (!arrowsOnly)
        setFocusProxy(edit_);
    edit_->setGeometry(0, 0, editWidth, height());
    up_->setGeometry(editWidth, 0, bw, height() / 2);
    down_->setGeometry(editWidth, height() / 2, bw, height() - height() / 2);
}

void SpinEdit::keyPressEvent(QKeyEvent* event)
{
    // Only reached with the arrows alone shown: the keys step as the edit's do.
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        step(event->key() == Qt::Key_Up ? +1 : -1);
        return;
    }
    QWidget::keyPressEvent(event);
}

void SpinEdit::focusInEvent(QFocusEvent* event)
{
    // The arrows show the focus in the selection colour.
    for (QToolButton* b : {up_, down_}) {
        QPalette p = b->palette();
        p.setColor(QPalette::Button, palette().color(QPalette::Highlight));
        b->setPalette(p);
    }
    QWidget::focusInEvent(event);
}

void SpinEdit::focusOutEvent(QFocusEvent* event)
{
    for (QToolButton* b : {up_, down_})
        b->setPalette(QPalette());
    QWidget::focusOutEvent(event);
}

bool SpinEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edit_) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
                step(key->key() == Qt::Key_Up ? +1 : -1);
                return true;
            }
            // Only digits and signs are typed; editing and navigation keys pass.
            const QString t = key->text();
            if (!t.isEmpty() && t.at(0).isPrint()) {
                const bool allowed = std::all_of(
                    t.begin(), t.end(), [](QChar c) { return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-'; });
                if (!allowed && !(key->modifiers() & Qt::ControlModifier))
                    return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                bringIntoBounds();
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace velmora
