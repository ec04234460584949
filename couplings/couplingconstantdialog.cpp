/*
 * Takes a coupling constant from a window that stays open beside the table and writes it into the
 * selected row. OK and Return both end in storeCouplingConstant, which checks the text, then the
 * row, then stores, signals and hides. The row is read from the table at that moment, so the user
 * may change the selection while the window is open. The table and the dialogs are held by
 * reference and must outlive it.
 */
#include "couplings/couplingconstantdialog.h"

#include "couplings/couplingconstant.h"
#include "couplings/couplingediting.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <limits>

namespace velmora {

CouplingConstantDialog::CouplingConstantDialog(CouplingTable& table, UserDialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Dialog), table_(table), dialogs_(dialogs),
      captionLabel_(new QLabel("Coupling Constant (G)", this)), couplingEdit_(new QLineEdit(this)),
      roundingNoteLabel_(new QLabel("Round off into single decimal places", this)),
      okButton_(new QPushButton("OK", this)), cancelButton_(new QPushButton("Cancel", this))
{
    setObjectName("Form2");
    setWindowTitle("Input");
    setFixedSize(kClientWidth, kClientHeight);
    QFont tahoma("Tahoma");
    tahoma.setPixelSize(13);
    setFont(tahoma);

    captionLabel_->setObjectName("Label1");
    captionLabel_->setGeometry(18, 10, 125, 16);
    couplingEdit_->setObjectName("CplngCnst");
    couplingEdit_->setGeometry(53, 32, 121, 24);
    // Lifts QLineEdit's default limit of 32767 characters, so long input is not cut off before it
    // is checked.
    couplingEdit_->setMaxLength(std::numeric_limits<int>::max());
    roundingNoteLabel_->setObjectName("Label2");
    roundingNoteLabel_->setGeometry(18, 58, 205, 16);
    QPalette red = roundingNoteLabel_->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    roundingNoteLabel_->setPalette(red);
    okButton_->setObjectName("OK");
    okButton_->setGeometry(42, 91, 75, 25);
    cancelButton_->setObjectName("Cancel");
    cancelButton_->setGeometry(123, 91, 75, 25);

    // The tab order runs OK, Cancel, edit box, and then starts again at OK.
    setTabOrder(okButton_, cancelButton_);
    setTabOrder(cancelButton_, couplingEdit_);

    connect(okButton_, &QPushButton::clicked, this, &CouplingConstantDialog::storeCouplingConstant);
    // Hiding keeps the object and the typed text, so the window can be shown again.
    connect(cancelButton_, &QPushButton::clicked, this, &QWidget::hide);
}

void CouplingConstantDialog::keyPressEvent(QKeyEvent* event)
{
    // Without a default button, which would change how OK looks.
    const int key = event->key();
    // Key_Return is the main key and Key_Enter the one on the number pad; both have to be handled.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (focusWidget() == cancelButton_)
            hide();
        else
            storeCouplingConstant();
        return;
    }
    if (key == Qt::Key_Escape) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CouplingConstantDialog::storeCouplingConstant()
{
    const CouplingConstantInput input = checkCouplingConstant(couplingEdit_->text().toStdString());
    // Shown before the verdict is tested, so the box holds the trimmed or rounded text even when
    // the row check below refuses to store it.
    couplingEdit_->setText(QString::fromStdString(input.text));
    if (input.verdict != CouplingConstantInput::Verdict::Accepted) {
        dialogs_.showMessage(this, QString::fromStdString(input.message));
        return;
    }
    // The dialog is not modal: rows may have been deleted since it was opened.
    if (!selectedRowExists(table_)) {
        // Below 1 covers both no selection and the heading row 0; otherwise the row lies past the
        // end, as after a deletion.
        const QString why = table_.row_selected < 1 ? QString("no row of the table is selected")
                                                    : QString("row %1 no longer exists").arg(table_.row_selected);
        dialogs_.showMessage(this, "The coupling constant was not stored: " + why +
                                       ". Select a cell of the row it belongs to and press OK again.");
        return;
    }
    // The cell gets the checked text and not a number, so it reads just as the edit box does. The
    // signal follows the write, so its receivers find the new value in the table.
    table_.setCell(ColCoupling, table_.row_selected, input.text);
    emit tableChanged();
    hide();
}

}  // namespace velmora
