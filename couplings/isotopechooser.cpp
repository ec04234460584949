/*
 * A modal dialog that searches the isotopes while the user types and returns the one picked, with
 * the enriched tick. Each change of the search text rebuilds the list through narrow, which makes
 * the first match current so that Return can take it at once. Double-click, OK and Return all end
 * in take, which fills chosen_; cancelling leaves it empty. A list item carries its isotope's
 * index in isotopes(), which is how a picked item leads back to its isotope.
 */
#include "couplings/isotopechooser.h"

#include "couplings/isotopesearch.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr int kIsotopeIndexRole = Qt::UserRole;

}  // namespace

IsotopeChooser::IsotopeChooser(QWidget* parent)
    : QDialog(parent), search_(new QLineEdit(this)), list_(new QTreeWidget(this)),
      enriched_(new QCheckBox("enriched (100 %)", this)), ok_(new QPushButton("OK", this)),
      cancel_(new QPushButton("Cancel", this))
{
    setObjectName("IsotopeChooser");
    setWindowTitle("Other isotope");
    QFont tahoma("Tahoma");
    tahoma.setPixelSize(13);
    setFont(tahoma);

    search_->setObjectName("search");
    search_->setPlaceholderText("13C, C, carbon, 31 ...");
    search_->setClearButtonEnabled(true);
    // Key presses reach eventFilter before the field, which lets it hand the list's movement keys
    // on.
    search_->installEventFilter(this);

    list_->setObjectName("isotopes");
    list_->setColumnCount(5);
    list_->setHeaderLabels({"Isotope", "Element", "Spin I", "Natural abundance (%)", "g_n"});
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setAllColumnsShowFocus(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);

    enriched_->setObjectName("enriched");
    ok_->setObjectName("ok");
    cancel_->setObjectName("cancel");

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(enriched_);
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(search_);
    layout->addWidget(list_);
    layout->addLayout(buttons);
    resize(520, 440);

    setTabOrder(search_, list_);
    setTabOrder(list_, enriched_);
    setTabOrder(enriched_, ok_);
    setTabOrder(ok_, cancel_);

    connect(search_, &QLineEdit::textChanged, this, &IsotopeChooser::narrow);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { take(item); });
    connect(ok_, &QPushButton::clicked, this, [this] { take(list_->currentItem()); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    // textChanged has not fired yet, so the list is filled once by hand, as for an empty search.
    narrow({});
    search_->setFocus();
}

// exec() blocks until the dialog closes. Its result is not needed, because chosen() holds a value
// only after take.
std::optional<IsotopeChoice> IsotopeChooser::choose(QWidget* parent)
{
    IsotopeChooser chooser(parent);
    chooser.exec();
    return chooser.chosen();
}

// Reads back the index that narrow stored; an item without one would give 0, the first isotope.
const Isotope& IsotopeChooser::isotopeOf(const QTreeWidgetItem& item)
{
    return isotopes().at(item.data(IsotopeColumn, kIsotopeIndexRole).toULongLong());
}

void IsotopeChooser::narrow(const QString& typed)
{
    list_->clear();
    const Isotope* first = isotopes().data();
    for (const Isotope* iso : searchIsotopes(typed.toStdString())) {
        auto* item = new QTreeWidgetItem(list_);
        item->setText(IsotopeColumn, QString::fromStdString(isotopeName(*iso)));
        item->setText(ElementColumn, QString::fromStdString(iso->element));
        item->setText(SpinColumn, QString::fromStdString(spinFraction(iso->spin2)));
        item->setText(AbundanceColumn, QString::fromStdString(naturalAbundanceText(*iso)));
        item->setText(GnColumn, QString::fromStdString(iso->gnText));
        // The pointer difference is the index, which holds only while searchIsotopes returns
        // pointers into the isotopes() array itself; its third entry gives 2.
        item->setData(IsotopeColumn, kIsotopeIndexRole, QVariant::fromValue<qulonglong>(iso - first));
        for (const int col : {SpinColumn, AbundanceColumn, GnColumn})
            item->setTextAlignment(col, Qt::AlignRight | Qt::AlignVCenter);
    }
    // With no match topLevelItem(0) is null, so there is no current item and take does nothing.
    list_->setCurrentItem(list_->topLevelItem(0));
}

void IsotopeChooser::take(QTreeWidgetItem* item)
{
    if (!item)
        return;
    // The choice points into isotopes(), not into the list, so it does not depend on the items
    // that go with the dialog.
    chosen_ = IsotopeChoice{&isotopeOf(*item), enriched_->isChecked()};
    accept();
}

void IsotopeChooser::keyPressEvent(QKeyEvent* event)
{
    // Return from the search field, the list or the tick box takes the current entry; the
    // buttons handle it themselves when they have the focus.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Not passed on to QDialog, which would click its default button instead of taking the
        // entry.
        take(list_->currentItem());
        return;
    }
    QDialog::keyPressEvent(event);
}

bool IsotopeChooser::eventFilter(QObject* watched, QEvent* event)
{
    // The arrow keys move through the list while the typing goes on in the search field.
    if (watched == search_ && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // The list gets the key without getting the focus; returning true keeps the field from
            // acting on it as well.
            QCoreApplication::sendEvent(list_, event);
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace velmora
