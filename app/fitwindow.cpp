#include "app/fitwindow.h"

#include "couplings/couplingconstant.h"
#include "document/fitapply.h"
#include "document/document.h"
#include "dialogs/userdialogs.h"
#include "document/specieslist.h"
#include "document/stepping.h"
#include "engine/numtext.h"
#include "fit/fitreport.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace velmora {

namespace {

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

// The line shape as the fit reads it: the default for Gaussian lines.
LineShapeSettings fitShapeOf(const Document& document)
{
    const CalcRequest& r = document.request();
    return r.shape == LineShape::Gaussian ? LineShapeSettings{} : r.lineShapeOf(document.currentSpecies());
}

// Everything the fit reads, copied from the document on the user-interface thread: the grid
// species' table and the settings Calculate uses.
FitInput fitInputOf(const Document& document, std::vector<bool> free)
{
    const CalcRequest& r = document.request();
    const ViewState& v = document.view();
    FitInput input;
    input.table = document.gridTable();
    CalcSettings& s = input.settings;
    s.xScaleDisp = ratioText(xScaleTenths(r), 10);
    s.sigma = r.sigmaText;
    s.no_points = r.points;
    s.broad = r.broad.on;
    s.sigma2 = v.broadSigmaText;
    s.yFactor = v.broadFactorText;
    s.lineShape = fitShapeOf(document);
    s.frequency = frequencyText(r);
    s.positions = r.positions;
    s.fieldRange = document.fieldRange();
    s.fieldRange.observed = r.range.observed;
    input.observed = document.observed();
    input.overlay = r.overlay;
    input.free = std::move(free);
    return input;
}

QPushButton* addButton(QHBoxLayout* layout, const char* name, const char* caption)
{
    auto* button = new QPushButton(QString::fromLatin1(caption));
    button->setObjectName(QString::fromLatin1(name));
    layout->addWidget(button);
    return button;
}

}  // namespace

FitWindow::FitWindow(Document& document, UserDialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Window), document_(document), dialogs_(dialogs),
      fit_([](const FitInput& input, const std::atomic<bool>& cancel, const FitProgressCallback& progress) {
          return fitSpectrum(input, cancel, progress);
      })
{
    setObjectName(QStringLiteral("FitWindow"));
    setWindowTitle(QStringLiteral("Fit"));

    auto* layout = new QVBoxLayout(this);
    auto* listHolder = new QWidget(this);
    list_ = new QGridLayout(listHolder);
    layout->addWidget(listHolder);

    residuals_ = new QLabel(this);
    residuals_->setObjectName(QStringLiteral("residuals"));
    layout->addWidget(residuals_);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("progress"));
    progress_->setRange(0, 1);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    layout->addWidget(progress_);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("status"));
    status_->setWordWrap(true);
    layout->addWidget(status_);
    // Why a result should not be trusted, in red; empty for a good fit.
    quality_ = new QLabel(this);
    quality_->setObjectName(QStringLiteral("fitQuality"));
    quality_->setWordWrap(true);
    quality_->setStyleSheet(QStringLiteral("color: red"));
    layout->addWidget(quality_);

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
    stopFit();
}

void FitWindow::reload()
{
    if (isRunning())
        return;
    while (QLayoutItem* item = list_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    ticks_.clear();
    rows_.clear();
    result_.reset();

    const QStringList headings{QStringLiteral("Parameter"), QStringLiteral("Start"),
                               QStringLiteral("Fitted \u00b1 standard error"), QStringLiteral("Rounded")};
    for (int c = 0; c < headings.size(); ++c)
        list_->addWidget(new QLabel(QStringLiteral("<b>%1</b>").arg(headings[c])), 0, c);
    listed_ = fitParameters(document_.gridTable(), fitShapeOf(document_));
    const std::vector<FitParameter>& parameters = listed_;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const int line = static_cast<int>(i) + 1;
        Row row{new QCheckBox(qs(parameters[i].label)), new QLabel, new QLabel, new QLabel};
        row.tick->setChecked(parameters[i].freeByDefault);
        list_->addWidget(row.tick, line, 0);
        list_->addWidget(row.start, line, 1);
        list_->addWidget(row.fitted, line, 2);
        list_->addWidget(row.rounded, line, 3);
        ticks_.push_back(row.tick);
        rows_.push_back(row);
    }
    residuals_->clear();
    status_->clear();
    quality_->clear();
    progress_->setRange(0, 1);
    progress_->setValue(0);
    updateButtons();
}

QString oneSpeciesMessage(std::size_t count)
{
    return QStringLiteral("The fit varies one species, and %1 species are loaded: fitting the grid's species alone "
                          "would leave the others out. Keep one species (Model > Species\u2026) to fit it.")
        .arg(count);
}

QString FitWindow::startText(int index) const
{
    return rows_.at(static_cast<std::size_t>(index)).start->text();
}

QString FitWindow::fittedText(int index) const
{
    return rows_.at(static_cast<std::size_t>(index)).fitted->text();
}

QString FitWindow::roundedText(int index) const
{
    return rows_.at(static_cast<std::size_t>(index)).rounded->text();
}

