/*
 * Turns the command line into a FigureCommand and carries it out with a main window that is never
 * shown. asksForFigure() is a quick look at the raw arguments, parseFigureCommand() checks them
 * fully, and runFigureCommand() opens the file, draws the figure in memory and then saves it. Each
 * step of the run that fails ends it with status 2, so the output is written only after the
 * drawing has succeeded.
 */
#include "app/figurecommand.h"

#include "app/mainwindow.h"
#include "dialogs/userdialogs.h"
#include "display/analysisfigure.h"
#include "export/safefile.h"

#include <QFile>
#include <QFileInfo>

#include <iostream>
#include <string_view>

namespace velmora {

namespace {

constexpr std::string_view kFigureOption = "--figure";
constexpr std::string_view kSizeOption = "--figure-size";

void tell(const QString& text)
{
    // Standard error keeps the messages apart from standard output.
    std::cerr << "velmora: " << text.toStdString() << '\n';
}

// Messages on standard error; questions answered No and nothing chosen, as no one is there.
class FigureDialogs final : public UserDialogs {
public:
    void showMessage(QWidget*, const QString& text) override { tell(text); }
    QString getOpenFileName(QWidget*, const QString&) override { return {}; }
    QString getSaveFileName(QWidget*, const QString&, const QString&) override { return {}; }
    std::optional<QSize> getPictureSize(QWidget*, QSize, int, int) override { return std::nullopt; }
    bool askYesNo(QWidget*, const QString&) override { return false; }
};

// The value of `--name VALUE` or `--name=VALUE` at args[i] (moving i past it); none when
// args[i] is another argument, an empty string when the value is missing.
std::optional<QString> optionValue(const QStringList& args, qsizetype& i, std::string_view name)
{
    const QString option = QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    // The equals sign is part of the comparison, so "--figure-size=85x60" is not taken for
    // "--figure" with a value.
    if (args[i].startsWith(option + QLatin1Char('=')))
        return args[i].mid(option.size() + 1);
    if (args[i] != option)
        return std::nullopt;
    // An empty string, unlike nullopt, tells the caller that the option was there without its
    // value.
    if (i + 1 >= args.size())
        return QString();
    // The next argument is taken as the value even when it begins with a dash. Moving i here keeps
    // the caller's loop from reading it again as a file.
    return args[++i];
}

}  // namespace

bool asksForFigure(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]).starts_with(kFigureOption))
            return true;
    return false;
}

FigureCommandParse parseFigureCommand(const QStringList& args)
{
    FigureCommand command;
    std::optional<QString> out, file;
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (const auto value = optionValue(args, i, kFigureOption)) {
            if (value->isEmpty())
                return {std::nullopt, QStringLiteral("--figure needs the name of the figure file to write.")};
            // When an option is repeated, the last value holds.
            out = value;
        } else if (const auto size = optionValue(args, i, kSizeOption)) {
            const std::optional<FigureSize> read = parseFigureSize(size->toStdString());
            if (!read)
                return {std::nullopt, QStringLiteral("--figure-size takes the width and height in millimetres, as "
                                                     "85x60; \"%1\" is not one.")
                                          .arg(*size)};
            command.size = *read;
        } else if (args[i].startsWith(QLatin1Char('-')) && args[i] != QLatin1String("-")) {
            // A lone "-" passes this test and is treated as a file name.
            return {std::nullopt, QStringLiteral("unknown option \"%1\".").arg(args[i])};
        } else if (file) {
            return {std::nullopt, QStringLiteral("--figure draws one file; \"%1\" is one too many.").arg(args[i])};
        } else {
            file = args[i];
        }
    }
    if (!out)
        return {std::nullopt, QStringLiteral("--figure-size goes with --figure OUT.")};
    const std::optional<FigureFormat> format = figureFormatFor(*out);
    if (!format)
        return {std::nullopt, QStringLiteral("%1: a figure is written as PNG, SVG or PDF: name a file ending in "
                                             "\".png\", \".svg\" or \".pdf\".")
                                  .arg(*out)};
    // The limits depend on the format, so the size is checked after the loop, when both are known
    // whatever the order of the options.
    if (const auto error = figureSizeError(command.size, format == FigureFormat::Png))
        return {std::nullopt, QString::fromStdString(*error)};
    if (!file)
        return {std::nullopt, QStringLiteral("--figure needs the project or spectrum file to draw.")};
    command.out = *out;
    command.file = *file;
    return {command, QString()};
}

int runFigureCommand(const FigureCommand& command)
{
    // Declared before the window that uses it, so it is destroyed after the window.
    FigureDialogs dialogs;
    MainWindow window(dialogs);
    if (!window.openFile(command.file))
        return 2;
    const std::optional<AnalysisInput> input = window.analysisInput();
    if (!input) {
        tell(QStringLiteral("%1: nothing is calculated from it to draw; an observed spectrum is drawn with the "
                            "couplings of a project or a saved file.")
                 .arg(command.file));
        return 2;
    }
    // The command must come from parseFigureCommand(): it has already accepted this name, and the
    // format is dereferenced below without another test.
    const std::optional<FigureFormat> format = figureFormatFor(command.out);
    // The field unit the project keeps for its analysis view.
    const FieldUnit unit = window.document().view().analysisMillitesla ? FieldUnit::Millitesla : FieldUnit::Gauss;
    const EncodedFigure figure = encodeFigure(*format, command.size, figureContent(*input, unit));
    if (!figure.error.isEmpty()) {
        tell(figure.error);
        return 2;
    }
    // encodeName() gives the bytes the file system expects, which need not be UTF-8.
    const std::string path = QFile::encodeName(QFileInfo(command.out).absoluteFilePath()).toStdString();
    if (const auto error = saveFileAtomically(
            path, std::string_view(figure.bytes.constData(), static_cast<std::size_t>(figure.bytes.size())))) {
        tell(QString::fromStdString(*error));
        return 2;
    }
    return 0;
}

}  // namespace velmora
