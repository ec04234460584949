#pragma once
// Form1: the main window. Its controls are the program's parameter store: every handler reads
// them at the moment of use.

#include "engine/calculation.h"
#include "engine/couplingtable.h"
#include "export/dirmemory.h"
#include "observed/observedspectrum.h"
#include "display/spectrumpicture.h"
#include "app/stepping.h"

#include <QMainWindow>

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QTableWidget;

namespace velmora {

class CouplingConstantDialog;
class CouplingEditor;
class CouplingGrid;
class PaintBox;
class SpinEdit;
class TForm3;
class TForm4;
class UpDown;
class UserDialogs;

// The main window's controls, under the names the handlers use.
struct Form1Controls {
    QWidget* surface = nullptr;  // the window surface that holds the controls
    PaintBox* PaintBox1 = nullptr;
    QLineEdit* gauss_min = nullptr;
    QLineEdit* gauss_max = nullptr;
    QTableWidget* StringGrid1 = nullptr;
    SpinEdit* col_selected = nullptr;
    SpinEdit* row_selected = nullptr;
    QPushButton* Add_Nucleus = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Calculate = nullptr;
    QPushButton* initialize_xrange = nullptr;

    QLineEdit* sigma_disp = nullptr;
    UpDown* Sigma_100 = nullptr;
    UpDown* Sigma_10 = nullptr;
    UpDown* Sigma_1 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QLineEdit* sigma2_disp = nullptr;
    UpDown* Sigma2_100 = nullptr;
    UpDown* Sigma2_10 = nullptr;
    UpDown* sigma2_1 = nullptr;
    QLineEdit* Y_factor = nullptr;
    UpDown* Y_factor_1000 = nullptr;
    UpDown* Y_factor_100 = nullptr;
    UpDown* Y_factor_10 = nullptr;

    SpinEdit* no_points = nullptr;
    SpinEdit* X_Scale = nullptr;
    QLineEdit* X_Scale_Disp = nullptr;
    SpinEdit* Y_Margin = nullptr;
    QLineEdit* Y_Margin_Disp = nullptr;

    SpinEdit* Obs_Disp = nullptr;
    SpinEdit* Obs_Center = nullptr;
    QLineEdit* Center_Field = nullptr;
    SpinEdit* Field_Fine = nullptr;
    SpinEdit* Y_scale = nullptr;
    SpinEdit* Y_offset = nullptr;

    QMenuBar* MainMenu1 = nullptr;
    QMenu* File1 = nullptr;
    QAction* ImportObservedESRSpectrum1 = nullptr;
    QAction* SaveCalculatedSpectrum1 = nullptr;
    QAction* SaveObservedandCalculatedData1 = nullptr;
    QAction* SavePicture1 = nullptr;
    QAction* Exit1 = nullptr;
    QAction* ResizableSpectralWindow1 = nullptr;
    QAction* Help1 = nullptr;
};

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // Builds the main window with every control at its default, then Form2, Form3 and Form4,
    // all hidden. Nothing is calculated. Message boxes and file dialogs go through `dialogs`.
    explicit TForm1(UserDialogs& dialogs, DirMemory dirMemory = {}, QWidget* parent = nullptr);
    ~TForm1() override;

    const Form1Controls& ui() const { return ui_; }
    UserDialogs& dialogs() { return dialogs_; }

    // The coupling table shown in StringGrid1; refreshTable() shows changes made here.
    CouplingTable& table() { return table_; }
    const Calculator& calculator() const { return calculator_; }

    // The imported spectrum (nobs = 0 until an import); the overlay reads it only through
    // ObservedSpectrum::point. Setting it does not redraw.
    const ObservedSpectrum& observedSpectrum() const { return observed_; }
    void setObservedSpectrum(ObservedSpectrum observed);
    // The overlay controls' current values.
    Overlay overlay() const;

    // What Calculate hands to the engine, read from the controls now.
    CalcSettings calcSettings() const;

    // dirinfo0 and dirinfo; FileDum, the path last chosen in the import dialog.
    DirMemory& dirMemory() { return dirMemory_; }
    const QString& fileDum() const { return FileDum; }
    void setFileDum(const QString& path) { FileDum = path; }

    CouplingConstantDialog* form2() const { return form2_.get(); }
    CouplingEditor* couplingEditor() const { return editor_; }
    TForm3* form3() const { return form3_.get(); }
    TForm4* form4() const { return form4_.get(); }

    // What ends the program (File > Exit, closing this window). By default the event loop
    // ends with status 0; tests put a recorder here.
    void setQuitFunction(std::function<void()> quit) { quit_ = std::move(quit); }

public slots:
    void CalculateClick();

    void Sigma_100UpClick();
    void Sigma_100DownClick();
    void Sigma_10UpClick();
    void Sigma_10DownClick();
    void Sigma_1UpClick();
    void Sigma_1DownClick();
    void Sigma2_100UpClick();
    void Sigma2_100DownClick();
    void Sigma2_10UpClick();
    void Sigma2_10DownClick();
    void sigma2_1UpClick();
    void sigma2_1DownClick();
    void Y_factor_1000UpClick();
    void Y_factor_1000DownClick();
    void Y_factor_100UpClick();
    void Y_factor_100DownClick();
    void Y_factor_10UpClick();
    void Y_factor_10DownClick();
    void X_ScaleChange();
    void Y_MarginChange();
    void CheckBox1Click();

    void Obs_DispChange();
    void Obs_CenterChange();
    void Field_FineChange();

    void ResizableSpectralWindow1Click();
    void Help1Click();
    // Opens the fit window (mainwindow_fit.cpp).
    void Fit1Click();
    void Exit1Click();

    // Filled in by the observed-spectrum import and the exporters.
    void ImportObservedESRSpectrum1Click();
    void SaveCalculatedSpectrum1Click();
    void SaveObservedandCalculatedData1Click();
    // File > Save_Picture: the plot as a PNG or SVG file (mainwindow_picture.cpp).
    void SavePicture1Click();

    // The coupling-table editing (the editor also answers the buttons and the grid itself).
    void Add_NucleusClick();
    void Button2Click();
    // A mouse press on the window surface outside any control; point in surface coordinates.
    void FormMouseDown(QPoint point);

    // Shows the table model in StringGrid1 again.
    void refreshTable();
    // Shows table().col_selected and row_selected in their spin edits.
    void syncSelection();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildMenu();
    void connectHandlers();
    QTableWidget* createStringGrid(QWidget* parent);
    std::unique_ptr<CouplingConstantDialog> createForm2();
    void step(QLineEdit* box, Stepper stepper, StepDirection direction);
    // The calculated spectrum, the overlay and the plot window as the controls hold them now.
    PictureInput pictureInput() const;
    void drawPictures();
    void FormClose();

    UserDialogs& dialogs_;
    DirMemory dirMemory_;
    QString FileDum;
    CouplingTable table_;
    Calculator calculator_;
    ObservedSpectrum observed_;
    Form1Controls ui_;
    std::function<void()> quit_;
    // Set once the program is ending: controls losing their focus as the window goes must not
    // run Calculate any more.
    bool closing_ = false;

    CouplingGrid* grid_ = nullptr;
    CouplingEditor* editor_ = nullptr;
    std::unique_ptr<CouplingConstantDialog> form2_;
    std::unique_ptr<TForm3> form3_;
    std::unique_ptr<TForm4> form4_;
};

using MainWindow = TForm1;

} // namespace velmora