void FitWindow::startFit()
{
    if (isRunning())
        return;
    if (document_.request().species.size() > 1) {
        dialogs_.showMessage(this, oneSpeciesMessage(document_.request().species.size()));
        return;
    }
    // Everything the fit reads is copied here, on the user-interface thread.
    std::vector<bool> free;
    for (const QCheckBox* tick : ticks_)
        free.push_back(tick->isChecked());
    FitInput input = fitInputOf(document_, std::move(free));
    const std::vector<FitParameter> parameters = fitParameters(input.table, input.settings.lineShape);
    const bool sameList = std::equal(parameters.begin(), parameters.end(), listed_.begin(), listed_.end(),
                                     [](const FitParameter& a, const FitParameter& b) {
                                         return a.kind == b.kind && a.row == b.row && a.label == b.label;
                                     });
    if (!sameList) {
        // The table changed since the list was made: the ticks may stand for other rows.
        reload();
        status_->setText(QStringLiteral("The coupling table has changed; the list was renewed. Press Fit again."));
        return;
    }
    tableAtStart_ = input.table;
    observedAtStart_ = input.observed;
    result_.reset();
    for (const Row& row : rows_) {
        row.fitted->clear();
        row.rounded->clear();
    }
    residuals_->clear();
    quality_->clear();
    status_->setText(QStringLiteral("Fitting..."));
    progress_->setRange(0, 0);

    cancelRequested_ = false;
    const int run = ++run_;
    // Only queued calls reach the window from the worker: the destructor joins the worker
    // before the window goes, and a stale run number drops what a stopped fit left queued.
    worker_ = std::thread([this, run, fit = fit_, input = std::move(input)] {
        const auto report = [this, run](const FitProgress& p) {
            QMetaObject::invokeMethod(
                this, [this, run, p] { showProgress(run, p); }, Qt::QueuedConnection);
        };
        auto result = std::make_shared<FitResult>(fit(input, cancelRequested_, report));
        QMetaObject::invokeMethod(
            this, [this, run, result] { finishFit(run, std::move(*result)); }, Qt::QueuedConnection);
    });
    updateButtons();
}

void FitWindow::cancelFit()
{
    if (!isRunning())
        return;
    cancelRequested_ = true;
    status_->setText(QStringLiteral("Cancelling..."));
    cancel_->setEnabled(false);
}

void FitWindow::showProgress(int run, const FitProgress& p)
{
    if (run != run_ || !isRunning())
        return;
    progress_->setRange(0, p.stages);
    progress_->setValue(p.stage);
    if (!cancelRequested_)
        status_->setText(QStringLiteral("Stage %1 of %2, iteration %3, RMS residual %4")
                             .arg(p.stage)
                             .arg(p.stages)
                             .arg(p.iteration)
                             .arg(qs(formatFixed(p.rms, 0, 3))));
}

void FitWindow::finishFit(int run, FitResult result)
{
    if (run != run_ || !isRunning())
        return;
    // The worker has posted its last call and is ending.
    worker_.join();
    progress_->setRange(0, 1);
    progress_->setValue(result.error ? 0 : 1);
    if (result.cancelled) {
        status_->setText(QStringLiteral("The fit was cancelled."));
    } else if (result.error) {
        status_->setText(qs(*result.error));
        dialogs_.showMessage(this, qs(*result.error));
    } else {
        for (std::size_t i = 0; i < result.values.size() && i < rows_.size(); ++i) {
            const FittedValue& v = result.values[i];
            rows_[i].start->setText(qs(fitStartText(v)));
            rows_[i].fitted->setText(qs(fitFittedText(v)));
            rows_[i].rounded->setText(qs(v.text));
        }
        residuals_->setText(qs(fitResidualsText(result)));
        status_->setText(
            QStringLiteral("Fitted in %1 iterations. Apply writes the rounded values.").arg(result.iterations));
        if (result.poor())
            quality_->setText(qs(fitQualityText(result)));
        result_ = std::move(result);
    }
    updateButtons();
    emit fitEnded();
}

void FitWindow::stopFit()
{
    if (!isRunning())
        return;
    cancelRequested_ = true;
    worker_.join();
    ++run_;
}

void FitWindow::applyResult()
{
    if (!result_ || isRunning())
        return;
    // A fitted coupling must be one the coupling constant dialog would take as it is.
    const auto acceptedAsIs = [](const std::string& text) {
        const CouplingConstantInput check = checkCouplingConstant(text);
        return check.verdict == CouplingConstantInput::Verdict::Accepted && check.text == text;
    };
    const FitApplyPlan plan = planFitApply(tableAtStart_, observedAtStart_, document_.gridTable(), document_.observed(),
                                           *result_, acceptedAsIs);
    if (plan.refusal) {
        dialogs_.showMessage(this, qs(*plan.refusal));
        return;
    }
    // Applied once: the table then holds the rounded values.
    result_.reset();
    updateButtons();
    status_->setText(QStringLiteral("Applied."));
    document_.edit(QStringLiteral("Apply fit"),
                   [&](CalcRequest& r) { applyFitPlan(plan, r, document_.currentSpecies()); });
    emit calculateRequested();
}

void FitWindow::updateButtons()
{
    const bool running = isRunning();
    start_->setEnabled(!running);
    cancel_->setEnabled(running && !cancelRequested_);
    apply_->setEnabled(!running && result_.has_value());
    for (QCheckBox* tick : ticks_)
        tick->setEnabled(!running);
}

void FitWindow::closeEvent(QCloseEvent* event)
{
    // Closing discards: a running fit is cancelled, a result forgotten at the next Fit.
    stopFit();
    updateButtons();
    status_->clear();
    event->accept();
}

}  // namespace velmora
