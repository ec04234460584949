#pragma once
// The nucleus menu's "Other isotope…": a search field above the magnetic isotopes, narrowed as
// one types. Return takes the first entry (or the one moved to with the arrow keys), a double
// click takes that entry, Escape closes with nothing chosen. It writes nothing itself: the
// caller reads chosen() and fills the row.

#include "engine/isotopes.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace velmora {

struct IsotopeChoice {
    const Isotope* isotope = nullptr;
    bool enriched = false;  // "enriched (100 %)" was ticked: the abundance is 100
};

class IsotopeChooser : public QDialog {
    Q_OBJECT
public:
    enum ListColumn { IsotopeColumn, ElementColumn, SpinColumn, AbundanceColumn, GnColumn };

    explicit IsotopeChooser(QWidget* parent = nullptr);

    // Opens the chooser modally; the choice, or none when it was closed without one.
    static std::optional<IsotopeChoice> choose(QWidget* parent);

    // The choice once the dialog was accepted; none before or after Escape / Cancel.
    std::optional<IsotopeChoice> chosen() const { return chosen_; }

    QLineEdit* searchField() const { return search_; }
    QTreeWidget* isotopeList() const { return list_; }
    QCheckBox* enrichedBox() const { return enriched_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

    // The isotope an entry of the list stands for.
    static const Isotope& isotopeOf(const QTreeWidgetItem& item);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void narrow(const QString& typed);
    void take(QTreeWidgetItem* item);

    QLineEdit* search_;
    QTreeWidget* list_;
    QCheckBox* enriched_;
    QPushButton* ok_;
    QPushButton* cancel_;
    std::optional<IsotopeChoice> chosen_;
};

}  // namespace velmora
