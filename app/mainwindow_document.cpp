// The main window and its document: every control's edit handed to the document, and the
// document shown again on every control, panel and caption after each of its changes.

#include "app/mainwindow.h"

#include "app/appinfo.h"
#include "app/fieldrangepanel.h"
#include "app/lineshapepanel.h"
#include "app/spinedit.h"
#include "app/speciespanel.h"
#include "couplings/couplinggrid.h"
#include "display/resizablewindow.h"
#include "document/stepping.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

namespace velmora {

namespace {

// Same cells and the same selection.
bool sameTable(const CouplingTable& a, const CouplingTable& b)
{
    return sameCells(a, b) && a.col_selected == b.col_selected && a.row_selected == b.row_selected;
}

void showText(QLineEdit* box, const std::string& text)
{
    const QString shown = QString::fromStdString(text);
    if (box->text() != shown)
        box->setText(shown);
}

void showValue(SpinEdit* spin, int value)
{
    if (spin->value() != value)
        spin->setValue(value);
}

// The undo and redo entries' captions as the edit menu has always made them.
QString prefixed(const QString& prefix, const QString& label)
{
    return label.isEmpty() ? prefix : prefix + QLatin1Char(' ') + label;
}

}  // namespace

void MainWindow::connectDocumentEdits()
{
    // Each control hands its value to the document, then runs its handler; showing the document
    // is no edit.
    const auto edit = [this](auto action) {
        return [this, action] {
            if (!showing_)
                action();
        };
    };
    const auto readOverlay = [this] {
        document_->setOverlay(
            {ui_.Obs_Center->value(), ui_.Field_Fine->value(), ui_.Y_scale->value(), ui_.Y_offset->value()});
    };
    connect(ui_.X_Scale, &SpinEdit::changed, this, edit([this] {
                document_->setXScaleTenths(ui_.X_Scale->value());
                xScaleChanged();
            }));
    connect(ui_.Y_Margin, &SpinEdit::changed, this, edit([this] {
                document_->setYMargin(ui_.Y_Margin->value());
                yMarginChanged();
            }));
    connect(ui_.broadComponentBox, &QCheckBox::toggled, this, edit([this] {
                document_->setBroadOn(ui_.broadComponentBox->isChecked());
                calculate();
            }));
    connect(ui_.no_points, &SpinEdit::changed, this, edit([this] { document_->setPoints(ui_.no_points->value()); }));
    connect(ui_.Obs_Disp, &SpinEdit::changed, this, edit([this] {
                document_->setObsDisp(ui_.Obs_Disp->value());
                calculate();
            }));
    for (SpinEdit* spin : {ui_.Obs_Center, ui_.Y_scale, ui_.Y_offset})
        connect(spin, &SpinEdit::changed, this, edit([this, readOverlay] {
                    readOverlay();
                    overlayMoved();
                }));
    connect(ui_.Field_Fine, &SpinEdit::changed, this, edit([this, readOverlay] {
                readOverlay();
                calculate();
            }));
}

void MainWindow::recordTableChange()
{
    document_->editGridTable(table_);
}

void MainWindow::showDocument()
{
    if (showing_)
        return;
    showing_ = true;
    showSettings();
    showTableOfDocument();
    showSpecies();
    showAnalysisUnit();
    showDetection();
    showCouplingMHz();
    if (lineShapePanel_) {
        const LineShapeSettings shape = shownLineShape();
        if (!(shape == panelShape_)) {
            panelShape_ = shape;
            lineShapePanel_->setShownSettings(shape);
        }
        lineShapePanel_->refreshReadout();
    }
    if (fieldRangePanel_) {
        const FieldRangeSetting range = document_->fieldRange();
        if (!(range == panelRange_)) {
            panelRange_ = range;
            fieldRangePanel_->showSetting(range);
        }
    }
    showing_ = false;
    showHistory();
    updateTitle();
}

void MainWindow::showSettings()
{
    const CalcRequest& r = document_->request();
    const ViewState& v = document_->view();
    showText(ui_.sigma_disp, r.sigmaText);
    showText(ui_.sigma2_disp, v.broadSigmaText);
    showText(ui_.Y_factor, v.broadFactorText);
    if (ui_.broadComponentBox->isChecked() != r.broad.on)
        ui_.broadComponentBox->setChecked(r.broad.on);
    // A value still being typed beyond the bounds already stands for the one it will become.
    if (std::clamp(ui_.no_points->value(), ui_.no_points->minimum(), ui_.no_points->maximum()) != r.points)
        ui_.no_points->setValue(r.points);
    if (const int tenths = xScaleTenths(r); ui_.X_Scale->value() != tenths) {
        ui_.X_Scale->setValue(tenths);
        ui_.X_Scale_Disp->setText(QString::fromStdString(ratioText(tenths, 10)));
    }
    if (ui_.Y_Margin->value() != v.yMargin) {
        ui_.Y_Margin->setValue(v.yMargin);
        ui_.Y_Margin_Disp->setText(QString::fromStdString(ratioText(v.yMargin, 200)));
    }
    showValue(ui_.Obs_Disp, v.obsDisp);
    showValue(ui_.Obs_Center, r.overlay.obsCenter);
    showValue(ui_.Field_Fine, r.overlay.fieldFine);
    showValue(ui_.Y_scale, r.overlay.yScale);
    showValue(ui_.Y_offset, r.overlay.yOffset);
    for (QLineEdit* box : {ui_.gauss_min, resizableWindow_->gaussMin()})
        showText(box, v.gaussMin);
    for (QLineEdit* box : {ui_.gauss_max, resizableWindow_->gaussMax()})
        showText(box, v.gaussMax);
}

void MainWindow::showTableOfDocument()
{
    // The grid's copy follows the document only when the document's table moved: a change made
    // to the copy and not yet handed over stays.
    const CouplingTable& now = document_->gridTable();
    if (sameTable(now, shownTable_))
        return;
    shownTable_ = now;
    if (sameTable(now, table_))
        return;
    table_ = now;
    ui_.couplingGrid->refresh();
    syncSelection();
}

void MainWindow::showHistory()
{
    ui_.undoAction->setEnabled(document_->canUndo());
    ui_.undoAction->setText(prefixed(QStringLiteral("&Undo"), document_->undoText()));
    ui_.redoAction->setEnabled(document_->canRedo());
    ui_.redoAction->setText(prefixed(QStringLiteral("&Redo"), document_->redoText()));
}

void MainWindow::updateTitle()
{
    // With no project and nothing changed the caption is the classic one, to the byte.
    QString title = mainWindowCaption();
    if (!projectPath().isEmpty())
        title += QStringLiteral("- ") + QFileInfo(projectPath()).fileName();
    if (hasUnsavedChanges())
        title += QLatin1Char('*');
    if (title != windowTitle())
        setWindowTitle(title);
}

}  // namespace velmora
