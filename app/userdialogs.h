#pragma once
// Every message box and file dialog of the program goes through this interface, so tests can
// answer them and record what was shown.

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace velmora {

class UserDialogs {
public:
    virtual ~UserDialogs() = default;
    // A modal message box with the text and an OK button.
    virtual void showMessage(QWidget* parent, const QString& text) = 0;
    // A modal open-file dialog starting in `dir`; the chosen full path, or empty when cancelled.
    virtual QString getOpenFileName(QWidget* parent, const QString& dir) = 0;
    // A modal save-file dialog starting in `dir` (none when empty) with `proposedName` filled in;
    // no overwrite question. The chosen full path, or empty when cancelled.
    virtual QString getSaveFileName(QWidget* parent, const QString& dir, const QString& proposedName) = 0;
    // A modal question for the width and height of a picture in pixels, starting at `proposed`,
    // each side bounded by kMinPictureSide..kMaxPictureSide. None when cancelled.
    virtual std::optional<QSize> getPictureSize(QWidget* parent, QSize proposed) = 0;
};

// The real dialogs.
class QtUserDialogs final : public UserDialogs {
public:
    void showMessage(QWidget* parent, const QString& text) override;
    QString getOpenFileName(QWidget* parent, const QString& dir) override;
    QString getSaveFileName(QWidget* parent, const QString& dir, const QString& proposedName) override;
    std::optional<QSize> getPictureSize(QWidget* parent, QSize proposed) override;
};

// For tests: records every message and answers file dialogs and size questions from queues
// (empty = cancel).
class RecordingDialogs final : public UserDialogs {
public:
    QStringList messages;
    QStringList openAnswers, saveAnswers;
    QStringList openDirs, saveDirs, saveProposals;
    QList<std::optional<QSize>> sizeAnswers;
    QList<QSize> sizeProposals;
    void showMessage(QWidget*, const QString& text) override { messages << text; }
    QString getOpenFileName(QWidget*, const QString& dir) override {
        openDirs << dir;
        return openAnswers.isEmpty() ? QString() : openAnswers.takeFirst();
    }
    QString getSaveFileName(QWidget*, const QString& dir, const QString& proposedName) override {
        saveDirs << dir;
        saveProposals << proposedName;
        return saveAnswers.isEmpty() ? QString() : saveAnswers.takeFirst();
    }
    std::optional<QSize> getPictureSize(QWidget*, QSize proposed) override {
        sizeProposals << proposed;
        return sizeAnswers.isEmpty() ? std::nullopt : sizeAnswers.takeFirst();
    }
};

} // namespace velmora
