#pragma once
// Every message box and file dialog of the program goes through this interface, so tests can
// answer them and record what was shown.

#include "export/figuresize.h"

#include <QSize>
#include <QString>

#include <optional>

class QWidget;

namespace velmora {

enum class UnsavedAnswer { Save, Discard, Cancel };

class UserDialogs {
public:
    virtual ~UserDialogs() = default;
    // A modal message box with the text and an OK button.
    virtual void showMessage(QWidget* parent, const QString& text) = 0;
    // A modal open-file dialog starting in `dir`; the chosen full path, or empty when cancelled.
    virtual QString getOpenFileName(QWidget* parent, const QString& dir) = 0;
    // A modal save-file dialog starting in `dir` (none when empty) with `proposedName` filled in;
    // no overwrite question (the program asks confirmReplace about the file it will really
    // write). The chosen full path, or empty when cancelled.
    virtual QString getSaveFileName(QWidget* parent, const QString& dir, const QString& proposedName) = 0;
    // A modal question for the width and height of a picture in pixels, starting at `proposed`,
    // each side bounded by minSide..maxSide. None when cancelled.
    virtual std::optional<QSize> getPictureSize(QWidget* parent, QSize proposed, int minSide, int maxSide) = 0;
    // A modal question for a figure's width and height (millimetres or inches) and, with
    // `withResolution`, a PNG's dpi, starting at `proposed`, within figureSizeError's bounds.
    // None when cancelled; dialogs that do not ask answer none.
    virtual std::optional<FigureSize> getFigureSize(QWidget* parent, const FigureSize& proposed, bool withResolution)
    {
        (void)parent;
        (void)proposed;
        (void)withResolution;
        return std::nullopt;
    }
    // A modal question with Yes and No buttons; true for Yes. Closing the box answers No.
    virtual bool askYesNo(QWidget* parent, const QString& question) = 0;
    // A modal question about unsaved changes with Save, Discard and Cancel. Dialogs that do not
    // ask go on as the program did before it asked: the changes are discarded.
    virtual UnsavedAnswer askUnsavedChanges(QWidget* parent, const QString& text)
    {
        (void)parent;
        (void)text;
        return UnsavedAnswer::Discard;
    }
    // A modal question before a save replaces the existing file `path`, worded as the
    // platform's file dialogs ask it, No by default; true to replace. Dialogs that do not ask
    // go on as the program did before it asked: the file is replaced.
    virtual bool confirmReplace(QWidget* parent, const QString& path)
    {
        (void)parent;
        (void)path;
        return true;
    }
};

// The real dialogs.
class QtUserDialogs final : public UserDialogs {
public:
    void showMessage(QWidget* parent, const QString& text) override;
    QString getOpenFileName(QWidget* parent, const QString& dir) override;
    QString getSaveFileName(QWidget* parent, const QString& dir, const QString& proposedName) override;
    std::optional<QSize> getPictureSize(QWidget* parent, QSize proposed, int minSide, int maxSide) override;
    std::optional<FigureSize> getFigureSize(QWidget* parent, const FigureSize& proposed, bool withResolution) override;
    bool askYesNo(QWidget* parent, const QString& question) override;
    UnsavedAnswer askUnsavedChanges(QWidget* parent, const QString& text) override;
    bool confirmReplace(QWidget* parent, const QString& path) override;
};

}  // namespace velmora
