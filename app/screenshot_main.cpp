// velmora-screenshot OUT.png: the main window with one proton row after Calculate, as a PNG.

#include "app/mainwindow.h"
#include "dialogs/userdialogs.h"

#include <QApplication>
#include <QPixmap>
#include <QStringList>
#include <QTextStream>

namespace {

// Nothing may wait for an answer here: messages are collected for stderr, every dialog is cancelled.
class CollectingDialogs final : public velmora::UserDialogs {
public:
    QStringList messages;
    // Messages are kept in order of arrival and printed by main after the calculation.
    void showMessage(QWidget*, const QString& text) override { messages << text; }
    QString getOpenFileName(QWidget*, const QString&) override { return {}; }
    QString getSaveFileName(QWidget*, const QString&, const QString&) override { return {}; }
    std::optional<QSize> getPictureSize(QWidget*, QSize, int, int) override { return std::nullopt; }
    bool askYesNo(QWidget*, const QString&) override { return false; }
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The count is checked after QApplication is built, because Qt takes the options it knows out
    // of argc and argv.
    if (argc != 2) {
        QTextStream(stderr) << "usage: velmora-screenshot OUT.png\n";
        return 2;
    }
    CollectingDialogs dialogs;
    velmora::MainWindow mainWindow(dialogs);
    velmora::CouplingTable& table = mainWindow.table();
    table.writeHeadings();
    // One entry per column: the loop reads kColumns entries, so a further column needs a seventh
    // text here. Row 1 is the first below the headings.
    const char* proton[] = {"1", "1H (I=1/2)", "1", "1", "10", "100"};
    for (int c = 0; c < velmora::kColumns; ++c)
        table.setCell(c, 1, proton[c]);
    mainWindow.refreshTable();
    mainWindow.show();
    // Lets the shown window handle its pending layout and paint events before calculating; the
    // second call does the same for the result before the grab.
    QApplication::processEvents();
    mainWindow.calculate();
    QApplication::processEvents();
    for (const QString& message : dialogs.messages)
        QTextStream(stderr) << message << '\n';
    // No format is given, so Qt picks it from the file name's suffix. A failed save ends with
    // status 1, wrong usage with 2.
    if (!mainWindow.grab().save(QString::fromLocal8Bit(argv[1]))) {
        QTextStream(stderr) << "could not write " << argv[1] << '\n';
        return 1;
    }
    return 0;
}
