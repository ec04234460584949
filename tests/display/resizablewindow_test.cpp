/*
 * Checks the resizable spectrum window through its widgets: the paint box fills the form, the two
 * range edits stick to the bottom corners, and a size change while shown asks for a new
 * calculation through calculateRequested. Qt Test runs the private slots one after another, and
 * each builds a form of its own, so no test depends on the size or visibility another one left.
 */
#include "display/paintbox.h"
#include "display/resizablewindow.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace velmora;

class ResizableWindowTest : public QObject {
    Q_OBJECT
private slots:
    void startsHiddenAtDesignSize();
    // Qt Test pairs this slot with the test of the same name by its _data suffix and runs that
    // test once per row.
    void editsStayInTheBottomCorners_data();
    void editsStayInTheBottomCorners();
    void resizingAShownWindowAsksForCalculate();
    void resizingAHiddenWindowAsksForNothingUntilShown();
    void closingOnlyHides();
};

void ResizableWindowTest::startsHiddenAtDesignSize()
{
    ResizableSpectrumWindow form;
    QVERIFY(!form.isVisible());
    QCOMPARE(form.windowTitle(), QStringLiteral("Resizable Spectral Window"));
    QCOMPARE(form.size(), QSize(1010, 489));
    // Drawn on while hidden: the paint box has its size already.
    QCOMPARE(form.plot()->geometry(), QRect(0, 0, 1010, 489));
    // The edits are 60 by 24, so their corners follow from the form: 489 - 24 = 465 and 1010 - 60
    // = 950.
    QCOMPARE(form.gaussMin()->geometry(), QRect(0, 465, 60, 24));
    QCOMPARE(form.gaussMax()->geometry(), QRect(950, 465, 60, 24));
    QCOMPARE(form.gaussMin()->text(), QStringLiteral("-50"));
    QCOMPARE(form.gaussMax()->text(), QStringLiteral("50"));
    QVERIFY(form.gaussMin()->isReadOnly());
    QCOMPARE(form.gaussMax()->alignment(), Qt::AlignCenter);
    QCOMPARE(form.gaussMin()->font().pixelSize(), 13);
}

void ResizableWindowTest::editsStayInTheBottomCorners_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("smaller") << QSize(600, 300);
    QTest::newRow("larger") << QSize(1200, 700);
}

void ResizableWindowTest::editsStayInTheBottomCorners()
{
    QFETCH(QSize, size);
    ResizableSpectrumWindow form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.resize(size);
    QCOMPARE(form.plot()->size(), size);
    QCOMPARE(form.gaussMin()->pos(), QPoint(0, size.height() - 24));
    QCOMPARE(form.gaussMax()->pos(), QPoint(size.width() - 60, size.height() - 24));
}

void ResizableWindowTest::resizingAShownWindowAsksForCalculate()
{
    ResizableSpectrumWindow form;
    // Connected before show(), so a signal sent by showing itself would be counted.
    QSignalSpy spy(&form, &ResizableSpectrumWindow::calculateRequested);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Showing alone is answered by the show command's own Calculate.
    QCOMPARE(spy.count(), 0);
    form.resize(700, 400);
    QCOMPARE(spy.count(), 1);
    // Qt sends no resize event for an unchanged size, so the count stays; 701 is one pixel more
    // and counts again.
    form.resize(700, 400);
    QCOMPARE(spy.count(), 1);
    form.resize(701, 400);
    QCOMPARE(spy.count(), 2);
}

void ResizableWindowTest::resizingAHiddenWindowAsksForNothingUntilShown()
{
    ResizableSpectrumWindow form;
    QSignalSpy spy(&form, &ResizableSpectrumWindow::calculateRequested);
    form.resize(500, 300);
    QCOMPARE(spy.count(), 0);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(spy.count(), 0);
    // The layout must follow the size set while hidden: 500 - 60 = 440 and 300 - 24 = 276.
    QCOMPARE(form.plot()->size(), QSize(500, 300));
    QCOMPARE(form.gaussMax()->pos(), QPoint(440, 276));
}

void ResizableWindowTest::closingOnlyHides()
{
    ResizableSpectrumWindow form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // close() must be accepted and leave the object alive; the form is on the stack, so deleting
    // it on close would be an invalid delete.
    QVERIFY(form.close());
    QVERIFY(!form.isVisible());
    form.show();
    QVERIFY(form.isVisible());
}

QTEST_MAIN(ResizableWindowTest)
#include "resizablewindow_test.moc"
