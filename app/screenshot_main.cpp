// velmora-screenshot OUT.png: the main window with one proton row after Calculate, as a PNG.

#include "app/mainwindow.h"
#include "app/userdialogs.h"

#include <QApplication>
#include <QPixmap>
#include <QTextStream>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: velmora-screenshot OUT.png\n";
        return 2;
    }
    velmora::RecordingDialogs dialogs;
    velmora::TForm1 form1(dialogs);
    velmora::CouplingTable& table = form1.table();
    table.writeHeadings();
    const char* proton[] = {"1", "1H (I=1/2)", "1", "1", "10", "100"};
    for (int c = 0; c < velmora::kColumns; ++c) table.setCell(c, 1, proton[c]);
    form1.refreshTable();
    form1.show();
    QApplication::processEvents();
    form1.CalculateClick();
    QApplication::processEvents();
    for (const QString& message : dialogs.messages) QTextStream(stderr) << message << '\n';
    if (!form1.grab().save(QString::fromLocal8Bit(argv[1]))) {
        QTextStream(stderr) << "could not write " << argv[1] << '\n';
        return 1;
    }
    return 0;
}
