/*
 * Operates the isotope chooser dialog as a user would, typing into the search field, using keys
 * and clicking, and then reads the outcome through chosen(). Typing filters the list, and
 * accepting with Return or a double click closes the dialog with an isotope and the enriched flag,
 * while Escape and Cancel close it with no choice. Each test shows its own chooser and waits for
 * the window to become active before sending input, because keyboard focus depends on an active
 * window. The last test passes a choice on to writeIsotope and checks the finished table row.
 */
#include "couplings/isotopechoice.h"
#include "couplings/isotopechooser.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace velmora;

namespace {

// Gives an empty string for an empty list, so a comparison fails with readable text and no null
// item is read.
QString firstListed(const IsotopeChooser& chooser)
{
    const QTreeWidgetItem* item = chooser.isotopeList()->topLevelItem(0);
    return item ? item->text(IsotopeChooser::IsotopeColumn) : QString();
}

// Gives an empty string when nothing was chosen, so comparing it with a name also proves that a
// choice exists.
QString chosenName(const IsotopeChooser& chooser)
{
    const auto choice = chooser.chosen();
    return choice ? QString::fromStdString(isotopeName(*choice->isotope)) : QString();
}

}  // namespace

// The choosers are opened with show() and not exec(), so the test function keeps control, sends
// the input itself and can still query the dialog after it has closed.
class IsotopeChooserTest : public QObject {
    Q_OBJECT
private slots:
    void opensWithEveryIsotopeAndTheSearchFieldFocused();
    void returnTakesTheFirstMatch_data();
    void returnTakesTheFirstMatch();
    void arrowKeysPickAnotherMatchWhileTyping();
    void enrichedTickComesBackWithTheChoice();
    void escapeClosesWithNothingChosen();
    void returnWithoutAnyMatchKeepsTheChooserOpen();
    void doubleClickTakesThatEntry();
    void platinumFromTheChooserWritesTheTablesAbundance();
};

void IsotopeChooserTest::opensWithEveryIsotopeAndTheSearchFieldFocused()
{
    IsotopeChooser chooser;
    chooser.show();
    QVERIFY(QTest::qWaitForWindowActive(&chooser));
    QCOMPARE(chooser.objectName(), QString("IsotopeChooser"));
    QCOMPARE(chooser.windowTitle(), QString("Other isotope"));
    // Holds only in an active window, hence the wait above; the user can type at once without
    // clicking.
    QCOMPARE(QApplication::focusWidget(), chooser.searchField());
    QCOMPARE(chooser.isotopeList()->topLevelItemCount(), static_cast<int>(isotopes().size()));
    QCOMPARE(chooser.enrichedBox()->text(), QString("enriched (100 %)"));
    QVERIFY(!chooser.enrichedBox()->isChecked());

    // One line per isotope: name, element, spin, natural abundance, g_n.
    const QTreeWidgetItem* carbon = chooser.isotopeList()->findItems("13C", Qt::MatchExactly).value(0);
    // The lookup gives a null pointer when no line matches, so this must pass before the columns
    // are read.
    QVERIFY(carbon);
    QCOMPARE(carbon->text(IsotopeChooser::ElementColumn), QString("carbon"));
    QCOMPARE(carbon->text(IsotopeChooser::SpinColumn), QString("1/2"));
    QCOMPARE(carbon->text(IsotopeChooser::AbundanceColumn), QString("1.07"));
    // The g factor is listed with its sign, also when it is positive.
    QCOMPARE(carbon->text(IsotopeChooser::GnColumn), QString("+1.4048236"));
}

void IsotopeChooserTest::returnTakesTheFirstMatch_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("listed");
    QTest::addColumn<QString>("taken");
    // The number is how many lines the filter leaves, the last value the isotope that must head
    // them. "P" leaves 15 lines and "31" leaves 2, so the order matters as much as the filter: in
    // both cases 31P has to come first.
    QTest::newRow("isotope") << "13C" << 2 << "13C";
    QTest::newRow("element") << "carbon" << 1 << "13C";
    QTest::newRow("symbol") << "P" << 15 << "31P";
    QTest::newRow("mass number") << "31" << 2 << "31P";
    QTest::newRow("lower case") << "51v" << 1 << "51V";
    // The element symbol may also come before the mass number, joined by a hyphen.
    QTest::newRow("symbol first") << "C-13" << 1 << "13C";
}

void IsotopeChooserTest::returnTakesTheFirstMatch()
{
    QFETCH(QString, typed);
    QFETCH(int, listed);
    QFETCH(QString, taken);
    IsotopeChooser chooser;
    chooser.show();
    QVERIFY(QTest::qWaitForWindowActive(&chooser));
    // Sends one key event per character, so the list is filtered step by step as in real typing.
    QTest::keyClicks(chooser.searchField(), typed);
    QCOMPARE(chooser.isotopeList()->topLevelItemCount(), listed);
    QCOMPARE(firstListed(chooser), taken);
    // Nothing was picked in the list: Return in the search field must be enough to take the first
    // match.
    QTest::keyClick(chooser.searchField(), Qt::Key_Return);
    QCOMPARE(chooser.result(), int(QDialog::Accepted));
    QVERIFY(!chooser.isVisible());
    // The choice has to remain readable after the dialog is closed. This check also makes it valid
    // to read the choice's enriched flag next.
    QCOMPARE(chosenName(chooser), taken);
    QVERIFY(!chooser.chosen()->enriched);
}

