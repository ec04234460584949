/*
 * Lists the model's parameters with a tick each, runs a fit on a worker thread and writes the
 * result back to the document when asked. startFit() copies the input and starts the worker; the
 * worker reports through queued calls to showProgress() and finishFit(), so widgets are touched
 * only on the user-interface thread. finishFit() keeps a good outcome in result_ until
 * applyResult() uses it or clearResult() drops it. The run number run_ ties each queued call to
 * its fit, and cancelRequested_ is the flag both threads share.
 */
#include "app/fitwindow.h"

#include "dialogs/userdialogs.h"
#include "document/document.h"
#include "document/fitapply.h"
#include "engine/numtext.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace velmora {

namespace {

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

// The button has no parent at first; it gets the window as parent when the row of buttons joins
// the window's layout.
QPushButton* addButton(QHBoxLayout* layout, const char* name, const char* caption)
{
    auto* button = new QPushButton(QString::fromLatin1(caption));
    button->setObjectName(QString::fromLatin1(name));
    layout->addWidget(button);
    return button;
}

QLabel* addLabel(QVBoxLayout* layout, const char* name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    layout->addWidget(label);
    return label;
}

std::vector<std::string> namesOf(const std::vector<ModelParameter>& parameters)
{
    std::vector<std::string> names;
    for (const ModelParameter& p : parameters)
        names.push_back(p.name);
    return names;
}

}  // namespace

FitWindow::FitWindow(Document& document, UserDialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), document_(document), dialogs_(dialogs),
      fit_([](const FitRequest& request, const std::atomic<bool>& cancel, const FitProgressCallback& progress) {
          return fitModel(request, cancel, progress);
      })
{
    setObjectName(QStringLiteral("FitWindow"));
    setWindowTitle(QStringLiteral("Fit"));

    auto* layout = new QVBoxLayout(this);
    auto* listHolder = new QWidget(this);
    list_ = new QGridLayout(listHolder);
    layout->addWidget(listHolder);

    residuals_ = addLabel(layout, "residuals", this);
    shares_ = addLabel(layout, "shares", this);
    // The correlations of the free values, rows and columns named as --free names them.
    correlationHeading_ = addLabel(layout, "correlationHeading", this);
    correlationHeading_->setText(QStringLiteral("Correlations of the fitted values:"));
    correlationHeading_->hide();
    correlation_ = new QTableWidget(this);
    correlation_->setObjectName(QStringLiteral("correlation"));
    correlation_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    correlation_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    correlation_->hide();
    layout->addWidget(correlation_);
    notes_ = addLabel(layout, "fitNotes", this);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("progress"));
    // The bar has three states: 0 of 1 when idle, an empty range as a busy sign, and stage of
    // stages once progress arrives.
    progress_->setRange(0, 1);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    layout->addWidget(progress_);
    status_ = addLabel(layout, "status", this);
    // Why a result should not be trusted, in red; empty for a good fit.
    quality_ = addLabel(layout, "fitQuality", this);
    quality_->setStyleSheet(QStringLiteral("color: red"));

    auto* buttons = new QHBoxLayout;
    start_ = addButton(buttons, "Start", "Fit");
    cancel_ = addButton(buttons, "Cancel", "Cancel");
    apply_ = addButton(buttons, "Apply", "Apply");
    close_ = addButton(buttons, "Close", "Close");
    layout->addLayout(buttons);

    connect(start_, &QPushButton::clicked, this, &FitWindow::startFit);
    connect(cancel_, &QPushButton::clicked, this, &FitWindow::cancelFit);
    connect(apply_, &QPushButton::clicked, this, &FitWindow::applyResult);
    connect(close_, &QPushButton::clicked, this, &QWidget::close);
    reload();
}

FitWindow::~FitWindow()
{
    // The worker uses members of this object, and destroying a std::thread that is still joinable
    // ends the program, so it is joined first.
    stopFit();
}

