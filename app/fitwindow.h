#pragma once
// The fit window: which values of the whole model may vary, a fit run off the user-interface
// thread, the result with standard errors, shares and correlations, and Apply into the document.

#include "engine/request.h"
#include "fit/modelfit.h"
#include "observed/observedspectrum.h"

#include <QWidget>

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class QCheckBox;
class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace velmora {

class Document;
class UserDialogs;

class FitWindow : public QWidget {
    Q_OBJECT
public:
    // A free-standing window owned by `parent`; it reads the request and the observed spectrum
    // of `document`, and writes it, only on the user-interface thread, before a fit starts and at
    // Apply. Messages go through `dialogs`.
    FitWindow(Document& document, UserDialogs& dialogs, QWidget* parent);
    // Cancels a running fit and waits for its thread.
    ~FitWindow() override;

    // Lists the values of the document's model afresh, each ticked as the user last left it (by
    // its name, for as long as the window lives) or else as the fit's defaults say, and forgets
    // any result; does nothing while a fit runs.
    void reload();
    bool isRunning() const { return worker_.joinable(); }

    // What runs on the worker thread; fitModel unless a test puts another here.
    using FitFunction =
        std::function<FitOutcome(const FitRequest&, const std::atomic<bool>&, const FitProgressCallback&)>;
    void setFitFunction(FitFunction fit) { fit_ = std::move(fit); }

    // For tests: the parameter tick boxes in list order, the buttons, the texts shown.
    const std::vector<QCheckBox*>& tickBoxes() const { return ticks_; }
    QPushButton* startButton() const { return start_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* applyButton() const { return apply_; }
    QPushButton* closeButton() const { return close_; }
    QProgressBar* progressBar() const { return progress_; }
    QLabel* statusLabel() const { return status_; }
    QLabel* residualsLabel() const { return residuals_; }
    QLabel* sharesLabel() const { return shares_; }
    QLabel* notesLabel() const { return notes_; }
    QLabel* qualityLabel() const { return quality_; }
    QTableWidget* correlationTable() const { return correlation_; }
    // Start and fitted texts of list row `index` (from 0).
    QString startText(int index) const;
    QString fittedText(int index) const;

signals:
    // A fit ended (finished, failed or cancelled) and its result is shown.
    void fitEnded();
    // Apply wrote the fitted values into the document: the spectrum is to be calculated again.
    void calculateRequested();

public slots:
    void startFit();
    void cancelFit();
    void applyResult();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct Row {
        QCheckBox* tick;
        QLabel* start;
        QLabel* fitted;
    };
    FitRequest fitRequestOf() const;
    void showProgress(int run, const FitProgress& progress);
    void finishFit(int run, FitOutcome outcome);
    void showOutcome(const FitOutcome& outcome);
    void showCorrelation(const FitOutcome& outcome);
    void clearResult();
    // Cancels and joins a running fit; its result, still queued, is then ignored.
    void stopFit();
    void updateButtons();

    Document& document_;
    UserDialogs& dialogs_;
    QGridLayout* list_;
    std::vector<std::string> listed_;  // the names the tick boxes stand for
    std::vector<QCheckBox*> ticks_;
    std::vector<Row> rows_;
    std::map<std::string, bool> remembered_;  // each name's tick as the user last set it
    QPushButton* start_;
    QPushButton* cancel_;
    QPushButton* apply_;
    QPushButton* close_;
    QProgressBar* progress_;
    QLabel* status_;
    QLabel* residuals_;
    QLabel* shares_;
    QLabel* notes_;
    QLabel* quality_;
    QLabel* correlationHeading_;
    QTableWidget* correlation_;

    // What the running or last fit read, to check at Apply that it still matches.
    CalcRequest requestAtStart_;
    ObservedSpectrum observedAtStart_;
    std::optional<FitOutcome> result_;
    // The overlay as the last applied fit left it, and the controls it came to: a next fit
    // starts from it while the controls and the spectrum are unchanged.
    std::optional<FitOverlay> appliedOverlay_;
    Overlay appliedControls_;
    ObservedSpectrum appliedObserved_;

    FitFunction fit_;
    std::thread worker_;
    std::atomic<bool> cancelRequested_{false};
    int run_ = 0;  // numbers fits, so that a result queued by a stopped fit is dropped
};

}  // namespace velmora
