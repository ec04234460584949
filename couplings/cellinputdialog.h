#pragma once
// The small modal input dialogs for the cells that have no menu of their own: the nuclear spin
// x 2 (column 2), the abundance (column 5) and a count beyond the count menu ("Other…").
// Laid out like the coupling constant dialog. OK checks the text; a refused text is reported
// in a message box and the dialog stays open. They write nothing: the caller reads
// checkedText() and fills the cell.

#include "dialogs/userdialogs.h"

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace velmora {

class CellInputDialog : public QDialog {
    Q_OBJECT
public:
    enum class Kind { Spin2, Abundance, OtherCount };
    static constexpr int kClientWidth = 243;
    static constexpr int kClientHeight = 124;

    // `current` is the cell's text, shown in the edit box to start with.
    CellInputDialog(Kind kind, const QString& current, UserDialogs& dialogs, QWidget* parent = nullptr);

    // Opens the dialog modally; the checked text, or none when it was cancelled.
    static std::optional<QString> ask(Kind kind, const QString& current, UserDialogs& dialogs, QWidget* parent);

    // The checked text once OK accepted it; none before or after Cancel.
    std::optional<QString> checkedText() const { return checked_; }

    QLineEdit* valueEdit() const { return value_; }
    QLabel* captionLabel() const { return caption_; }
    QLabel* noteLabel() const { return note_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    void okClicked();

    Kind kind_;
    UserDialogs& dialogs_;
    QLabel* caption_;
    QLineEdit* value_;
    QLabel* note_;
    QPushButton* ok_;
    QPushButton* cancel_;
    std::optional<QString> checked_;
};

}  // namespace velmora