void FitWindow::reload()
{
    // The rows must keep matching the parameters of the fit in progress until its outcome is
    // shown.
    if (isRunning())
        return;
    while (QLayoutItem* item = list_->takeAt(0)) {
        // takeAt() only detaches the item from the layout; the widget and the item are deleted
        // separately.
        delete item->widget();
        delete item;
    }
    ticks_.clear();
    rows_.clear();

    const QStringList headings{QStringLiteral("Parameter"), QStringLiteral("Start"),
                               QStringLiteral("Fitted \u00b1 standard error")};
    for (int c = 0; c < headings.size(); ++c)
        list_->addWidget(new QLabel(QStringLiteral("<b>%1</b>").arg(headings[c])), 0, c);
    const std::vector<ModelParameter> parameters = modelParameters(document_.request());
    listed_ = namesOf(parameters);
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const int line = static_cast<int>(i) + 1;
        Row row{new QCheckBox(qs(parameters[i].label)), new QLabel, new QLabel};
        const std::string name = parameters[i].name;
        const auto kept = remembered_.find(name);
        // Ticks are remembered by name, so a choice survives even when the parameter moves to
        // another row or disappears for a while.
        row.tick->setChecked(kept != remembered_.end() ? kept->second : parameters[i].freeByDefault);
        row.tick->setToolTip(qs(name));
        // Connected after setChecked(), so only later changes are remembered and an untouched
        // parameter keeps following its default.
        connect(row.tick, &QCheckBox::toggled, this, [this, name](bool on) { remembered_[name] = on; });
        list_->addWidget(row.tick, line, 0);
        list_->addWidget(row.start, line, 1);
        list_->addWidget(row.fitted, line, 2);
        ticks_.push_back(row.tick);
        rows_.push_back(row);
    }
    clearResult();
    status_->clear();
    progress_->setRange(0, 1);
    progress_->setValue(0);
    updateButtons();
}

QString FitWindow::startText(int index) const
{
    return rows_.at(static_cast<std::size_t>(index)).start->text();
}

QString FitWindow::fittedText(int index) const
{
    return rows_.at(static_cast<std::size_t>(index)).fitted->text();
}

FitRequest FitWindow::fitRequestOf() const
{
    FitRequest request;
    request.start = document_.request();
    request.observed = document_.observed();
    // Every name, ticked or not: the window's ticks decide, not the defaults.
    for (std::size_t i = 0; i < ticks_.size(); ++i)
        (ticks_[i]->isChecked() ? request.free : request.fix).push_back(listed_[i]);
    // The overlay of the last applied fit is passed on only while the overlay controls and the
    // observed points are still those it belongs to; after a change to either, the request goes
    // without it.
    if (appliedOverlay_ && request.start.overlay == appliedControls_ &&
        request.observed.points() == appliedObserved_.points())
        request.overlay = appliedOverlay_;
    return request;
}

void FitWindow::startFit()
{
    if (isRunning())
        return;
    // Everything the fit reads is copied here, on the user-interface thread.
    FitRequest request = fitRequestOf();
    if (namesOf(modelParameters(request.start)) != listed_) {
        // The model changed since the list was made: the ticks may stand for other values.
        reload();
        // Set after reload(), which clears the status text.
        status_->setText(QStringLiteral("The model has changed; the list was renewed. Press Fit again."));
        return;
    }
    // Kept so that applyResult() can compare the fit's input with the document as it is by then.
    requestAtStart_ = request.start;
    observedAtStart_ = request.observed;
    clearResult();
    for (const Row& row : rows_)
        row.fitted->clear();
    status_->setText(QStringLiteral("Fitting..."));
    progress_->setRange(0, 0);

    // Reset before the thread starts; otherwise a flag left from an earlier cancel would stop the
    // new fit.
    cancelRequested_ = false;
    const int run = ++run_;
    // Only queued calls reach the window from the worker: the destructor joins the worker
    // before the window goes, and a stale run number drops what a stopped fit left queued.
    worker_ = std::thread([this, run, fit = fit_, request = std::move(request)] {
        const auto report = [this, run](const FitProgress& p) {
            QMetaObject::invokeMethod(
                this, [this, run, p] { showProgress(run, p); }, Qt::QueuedConnection);
        };
        // The shared pointer lets the queued call move the outcome on to finishFit() without
        // copying it; an outcome captured by value would be const inside the lambda.
        auto outcome = std::make_shared<FitOutcome>(fit(request, cancelRequested_, report));
        QMetaObject::invokeMethod(
            this, [this, run, outcome] { finishFit(run, std::move(*outcome)); }, Qt::QueuedConnection);
    });
    updateButtons();
}

