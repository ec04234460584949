// Model > Detection: the harmonic as three choices, the modulation amplitude and the detection
// phase through their dialogs, each change one undo step; the detection a spectrometer file
// states, offered on import; and each coupling's value in MHz beside gauss once a frequency is set.

#include "app/mainwindow.h"

#include "app/couplingmhzdelegate.h"
#include "app/detectionsettings.h"
#include "app/valueinputdialog.h"
#include "couplings/couplinggrid.h"
#include "dialogs/userdialogs.h"
#include "engine/numtext.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

namespace velmora {

namespace {

using DetectionChange = std::function<std::optional<std::string>(CalcRequest&)>;

}  // namespace

// Runs from buildModelMenu once modelMenu_ exists, and needs document_ too, because the closing
// showDetection reads the request to fill in the ticks and captions.
void MainWindow::buildDetectionMenu()
{
    detectionMenu_ = modelMenu_->addMenu(QStringLiteral("&Detection"));
    detectionMenu_->setObjectName(QStringLiteral("detectionMenu"));
    // An action group is exclusive by default, so ticking one harmonic clears the others.
    auto* harmonics = new QActionGroup(detectionMenu_);
    struct HarmonicEntry {
        const char* name;
        const char* text;
    };
    static constexpr HarmonicEntry entries[] = {{"absorptionAction", "&Absorption"},
                                                {"firstDerivativeAction", "&First derivative"},
                                                {"secondDerivativeAction", "&Second derivative"}};
    // The loop index is the harmonic itself: entries, harmonicActions_ and kMaxHarmonic must
    // agree, with row 0 absorption, row 1 the first derivative and row 2 the second.
    for (int harmonic = 0; harmonic <= kMaxHarmonic; ++harmonic) {
        QAction* action = detectionMenu_->addAction(QString::fromLatin1(entries[harmonic].text));
        action->setObjectName(QString::fromLatin1(entries[harmonic].name));
        action->setCheckable(true);
        harmonics->addAction(action);
        harmonicActions_[static_cast<std::size_t>(harmonic)] = action;
        // triggered comes from the user's choice and not from setChecked, so showDetection can
        // move the tick without starting another edit.
        connect(action, &QAction::triggered, this, [this, harmonic] { chooseHarmonic(harmonic); });
    }
    detectionMenu_->addSeparator();
    // Made without a caption, since the caption carries the current value; showDetection writes it
    // here and after each document change.
    modulationAction_ = detectionMenu_->addAction(QString());
    modulationAction_->setObjectName(QStringLiteral("modulationAction"));
    connect(modulationAction_, &QAction::triggered, this, &MainWindow::askModulationAmplitude);
    phaseAction_ = detectionMenu_->addAction(QString());
    phaseAction_->setObjectName(QStringLiteral("phaseAction"));
    connect(phaseAction_, &QAction::triggered, this, &MainWindow::askDetectionPhase);
    showDetection();
}

void MainWindow::showDetection()
{
    const CalcRequest& r = document_->request();
    for (std::size_t harmonic = 0; harmonic < harmonicActions_.size(); ++harmonic)
        harmonicActions_[harmonic]->setChecked(static_cast<int>(harmonic) == r.harmonic);
    // Absorption is recorded without field modulation.
    modulationAction_->setEnabled(r.harmonic != 0);
    const QString modulation =
        QStringLiteral("&Modulation amplitude: %1 G\u2026").arg(QString::fromStdString(formatGeneral(r.modAmp)));
    if (modulationAction_->text() != modulation)
        modulationAction_->setText(modulation);
    const QString phase = QStringLiteral("&Phase: %1\u00b0\u2026").arg(QString::fromStdString(formatGeneral(r.phase)));
    if (phaseAction_->text() != phase)
        phaseAction_->setText(phase);
}

// Tries the change on a copy of the request first. A refusal is shown and leaves the document
// untouched; an accepted change becomes one undo step named by what.
bool MainWindow::changeDetection(const QString& what, const DetectionChange& change)
{
    // Table edits not yet handed over go first, as their own step.
    recordTableChange();
    // Copied after the table edits are recorded, so the change is judged against the request that
    // includes them.
    CalcRequest changed = document_->request();
    if (const auto refusal = change(changed)) {
        dialogs_.showMessage(this, QString::fromStdString(*refusal));
        // The menu shows the detection as it is, not the refused choice.
        showDetection();
        return false;
    }
    // Three fields are carried over from the copy; whatever else the change may have set in it is
    // dropped.
    return document_->edit(what, [&](CalcRequest& r) {
        r.harmonic = changed.harmonic;
        r.modAmp = changed.modAmp;
        r.phase = changed.phase;
    });
}

// Qt has already moved the tick when this runs, which is why changeDetection calls showDetection
// again after a refusal.
void MainWindow::chooseHarmonic(int harmonic)
{
    changeDetection(QStringLiteral("Harmonic"), [harmonic](CalcRequest& r) { return setHarmonic(r, harmonic); });
}

void MainWindow::askModulationAmplitude()
{
    askDetectionValue({QStringLiteral("modulationInput"), QStringLiteral("Modulation amplitude"),
                       QStringLiteral("Modulation amplitude (G, peak to peak)"),
                       QStringLiteral("0 for none, at most %1 G").arg(QString::fromStdString(formatGeneral(kMaxWidth)))},
                      QStringLiteral("Modulation amplitude"), document_->request().modAmp, &setModulationText);
}

void MainWindow::askDetectionPhase()
{
    // One arg call replaces both %1 marks, so a limit printed as 90 would read "From -90 to 90".
    const QString bound = QString::fromStdString(formatGeneral(kMaxPhase));
    askDetectionValue({QStringLiteral("phaseInput"), QStringLiteral("Detection phase"),
                       QStringLiteral("Detection phase (degrees)"), QStringLiteral("From -%1 to %1").arg(bound)},
                      QStringLiteral("Detection phase"), document_->request().phase, &setPhaseText);
}

// Shared by the amplitude and the phase, which differ in their texts, current value and setter.
// The same setter checks the typed text and later applies it, so dialog and document follow one
// rule.
void MainWindow::askDetectionValue(const ValueInputDialog::Texts& texts, const QString& what, double current,
                                   DetectionTextSetter set)
{
    // Each check works on its own throwaway copy, so typing in the dialog changes nothing in the
    // document.
    const auto check = [this, set](const std::string& text) {
        CalcRequest trial = document_->request();
        return set(trial, text);
    };
    const std::optional<QString> typed =
        ValueInputDialog::ask(texts, QString::fromStdString(formatGeneral(current)), check, dialogs_, this);
    // No value means no edit. A typed one is set again on a new copy, because changeDetection may
    // record table edits first.
    if (typed)
        changeDetection(what, [&](CalcRequest& r) { return set(r, typed->toStdString()); });
}

// loadObservedFile calls this after offering the file's frequency, so the offer is worked out from
// the request as that step left it. With no offer, no question is asked.
void MainWindow::offerDetection(const StatedDetection& stated)
{
    const std::optional<DetectionOffer> offer = detectionOffer(document_->request(), stated);
    if (!offer || !dialogs_.askYesNo(this, QString::fromStdString(offer->question)))
        return;
    // Both values are set before detectionRefusal judges them together; the phase keeps its
    // present value.
    changeDetection(QStringLiteral("Recorded detection"), [&](CalcRequest& r) {
        r.harmonic = offer->harmonic;
        r.modAmp = offer->modAmp;
        return detectionRefusal(r);
    });
}

void MainWindow::installCouplingMHz()
{
    auto* delegate = new CouplingMHzDelegate([this] { return couplingMHzG(); }, ui_.couplingGrid);
    ui_.couplingGrid->setItemDelegateForColumn(ColCoupling, delegate);
}

// Returns the g value of the species in the grid, not a value in MHz. The frequency only decides
// whether there is a result: without one it is empty.
std::optional<double> MainWindow::couplingMHzG() const
{
    const CalcRequest& r = document_->request();
    if (!r.frequency)
        return std::nullopt;
    return r.species.at(document_->currentSpecies()).g;
}

// Repaints when g changes or appears or disappears with the frequency. Going from one frequency to
// another with the same g compares equal and paints nothing.
void MainWindow::showCouplingMHz()
{
    const std::optional<double> g = couplingMHzG();
    if (g == shownMHzG_)
        return;
    shownMHzG_ = g;
    ui_.couplingGrid->viewport()->update();
}

}  // namespace velmora
