#pragma once
// The Species panel (Model > Species…): the species of the sample with their weights, field
// shifts (g-values once a microwave frequency is set) and own line widths; adds, duplicates
// and removes species and chooses the one the main window's grid edits. The microwave
// frequency and the line positions sit here too, since they decide what the shift column
// means and where every species' lines fall. Not modal; it edits nothing itself: every change
// goes to the main window as a request, which applies it (and puts it on the undo stack) and
// shows the result here again.

#include "engine/request.h"

#include <QWidget>

#include <cstddef>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace velmora {

class SpeciesPanel : public QWidget {
    Q_OBJECT
public:
    // The list's columns.
    enum Column { NameColumn = 0, WeightColumn = 1, PlaceColumn = 2, SigmaColumn = 3 };

    explicit SpeciesPanel(QWidget* parent = nullptr);
    // Hiding the controls on the way out finishes an edit in progress; no signal of it may
    // reach this half-destroyed panel or the main window.
    ~SpeciesPanel() override;

    // Shows the request's species: one list row per species, `current` selected, the frequency
    // and the positions. Emits nothing.
    void showState(const CalcRequest& request, std::size_t current);

signals:
    void speciesChosen(int index);
    void addRequested();
    void duplicateRequested();
    void removeRequested();
    // A cell of the list edited by the user (column as above), the frequency text committed
    // (Enter or leaving the box), a line-positions button chosen.
    void cellEdited(int index, int column, const QString& text);
    void frequencyEdited(const QString& text);
    void positionsChosen(LinePositions positions);

private:
    bool showing_ = false;  // showState at work: the widgets' own signals are not the user's
    QTableWidget* list_ = nullptr;
    QPushButton* addButton_ = nullptr;
    QPushButton* duplicateButton_ = nullptr;
    QPushButton* removeButton_ = nullptr;
    QLineEdit* frequencyBox_ = nullptr;
    QRadioButton* firstOrderButton_ = nullptr;
    QRadioButton* exactButton_ = nullptr;
};

}  // namespace velmora
