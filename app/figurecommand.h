#pragma once
// velmora --figure OUT [--figure-size WxH] FILE: the analysis view of FILE, opened as File > Open
// opens it (a project, a saved calculated or observed-and-calculated file, or an observed
// spectrum, which alone has nothing calculated and is refused), written as a figure for print
// (OUT's extension names the format: .png, .svg or .pdf; W x H in millimetres, 85x60 unless
// given; a PNG at 600 dpi) without showing a window. Exit status 0 when written, 2 when refused,
// with the reason on standard error.

#include "export/figuresize.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace velmora {

struct FigureCommand {
    QString out;
    FigureSize size;
    QString file;
};

struct FigureCommandParse {
    std::optional<FigureCommand> command;
    QString error;  // when there is no command
};

// Whether the program's arguments (argv[1] on) ask for a figure, before anything reads them.
bool asksForFigure(int argc, char** argv);

// The figure command in the arguments (the program name first), or why they are refused.
FigureCommandParse parseFigureCommand(const QStringList& args);

// Opens the file, calculates and writes the figure; 0 done, 2 refused. Messages go to standard
// error, each as "velmora: " and the text. Needs a QApplication.
int runFigureCommand(const FigureCommand& command);

}  // namespace velmora
