#pragma once
// Answers the program's message boxes and file dialogs without showing them: records every
// message and answers file dialogs, size questions and yes/no questions from queues (empty =
// cancel, or No).

#include "dialogs/userdialogs.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace velmora::testing {

class RecordingDialogs final : public UserDialogs {
public:
    QStringList messages;
    QStringList openAnswers, saveAnswers;
    QStringList openDirs, saveDirs, saveProposals;
    QList<std::optional<QSize>> sizeAnswers;
    QList<QSize> sizeProposals;
    // Unsaved-changes questions asked, and the answers to give (empty: Discard, as before the
    // program asked).
    QStringList unsavedQuestions;
    QList<UnsavedAnswer> unsavedAnswers;
    QList<std::pair<int, int>> sizeBounds;  // smallest and largest side offered
    QStringList questions;
    QList<bool> yesNoAnswers;
    // Figure sizes proposed (with whether the resolution was asked) and the answers to give.
    QList<std::pair<FigureSize, bool>> figureProposals;
    QList<std::optional<FigureSize>> figureAnswers;
    // Files a save asked to replace, and the answers (empty: replace, as before the program asked).
    QStringList replaceQuestions;
    QList<bool> replaceAnswers;
    void showMessage(QWidget*, const QString& text) override { messages << text; }
    QString getOpenFileName(QWidget*, const QString& dir) override
    {
        openDirs << dir;
        return openAnswers.isEmpty() ? QString() : openAnswers.takeFirst();
    }
    QString getSaveFileName(QWidget*, const QString& dir, const QString& proposedName) override
    {
        saveDirs << dir;
        saveProposals << proposedName;
        return saveAnswers.isEmpty() ? QString() : saveAnswers.takeFirst();
    }
    std::optional<QSize> getPictureSize(QWidget*, QSize proposed, int minSide, int maxSide) override
    {
        sizeProposals << proposed;
        sizeBounds << std::pair{minSide, maxSide};
        return sizeAnswers.isEmpty() ? std::nullopt : sizeAnswers.takeFirst();
    }
    std::optional<FigureSize> getFigureSize(QWidget*, const FigureSize& proposed, bool withResolution) override
    {
        figureProposals << std::pair{proposed, withResolution};
        return figureAnswers.isEmpty() ? std::nullopt : figureAnswers.takeFirst();
    }
    bool askYesNo(QWidget*, const QString& question) override
    {
        questions << question;
        return !yesNoAnswers.isEmpty() && yesNoAnswers.takeFirst();
    }
    UnsavedAnswer askUnsavedChanges(QWidget*, const QString& text) override
    {
        unsavedQuestions << text;
        return unsavedAnswers.isEmpty() ? UnsavedAnswer::Discard : unsavedAnswers.takeFirst();
    }
    bool confirmReplace(QWidget*, const QString& path) override
    {
        replaceQuestions << path;
        return replaceAnswers.isEmpty() || replaceAnswers.takeFirst();
    }
};

}  // namespace velmora::testing