void FitWindow::cancelFit()
{
    if (!isRunning())
        return;
    // Only asks the worker to stop. The run ends in finishFit() when the fit function returns, and
    // until then the window counts as running.
    cancelRequested_ = true;
    status_->setText(QStringLiteral("Cancelling..."));
    cancel_->setEnabled(false);
}

void FitWindow::showProgress(int run, const FitProgress& p)
{
    // If run 3 is stopped, stopFit() raises run_ to 4, and calls still queued with 3 are dropped
    // here.
    if (run != run_ || !isRunning())
        return;
    progress_->setRange(0, p.stages);
    progress_->setValue(p.stage);
    // Late progress must not overwrite the "Cancelling..." text.
    if (!cancelRequested_)
        status_->setText(QStringLiteral("Stage %1 of %2, iteration %3, RMS residual %4")
                             .arg(p.stage)
                             .arg(p.stages)
                             .arg(p.iteration)
                             .arg(qs(formatFixed(p.rms, 0, 3))));
}

void FitWindow::finishFit(int run, FitOutcome outcome)
{
    if (run != run_ || !isRunning())
        return;
    // The worker has posted its last call and is ending.
    worker_.join();
    progress_->setRange(0, 1);
    progress_->setValue(outcome.error ? 0 : 1);
    // Tested before the error, so a cancel by the user never opens a message box.
    if (outcome.cancelled) {
        status_->setText(QStringLiteral("The fit was cancelled."));
    } else if (outcome.error) {
        status_->setText(qs(*outcome.error));
        dialogs_.showMessage(this, qs(*outcome.error));
    } else {
        showOutcome(outcome);
        status_->setText(
            QStringLiteral("Fitted in %1 iterations. Apply writes the fitted values.").arg(outcome.iterations));
        // Moved last, because the lines above still read the outcome.
        result_ = std::move(outcome);
    }
    updateButtons();
    emit fitEnded();
}

void FitWindow::showOutcome(const FitOutcome& outcome)
{
    // Outcome and rows are matched by position; the second bound keeps the index within the list.
    for (std::size_t i = 0; i < outcome.parameters.size() && i < rows_.size(); ++i) {
        rows_[i].start->setText(qs(fitStartText(outcome.parameters[i])));
        rows_[i].fitted->setText(qs(fitFittedText(outcome.parameters[i])));
    }
    residuals_->setText(qs(fitResidualsText(outcome)));
    shares_->setText(qs(fitSharesText(outcome)));
    notes_->setText(qs(fitNotesText(outcome)));
    quality_->setText(qs(fitQualityText(outcome)));
    showCorrelation(outcome);
}

