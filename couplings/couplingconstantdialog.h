#pragma once
// The coupling constant dialog ("Input"): the small non-modal window in which a coupling constant is typed. OK checks
// and rounds the text and writes it into column 4 of the row that row_selected names when OK is
// pressed; Cancel and the frame's close button only hide it. From the keyboard Return presses OK
// (Cancel when Cancel has the focus) and Escape presses Cancel.
// Classic names: Form2 = CouplingConstantDialog, Label1 = captionLabel, CplngCnst = couplingEdit,
// Label2 = roundingNoteLabel, OK = okButton (OKClick = storeCouplingConstant), Cancel = cancelButton
// (CancelClick = hide).

#include "dialogs/userdialogs.h"
#include "engine/couplingtable.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace velmora {

class CouplingConstantDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 243;
    static constexpr int kClientHeight = 124;

    // Give the main window as parent: the dialog then stays above it and goes with it.
    CouplingConstantDialog(CouplingTable& table, UserDialogs& dialogs, QWidget* parent = nullptr);

    QLineEdit* couplingEdit() const { return couplingEdit_; }

public slots:
    void storeCouplingConstant();

signals:
    // OK wrote a coupling constant into the table.
    void tableChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    CouplingTable& table_;
    UserDialogs& dialogs_;
    QLabel* captionLabel_;
    QLineEdit* couplingEdit_;
    QLabel* roundingNoteLabel_;
    QPushButton* okButton_;
    QPushButton* cancelButton_;
};

}  // namespace velmora
