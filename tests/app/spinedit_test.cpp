// The spin edit as the handlers rely on it, driven through its arrows, keys and focus.

#include "app/spinedit.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using velmora::SpinEdit;

// Drives a SpinEdit with simulated clicks, keys, focus moves and direct calls, and checks its
// text, its value and what a handler of its changed signal reads. The table in behaves_data feeds
// behaves, which runs the short script of each row as a sequence of actions and then compares all
// three results. Two further tests stand outside the table: one counts signals on a widget that is
// never shown, the other uses a second window to tell losing activation from losing focus.
class SpinEditTest : public QObject {
    Q_OBJECT
private slots:
    void behaves_data();
    void behaves();
    void textChangesOnlyWhenTheValueDoes();
    void switchingWindowsKeepsTheTypedValue();
};

void SpinEditTest::behaves_data()
{
    // The rows stream their values in this column order and with these types; Qt Test matches them
    // at run time, so a new column means extending each row and the QFETCH list in behaves.
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("script");  // actions, separated by blanks
    QTest::addColumn<QString>("text");    // shown afterwards
    QTest::addColumn<int>("value");       // read afterwards
    QTest::addColumn<QString>("seen");    // value read by the handler at each change

    QTest::newRow("up arrow adds 1") << 0 << 10 << 5 << "up"
                                     << "6" << 6 << "6";
    QTest::newRow("down arrow subtracts 1") << 0 << 10 << 5 << "down"
                                            << "4" << 4 << "4";
    QTest::newRow("up at the maximum does nothing") << 0 << 10 << 10 << "up"
                                                    << "10" << 10 << "";
    QTest::newRow("down at the minimum does nothing") << -20 << 20 << -20 << "down"
                                                      << "-20" << -20 << "";
    // The log keeps every intermediate step: 5 goes to 6, 7 and back to 6.
    QTest::newRow("arrow keys step too") << 0 << 10 << 5 << "keyup keyup keydown"
                                         << "6" << 6 << "6,7,6";
    QTest::newRow("read-only: arrows change nothing") << 0 << 10 << 3 << "readonly up down keyup"
                                                      << "3" << 3 << "";
    QTest::newRow("read-only: typing changes nothing") << 0 << 10 << 3 << "readonly selectall type:7"
                                                       << "3" << 3 << "";
    // A single 10 in the log means 50 was clamped before the text changed; a handler never sees
    // 50.
    QTest::newRow("set by code is clamped at once") << 0 << 10 << 5 << "set:50"
                                                    << "10" << 10 << "10";
    QTest::newRow("set below the minimum") << 1 << 10000 << 5 << "set:-3"
                                           << "1" << 1 << "1";
    QTest::newRow("setting the shown value runs nothing") << 0 << 10 << 5 << "set:5"
                                                          << "5" << 5 << "";
    // With minimum equal to maximum the bounds do not limit the setter, so 7 stays although both
    // are 1.
    QTest::newRow("equal bounds: set by code is not clamped") << 1 << 1 << 1 << "set:7"
                                                              << "7" << 7 << "7";
    QTest::newRow("read-only still takes values from code") << 0 << 10 << 0 << "readonly set:4"
                                                            << "4" << 4 << "4";
    // The first key replaces the selected text, and each key counts as a change of its own, hence
    // 2, 25, 250.
    QTest::newRow("typed key by key, as typed") << 1 << 10000 << 1 << "selectall type:250"
                                                << "250" << 250 << "2,25,250";
    QTest::newRow("typed beyond the maximum passes until focus leaves") << 0 << 10 << 5 << "selectall type:25"
                                                                        << "25" << 25 << "2,25";
    QTest::newRow("leaving brings it to the maximum") << 0 << 10 << 5 << "selectall type:25 leave"
                                                      << "10" << 10 << "2,25,10";
    // A lone minus sign is no integer and reads as the minimum, which gives the first -5. Then -7
    // passes as typed, and leaving clamps it to the second -5.
    QTest::newRow("leaving brings it to the minimum") << -5 << 5 << 0 << "selectall type:-7 leave"
                                                      << "-5" << -5 << "-5,-7,-5";
    QTest::newRow("leaving with a value in bounds changes nothing") << 0 << 10 << 5 << "selectall type:7 leave"
                                                                    << "7" << 7 << "7";
    QTest::newRow("letters are not typed") << 0 << 10 << 5 << "type:x."
                                           << "5" << 5 << "";
    // The text action goes through setText, which can place letters that the key filter of the
    // previous row keeps out.
    QTest::newRow("a text that is no integer reads as the minimum") << 3 << 10 << 5 << "text:abc"
                                                                    << "abc" << 3 << "3";
    // The value is 3 both times, yet the signal comes twice, because replacing "abc" by "3"
    // changes the text.
    QTest::newRow("and shows it once focus leaves") << 3 << 10 << 5 << "text:abc leave"
                                                    << "3" << 3 << "3,3";
    // keyClicks turns \b into the Backspace key, which deletes the selection and leaves the field
    // empty.
    QTest::newRow("an empty text reads as the minimum") << 0 << 1 << 1 << "selectall type:\b"
                                                        << "" << 0 << "0";
    // The step lands on the maximum in one change; neither 26 nor a separate clamping step shows
    // up in the log.
    QTest::newRow("arrow from a typed value beyond the bounds") << 0 << 10 << 5 << "selectall type:25 up"
                                                                << "10" << 10 << "2,25,10";
    QTest::newRow("arrow from a text that is no integer") << 0 << 10 << 5 << "text:abc down"
                                                          << "0" << 0 << "0,0";
    // The number exceeds 2147483647, so it is treated like a text that is no integer: it gives the
    // minimum 0, not the maximum 10.
    QTest::newRow("integer beyond 32 bits reads as the minimum") << 0 << 10 << 5 << "text:99999999999"
                                                                 << "99999999999" << 0 << "0";
}

