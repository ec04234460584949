/*
 * Builds the dialog, runs it modally and keeps the text that passed the check. An OK click either
 * stores the text and closes, or shows the refusal and leaves the box ready for retyping.
 */
#include "app/valueinputdialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

namespace velmora {

// The user dialogs are held by reference and must outlive this dialog. The labels, box and buttons
// are children of it, so Qt deletes them with it.
ValueInputDialog::ValueInputDialog(const Texts& texts, const QString& current, Check check, UserDialogs& dialogs,
                                   QWidget* parent)
    : QDialog(parent), check_(std::move(check)), dialogs_(dialogs), caption_(new QLabel(texts.caption, this)),
      value_(new QLineEdit(current, this)), note_(new QLabel(texts.note, this)),
      ok_(new QPushButton(QStringLiteral("OK"), this)), cancel_(new QPushButton(QStringLiteral("Cancel"), this))
{
    setObjectName(texts.objectName);
    setWindowTitle(texts.title);
    caption_->setObjectName(QStringLiteral("caption"));
    value_->setObjectName(QStringLiteral("value"));
    note_->setObjectName(QStringLiteral("note"));
    QPalette red = note_->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    note_->setPalette(red);
    ok_->setObjectName(QStringLiteral("ok"));
    ok_->setDefault(true);
    cancel_->setObjectName(QStringLiteral("cancel"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption_);
    layout->addWidget(value_);
    layout->addWidget(note_);
    layout->addLayout(buttons);
    // Keeps the window at the layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(value_, ok_);
    setTabOrder(ok_, cancel_);
    value_->selectAll();
    value_->setFocus();

    connect(ok_, &QPushButton::clicked, this, &ValueInputDialog::okClicked);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

// Cancelling leaves the accepted text unset, so a caller can tell it from an empty text that the
// check let through.
std::optional<QString> ValueInputDialog::ask(const Texts& texts, const QString& current, Check check,
                                             UserDialogs& dialogs, QWidget* parent)
{
    ValueInputDialog dialog(texts, current, std::move(check), dialogs, parent);
    dialog.exec();
    return dialog.acceptedText();
}

void ValueInputDialog::okClicked()
{
    const QString text = value_->text();
    // A value returned by the check is the reason for refusing; no value means the text is taken.
    if (const auto refusal = check_(text.toStdString())) {
        dialogs_.showMessage(this, QString::fromStdString(*refusal));
        value_->selectAll();
        value_->setFocus();
        return;
    }
    // Stored before accept(), which emits the finishing signals, so a slot run by them already
    // finds the text.
    accepted_ = text;
    accept();
}

}  // namespace velmora
