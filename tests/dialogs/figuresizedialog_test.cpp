// The figure size question, driven through its real controls: typed sizes taken with Return,
// the unit switched with the values following it, the resolution asked for a PNG only.

#include "dialogs/figuresizedialog.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

using namespace velmora;

namespace {

// Ctrl+A selects the old value first, so the typed text replaces it instead of being added to it.
// No Return is sent: the caller decides whether the entry is taken or cancelled.
void typeInto(QAbstractSpinBox* box, const QString& text)
{
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, text);
}

}  // namespace

// Qt Test runs each private slot as a test. Each one builds its own dialogs, so none relies on
// what another has typed.
class FigureSizeDialogTest : public QObject {
    Q_OBJECT
private slots:
    void startsAtTheProposalAndReturnTakesWhatWasTyped();
    void switchingTheUnitKeepsTheSize();
    void theResolutionIsAskedForAPngOnly();
    void escapeCancels();
};

void FigureSizeDialogTest::startsAtTheProposalAndReturnTakesWhatWasTyped()
{
    FigureSizeDialog dialog(FigureSize{}, true);
    dialog.show();
    // A widget gets the keyboard focus only in an active window, so setFocus in typeInto depends
    // on this wait.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QCOMPARE(dialog.widthBox()->value(), 85.0);
    QCOMPARE(dialog.heightBox()->value(), 60.0);
    QCOMPARE(dialog.unitBox()->currentText(), QStringLiteral("mm"));
    QCOMPARE(dialog.resolutionBox()->value(), 600);
    typeInto(dialog.widthBox(), QStringLiteral("174.5"));
    typeInto(dialog.heightBox(), QStringLiteral("90"));
    typeInto(dialog.resolutionBox(), QStringLiteral("300"));
    // One Return must both take the 300 still being typed in this box and accept the dialog.
    QTest::keyClick(dialog.resolutionBox(), Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.size(), (FigureSize{174.5, 90, 300, LengthUnit::Millimetre}));
}

void FigureSizeDialogTest::switchingTheUnitKeepsTheSize()
{
    FigureSizeDialog dialog(FigureSize{}, true);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    dialog.unitBox()->setCurrentIndex(1);
    QCOMPARE(dialog.widthBox()->suffix(), QStringLiteral(" in"));
    // 85 / 25.4 is 3.34646, shown with three decimals.
    QCOMPARE(dialog.widthBox()->value(), 3.346);
    typeInto(dialog.heightBox(), QStringLiteral("2.5"));
    QTest::keyClick(dialog.heightBox(), Qt::Key_Return);
    const FigureSize chosen = dialog.size();
    QCOMPARE(chosen.unit, LengthUnit::Inch);
    // The millimetres must not be worked out again from the rounded display: 3.346 in is 84.988
    // mm, which this tolerance rejects. Only the height was typed, so it alone is converted: 2.5 x
    // 25.4 = 63.5.
    QVERIFY(qAbs(chosen.widthMm - 85) < 0.01);
    QCOMPARE(chosen.heightMm, 63.5);
    // Bounded as every export is: 40 to 1000 mm.
    QVERIFY(qAbs(dialog.heightBox()->minimum() * 25.4 - 40) < 0.03);
    // Proposed in inches, it opens in inches.
    FigureSizeDialog again(chosen, true);
    QCOMPARE(again.unitBox()->currentIndex(), 1);
    QCOMPARE(again.heightBox()->value(), 2.5);
}

void FigureSizeDialogTest::theResolutionIsAskedForAPngOnly()
{
    // The second argument says whether a resolution is asked for. The box exists either way and is
    // only disabled without it, so resolutionBox() can be used in both dialogs.
    FigureSizeDialog vector(FigureSize{}, false);
    QVERIFY(!vector.resolutionBox()->isEnabled());
    FigureSizeDialog raster(FigureSize{}, true);
    QVERIFY(raster.resolutionBox()->isEnabled());
    QCOMPARE(raster.resolutionBox()->minimum(), kMinFigureDpi);
    QCOMPARE(raster.resolutionBox()->maximum(), kMaxFigureDpi);
}

void FigureSizeDialogTest::escapeCancels()
{
    FigureSizeDialog dialog(FigureSize{}, true);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    typeInto(dialog.widthBox(), QStringLiteral("100"));
    QTest::keyClick(dialog.widthBox(), Qt::Key_Escape);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    // Rejected is also the result a dialog starts with, so it is the closed window that shows
    // Escape was handled.
    QVERIFY(!dialog.isVisible());
}

QTEST_MAIN(FigureSizeDialogTest)
#include "figuresizedialog_test.moc"