void SpinEditTest::behaves()
{
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, start);
    QFETCH(QString, script);
    QFETCH(QString, text);
    QFETCH(int, value);
    QFETCH(QString, seen);

    // Declared before the window so that it is destroyed after it; the handler holds a reference
    // to this list.
    QStringList handled;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* spin = new SpinEdit(minimum, maximum, start);
    spin->setFixedSize(79, 26);
    auto* other = new QLineEdit;
    // Adding the widgets to the layout makes them children of the window, which deletes them at
    // the end of the test.
    layout->addWidget(spin);
    layout->addWidget(other);
    window.show();
    window.activateWindow();
    // Focus events reach only widgets of the active window, so the keys and the "leave" action
    // depend on this wait.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    spin->lineEdit()->setFocus();

    // Connected after the start value and the focus are set, so the log holds only what the script
    // causes. The value is read inside the handler, as real handlers do.
    connect(spin, &SpinEdit::changed, this, [&] { handled << QString::number(spin->value()); });

    // Blanks separate actions, so an argument cannot contain one. An unknown word fails the row
    // instead of being skipped.
    for (const QString& action : script.split(u' ', Qt::SkipEmptyParts)) {
        if (action == u"up")
            QTest::mouseClick(spin->upButton(), Qt::LeftButton);
        else if (action == u"down")
            QTest::mouseClick(spin->downButton(), Qt::LeftButton);
        else if (action == u"keyup")
            QTest::keyClick(spin->lineEdit(), Qt::Key_Up);
        else if (action == u"keydown")
            QTest::keyClick(spin->lineEdit(), Qt::Key_Down);
        else if (action == u"readonly")
            spin->setReadOnly(true);
        else if (action == u"selectall")
            spin->lineEdit()->selectAll();
        else if (action == u"leave")
            other->setFocus();
        else if (action.startsWith(u"type:"))
            QTest::keyClicks(spin->lineEdit(), action.mid(5));
        else if (action.startsWith(u"set:"))
            spin->setValue(action.mid(4).toInt());
        else if (action.startsWith(u"text:"))
            spin->lineEdit()->setText(action.mid(5));
        else
            QFAIL(qPrintable(QStringLiteral("unknown action ") + action));
    }
    QCOMPARE(spin->text(), text);
    QCOMPARE(spin->value(), value);
    QCOMPARE(handled.join(u','), seen);
}

// Counts signals over direct calls: repeating 1, setting 5 (clamped to 1) and stepping up at the
// maximum add nothing to the first change. Of the two steps down, only the one from 1 to 0 counts.
void SpinEditTest::textChangesOnlyWhenTheValueDoes()
{
    SpinEdit spin(0, 1, 0);
    int changes = 0;
    connect(&spin, &SpinEdit::changed, this, [&] { ++changes; });
    spin.setValue(1);
    spin.setValue(1);
    spin.setValue(5);
    spin.stepUp();
    QCOMPARE(changes, 1);
    spin.stepDown();
    spin.stepDown();
    QCOMPARE(changes, 2);
    QCOMPARE(spin.value(), 0);
}

void SpinEditTest::switchingWindowsKeepsTheTypedValue()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* spin = new SpinEdit(0, 10, 5);
    auto* other = new QLineEdit;
    layout->addWidget(spin);
    layout->addWidget(other);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    spin->lineEdit()->setFocus();
    spin->lineEdit()->selectAll();
    QTest::keyClicks(spin->lineEdit(), QStringLiteral("25"));

    // Activating another window also takes the keyboard focus from the field, but the typed 25
    // must survive that although the maximum is 10.
    QWidget second;
    second.show();
    second.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&second));
    QCOMPARE(spin->text(), QStringLiteral("25"));

    // The first window has to be active again before the focus moves to the other field; only this
    // move within the window brings 25 down to 10.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    QCOMPARE(spin->text(), QStringLiteral("10"));
}

QTEST_MAIN(SpinEditTest)
#include "spinedit_test.moc"
