#include "couplings/couplingconstantdialog.h"

#include "couplings/couplingconstant.h"
#include "couplings/couplingediting.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <limits>

namespace velmora {

CouplingConstantDialog::CouplingConstantDialog(CouplingTable& table, UserDialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Dialog), table_(table), dialogs_(dialogs),
      Label1_(new QLabel("Coupling Constant (G)", this)), CplngCnst_(new QLineEdit(this)),
      Label2_(new QLabel("Round off into single decimal places", this)), OK_(new QPushButton("OK", this)),
      Cancel_(new QPushButton("Cancel", this)) {
    setObjectName("Form2");
    setWindowTitle("Input");
    setFixedSize(kClientWidth, kClientHeight);
    QFont tahoma("Tahoma");
    tahoma.setPixelSize(13);
    setFont(tahoma);

    Label1_->setObjectName("Label1");
    Label1_->setGeometry(18, 10, 125, 16);
    CplngCnst_->setObjectName("CplngCnst");
    CplngCnst_->setGeometry(53, 32, 121, 24);
    CplngCnst_->setMaxLength(std::numeric_limits<int>::max());
    Label2_->setObjectName("Label2");
    Label2_->setGeometry(18, 58, 205, 16);
    QPalette red = Label2_->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    Label2_->setPalette(red);
    OK_->setObjectName("OK");
    OK_->setGeometry(42, 91, 75, 25);
    Cancel_->setObjectName("Cancel");
    Cancel_->setGeometry(123, 91, 75, 25);

    setTabOrder(OK_, Cancel_);
    setTabOrder(Cancel_, CplngCnst_);

    connect(OK_, &QPushButton::clicked, this, &CouplingConstantDialog::OKClick);
    connect(Cancel_, &QPushButton::clicked, this, &CouplingConstantDialog::CancelClick);
}

void CouplingConstantDialog::OKClick() {
    const CouplingConstantInput input = checkCouplingConstant(CplngCnst_->text().toStdString());
    CplngCnst_->setText(QString::fromStdString(input.text));
    if (input.verdict != CouplingConstantInput::Verdict::Accepted) {
        dialogs_.showMessage(this, QString::fromStdString(input.message));
        return;
    }
    // The dialog is not modal: rows may have been deleted since it was opened.
    if (!selectedRowExists(table_)) {
        const QString why = table_.row_selected < 1
                                ? QString("no row of the table is selected")
                                : QString("row %1 no longer exists").arg(table_.row_selected);
        dialogs_.showMessage(this, "The coupling constant was not stored: " + why +
                                       ". Select a cell of the row it belongs to and press OK again.");
        return;
    }
    table_.setCell(ColCoupling, table_.row_selected, input.text);
    emit tableChanged();
    hide();
}

void CouplingConstantDialog::CancelClick() { hide(); }

} // namespace velmora
