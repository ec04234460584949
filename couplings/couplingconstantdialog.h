#pragma once
// Form2 ("Input"): the small non-modal window in which a coupling constant is typed. OK checks
// and rounds the text and writes it into column 4 of the row that row_selected names when OK is
// pressed; Cancel and the frame's close button only hide it.

#include "engine/couplingtable.h"
#include "app/userdialogs.h"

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

    QLineEdit* CplngCnst() const { return CplngCnst_; }
    QPushButton* OK() const { return OK_; }
    QPushButton* Cancel() const { return Cancel_; }
    QLabel* Label1() const { return Label1_; }
    QLabel* Label2() const { return Label2_; }

public slots:
    void OKClick();
    void CancelClick();

signals:
    // OK wrote a coupling constant into the table.
    void tableChanged();

private:
    CouplingTable& table_;
    UserDialogs& dialogs_;
    QLabel* Label1_;
    QLineEdit* CplngCnst_;
    QLabel* Label2_;
    QPushButton* OK_;
    QPushButton* Cancel_;
};

} // namespace velmora
