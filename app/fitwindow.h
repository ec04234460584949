#pragma once
// The fit window: which parameters may vary, a fit run off the user-interface thread, the
// result with standard errors and residuals, and Apply into the document.

#include "engine/couplingtable.h"
#include "observed/observedspectrum.h"
#include "fit/spectrumfit.h"

#include <QWidget>

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

class QCheckBox;
class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;

namespace velmora {

class Document;
class UserDialogs;

// Why a fit is not run while the sample holds `count` species (more than one): the fit varies the
// grid species' values alone.
QString oneSpeciesMessage(std::size_t count);

class FitWindow : public QWidget {
    Q_OBJECT
public:
    // A free-standing window owned by `parent`; it reads the request and the observed spectrum
    // of `document`, and writes it, only on the user-interface thread, before a fit starts and at
    // Apply. Messages go through `dialogs`.
    FitWindow(Document& document, UserDialogs& dialogs, QWidget* parent);
    // Cancels a running fit and waits for its thread.
    ~FitWindow() override;

    // Lists the parameters of the grid species' table and line shape afresh, each ticked as
    // fitParameters says, and
    // forgets any result; does nothing while a fit runs.
    void reload();
    bool isRunning() const { return worker_.joinable(); }

    // What runs on the worker thread; fitSpectrum unless a test puts another here.
    using FitFunction = std::function<FitResult(const FitInput&, const std::atomic<bool>&, const FitProgressCallback&)>;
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
    QLabel* qualityLabel() const { return quality_; }
    // Start, fitted and rounded texts of list row `index` (from 0).
    QString startText(int index) const;
    QString fittedText(int index) const;
    QString roundedText(int index) const;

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
        QLabel* rounded;
    };
    void showProgress(int run, const FitProgress& progress);
    void finishFit(int run, FitResult result);
    // Cancels and joins a running fit; its result, still queued, is then ignored.
    void stopFit();
    void updateButtons();

    Document& document_;
    UserDialogs& dialogs_;
    QGridLayout* list_;
    std::vector<FitParameter> listed_;  // what the tick boxes stand for
    std::vector<QCheckBox*> ticks_;
    std::vector<Row> rows_;
    QPushButton* start_;
    QPushButton* cancel_;
    QPushButton* apply_;
    QPushButton* close_;
    QProgressBar* progress_;
    QLabel* status_;
    QLabel* residuals_;
    QLabel* quality_;

    // What the running or last fit read, to check at Apply that it still matches.
    CouplingTable tableAtStart_;
    ObservedSpectrum observedAtStart_;
    std::optional<FitResult> result_;

    FitFunction fit_;
    std::thread worker_;
    std::atomic<bool> cancelRequested_{false};
    int run_ = 0;  // numbers fits, so that a result queued by a stopped fit is dropped
};

}  // namespace velmora
