/*
 * Runs one small modal dialog in three variants that differ in their texts and in the check behind
 * OK. The Kind picks both through textsOf and check, and okClicked stores a text in checked_ only
 * once that check accepts it. ask wraps building, running and reading the dialog in one call.
 */
#include "couplings/cellinputdialog.h"

#include "couplings/cellchecks.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace velmora {

namespace {

struct KindTexts {
    const char* objectName;
    const char* caption;
    const char* note;
};

KindTexts textsOf(CellInputDialog::Kind kind)
{
    switch (kind) {
    case CellInputDialog::Kind::Spin2:
        return {"SpinInput", "Nuclear Spin x 2", "A whole number from 1 to 20"};
    case CellInputDialog::Kind::Abundance:
        return {"AbundanceInput", "Abundance (%)", "Round off into two decimal places"};
    // Leaves the switch for the return after it, so every path yields a value without a default
    // label, which would keep compilers from warning about an unhandled Kind.
    case CellInputDialog::Kind::OtherCount:
        break;
    }
    return {"CountInput", "No. of Coupled Nuclei", "A whole number from 31 to 100"};
}

// The limits live in the called checks and are repeated as words in textsOf, so a changed limit
// has to be changed in both.
CellInput check(CellInputDialog::Kind kind, std::string_view typed)
{
    switch (kind) {
    case CellInputDialog::Kind::Spin2:
        return checkSpin2(typed);
    case CellInputDialog::Kind::Abundance:
        return checkAbundance(typed);
    case CellInputDialog::Kind::OtherCount:
        break;
    }
    return checkOtherCount(typed);
}

}  // namespace

CellInputDialog::CellInputDialog(Kind kind, const QString& current, UserDialogs& dialogs, QWidget* parent)
    : QDialog(parent), kind_(kind), dialogs_(dialogs), caption_(new QLabel(this)), value_(new QLineEdit(current, this)),
      note_(new QLabel(this)), ok_(new QPushButton("OK", this)), cancel_(new QPushButton("Cancel", this))
{
    const KindTexts texts = textsOf(kind);
    setObjectName(texts.objectName);
    setWindowTitle("Input");
    // The children sit at fixed coordinates without a layout, so the window must not be resized.
    setFixedSize(kClientWidth, kClientHeight);
    QFont tahoma("Tahoma");
    tahoma.setPixelSize(13);
    setFont(tahoma);

    caption_->setObjectName("caption");
    caption_->setText(texts.caption);
    caption_->setGeometry(18, 10, 205, 16);
    value_->setObjectName("value");
    value_->setGeometry(53, 32, 121, 24);
    note_->setObjectName("note");
    note_->setText(texts.note);
    note_->setGeometry(18, 58, 205, 16);
    QPalette red = note_->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    note_->setPalette(red);
    ok_->setObjectName("ok");
    ok_->setGeometry(42, 91, 75, 25);
    // In a QDialog the default button also answers Return from the edit box.
    ok_->setDefault(true);
    cancel_->setObjectName("cancel");
    cancel_->setGeometry(123, 91, 75, 25);

    setTabOrder(value_, ok_);
    setTabOrder(ok_, cancel_);
    // With the current text selected, the first typed character replaces it.
    value_->selectAll();
    value_->setFocus();

    connect(ok_, &QPushButton::clicked, this, &CellInputDialog::okClicked);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

std::optional<QString> CellInputDialog::ask(Kind kind, const QString& current, UserDialogs& dialogs, QWidget* parent)
{
    CellInputDialog dialog(kind, current, dialogs, parent);
    // The result of exec() can be ignored: checked_ is filled only just before accept(), so Cancel
    // leaves it empty.
    dialog.exec();
    return dialog.checkedText();
}

void CellInputDialog::okClicked()
{
    const CellInput input = check(kind_, value_->text().toStdString());
    // Written back before the verdict is looked at, so a refused text shows trimmed behind the
    // message and an accepted one in its checked form: a count typed as "031" becomes "31".
    value_->setText(QString::fromStdString(input.text));
    if (!input.accepted) {
        dialogs_.showMessage(this, QString::fromStdString(input.message));
        return;
    }
    checked_ = value_->text();
    accept();
}

}  // namespace velmora