void IsotopeChooserTest::arrowKeysPickAnotherMatchWhileTyping()
{
    IsotopeChooser chooser;
    chooser.show();
    QVERIFY(QTest::qWaitForWindowActive(&chooser));
    QTest::keyClicks(chooser.searchField(), "Cu");
    // One step down leads from the first copper match to the second, 65Cu.
    QTest::keyClick(chooser.searchField(), Qt::Key_Down);
    // The field keeps the focus although the key acted on the list, so the user can go on typing.
    QCOMPARE(QApplication::focusWidget(), chooser.searchField());
    QTest::keyClick(chooser.searchField(), Qt::Key_Return);
    QCOMPARE(chosenName(chooser), QString("65Cu"));
}

void IsotopeChooserTest::enrichedTickComesBackWithTheChoice()
{
    IsotopeChooser chooser;
    chooser.show();
    QVERIFY(QTest::qWaitForWindowActive(&chooser));
    QTest::keyClicks(chooser.searchField(), "13C");
    QTest::mouseClick(chooser.enrichedBox(), Qt::LeftButton);
    QVERIFY(chooser.enrichedBox()->isChecked());
    // The click on the box may have moved the focus there, so Return must accept from the box as
    // well as from the search field.
    QTest::keyClick(chooser.enrichedBox(), Qt::Key_Return);
    QCOMPARE(chosenName(chooser), QString("13C"));
    QVERIFY(chooser.chosen()->enriched);
}

void IsotopeChooserTest::escapeClosesWithNothingChosen()
{
    IsotopeChooser chooser;
    chooser.show();
    QVERIFY(QTest::qWaitForWindowActive(&chooser));
    QTest::keyClicks(chooser.searchField(), "13C");
    // At this point 13C is matched and Return would take it; Escape must discard it.
    QTest::keyClick(chooser.searchField(), Qt::Key_Escape);
    QVERIFY(!chooser.isVisible());
    QCOMPARE(chooser.result(), int(QDialog::Rejected));
    QVERIFY(!chooser.chosen());

    // Cancel is tried on a second chooser, since the first one is already closed.
    IsotopeChooser cancelled;
    cancelled.show();
    QVERIFY(QTest::qWaitForWindowActive(&cancelled));
    QTest::mouseClick(cancelled.cancelButton(), Qt::LeftButton);
    QVERIFY(!cancelled.isVisible());
    QVERIFY(!cancelled.chosen());
}

void IsotopeChooserTest::returnWithoutAnyMatchKeepsTheChooserOpen()
{
    IsotopeChooser chooser;
    chooser.show();
    QVERIFY(QTest::qWaitForWindowActive(&chooser));
    QTest::keyClicks(chooser.searchField(), "xyz");
    QCOMPARE(chooser.isotopeList()->topLevelItemCount(), 0);
    // With an empty list there is nothing to take, so Return must neither close the dialog nor
    // record a choice.
    QTest::keyClick(chooser.searchField(), Qt::Key_Return);
    QVERIFY(chooser.isVisible());
    QVERIFY(!chooser.chosen());

    // Clearing the text lists everything again.
    chooser.searchField()->clear();
    // An empty search text matches everything, so the full count from the opening state is
    // expected again.
    QCOMPARE(chooser.isotopeList()->topLevelItemCount(), static_cast<int>(isotopes().size()));
}

void IsotopeChooserTest::doubleClickTakesThatEntry()
{
    IsotopeChooser chooser;
    chooser.show();
    QVERIFY(QTest::qWaitForWindowActive(&chooser));
    QTest::keyClicks(chooser.searchField(), "Br");
    QTreeWidget* list = chooser.isotopeList();
    // The second bromine line is used because a double click that wrongly took the first match
    // would go unnoticed on the first line.
    QTreeWidgetItem* second = list->topLevelItem(1);
    QVERIFY(second);
    QCOMPARE(second->text(IsotopeChooser::IsotopeColumn), QString("81Br"));
    // The rectangle is in viewport coordinates, so the events below go to the list's viewport and
    // not to the list itself.
    const QPoint at = list->visualItemRect(second).center();
    // What a double click delivers: press, release, double-click, release.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    // A single click only marks the line; the chooser must stay open for the second press.
    QVERIFY(chooser.isVisible());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    // The dialog may already be hidden here, but it lives on the stack, so the list can still
    // receive the release.
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
    QVERIFY(!chooser.isVisible());
    QCOMPARE(chosenName(chooser), QString("81Br"));
}

void IsotopeChooserTest::platinumFromTheChooserWritesTheTablesAbundance()
{
    IsotopeChooser chooser;
    chooser.show();
    QVERIFY(QTest::qWaitForWindowActive(&chooser));
    QTest::keyClicks(chooser.searchField(), "195Pt");
    QTest::keyClick(chooser.searchField(), Qt::Key_Return);
    const auto choice = chooser.chosen();
    QVERIFY(choice);

    // A new table has a heading row and one empty data row, so row 1 can be selected without
    // adding any.
    CouplingTable table;
    table.row_selected = 1;
    QVERIFY(writeIsotope(table, *choice->isotope, choice->enriched));
    // The abundance is the isotope table's 33.832, while count 1 and coupling 10 are the values a
    // fresh choice writes.
    const TableRow expected{"1", "195Pt (I=1/2)", "1", "1", "10", "33.832"};
    QCOMPARE(table.row(1), expected);
}

// Provides main with the QApplication that the dialogs need; the moc output for the test class
// above is included after it.
QTEST_MAIN(IsotopeChooserTest)
#include "isotopechooser_test.moc"