void FitWindow::showCorrelation(const FitOutcome& outcome)
{
    const int n = static_cast<int>(outcome.correlated.size());
    correlation_->clear();
    correlation_->setRowCount(n);
    correlation_->setColumnCount(n);
    QStringList names;
    // The entries of correlated are indexes into parameters, and row and column i of the matrix
    // belong to entry i. With entries 0 and 2, cell (0, 1) relates parameters 0 and 2.
    for (std::size_t index : outcome.correlated)
        names << qs(outcome.parameters.at(index).parameter.name);
    correlation_->setHorizontalHeaderLabels(names);
    correlation_->setVerticalHeaderLabels(names);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double c = outcome.correlation.at(static_cast<std::size_t>(i)).at(static_cast<std::size_t>(j));
            auto* item = new QTableWidgetItem(qs(correlationText(c)));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            correlation_->setItem(i, j, item);
        }
    // Every row in sight up to a dozen; beyond, the table scrolls.
    correlation_->resizeColumnsToContents();
    const int rows = std::min(n, 12);
    // Adds up header, frame and visible rows: a header of 24, a frame of 1 and three rows of 30
    // make 24 + 2 + 90 = 116 pixels.
    int height = correlation_->horizontalHeader()->height() + 2 * correlation_->frameWidth();
    for (int i = 0; i < rows; ++i)
        height += correlation_->rowHeight(i);
    // With 15 values 12 rows are counted and this height is added; with fewer it is added only
    // when the columns are wider than the view.
    if (rows < n || correlation_->horizontalHeader()->length() > correlation_->viewport()->width())
        height += correlation_->horizontalScrollBar()->sizeHint().height();
    correlation_->setMinimumHeight(height);
    // A single value would only be correlated with itself, so the table needs at least two.
    correlation_->setVisible(n > 1);
    correlationHeading_->setVisible(n > 1);
}

// Leaves the buttons alone, so callers must run updateButtons() afterwards, since Apply depends on
// result_.
void FitWindow::clearResult()
{
    result_.reset();
    residuals_->clear();
    shares_->clear();
    notes_->clear();
    quality_->clear();
    correlation_->clear();
    correlation_->setRowCount(0);
    correlation_->setColumnCount(0);
    correlation_->hide();
    correlationHeading_->hide();
}

void FitWindow::stopFit()
{
    if (!isRunning())
        return;
    // The flag has to be set before join(), or the wait would last for the whole fit. The calling
    // thread blocks until the fit function returns.
    cancelRequested_ = true;
    worker_.join();
    // The worker may have queued calls before it ended; the new number makes them stale, so
    // finishFit() does nothing and fitEnded is not emitted for this run.
    ++run_;
}

void FitWindow::applyResult()
{
    if (!result_ || isRunning())
        return;
    // The plan is made from the input at the start of the fit, the document as it is now and the
    // outcome. A refusal leaves the document and result_ untouched, so Apply can be tried again.
    const FitApplyPlan plan =
        planFitApply(requestAtStart_, observedAtStart_, document_.request(), document_.observed(), *result_);
    if (plan.refusal) {
        dialogs_.showMessage(this, qs(*plan.refusal));
        return;
    }
    appliedOverlay_ = result_->overlay;
    // Taken from the planned request, because that is what the document holds after the edit and
    // what fitRequestOf() compares with.
    appliedControls_ = plan.request.overlay;
    appliedObserved_ = observedAtStart_;
    // Applied once: a second Apply would write the same values as another step.
    result_.reset();
    updateButtons();
    status_->setText(QStringLiteral("Applied."));
    // The whole request is replaced in one named edit. The window's own state is settled by now,
    // so code reached from the edit or the signal finds no result left to apply.
    document_.edit(QStringLiteral("Apply fit"), [&](CalcRequest& r) { r = plan.request; });
    emit calculateRequested();
}

void FitWindow::updateButtons()
{
    const bool running = isRunning();
    start_->setEnabled(!running);
    // Disabled after the first press, as a second request to cancel would add nothing.
    cancel_->setEnabled(running && !cancelRequested_);
    apply_->setEnabled(!running && result_.has_value());
    // Locked during a fit so that the ticks keep showing which values it was started with.
    for (QCheckBox* tick : ticks_)
        tick->setEnabled(!running);
}

void FitWindow::closeEvent(QCloseEvent* event)
{
    // Closing discards: a running fit is cancelled, a result forgotten at the next Fit; the
    // ticks are kept.
    stopFit();
    updateButtons();
    status_->clear();
    event->accept();
}

}  // namespace velmora
