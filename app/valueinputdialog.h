#pragma once
// A small modal dialog that asks for one number as text, in the manner of the table's cell input
// dialogs: a caption, the edit box holding the current value (selected, so typing replaces it), a
// note on what is allowed, OK (Return) and Cancel (Escape). OK hands the text to the check; a
// refusal is shown through the user dialogs and the dialog stays open.

#include "dialogs/userdialogs.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace velmora {

class ValueInputDialog : public QDialog {
    Q_OBJECT
public:
    // Why a text cannot be taken, or nothing.
    using Check = std::function<std::optional<std::string>(const std::string&)>;

    struct Texts {
        QString objectName;
        QString title;
        QString caption;
        QString note;
    };

    ValueInputDialog(const Texts& texts, const QString& current, Check check, UserDialogs& dialogs,
                     QWidget* parent = nullptr);

    // Opens the dialog modally; the accepted text, or none when it was cancelled.
    static std::optional<QString> ask(const Texts& texts, const QString& current, Check check, UserDialogs& dialogs,
                                      QWidget* parent);

    std::optional<QString> acceptedText() const { return accepted_; }

    QLineEdit* valueEdit() const { return value_; }
    QLabel* captionLabel() const { return caption_; }
    QLabel* noteLabel() const { return note_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    void okClicked();

    Check check_;
    UserDialogs& dialogs_;
    QLabel* caption_;
    QLineEdit* value_;
    QLabel* note_;
    QPushButton* ok_;
    QPushButton* cancel_;
    std::optional<QString> accepted_;
};

}  // namespace velmora
