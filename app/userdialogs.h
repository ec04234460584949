#pragma once
// Every message box and file dialog of the program goes through this interface, so tests can
// answer them and record what was shown.

#include <QString>
#include <QStringList>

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
};

// The real dialogs.
class QtUserDialogs final : public UserDialogs {
public:
    void showMessage(QWidget* parent, const QString& text) override;
    QString getOpenFileName(QWidget* parent, const QString& dir) override;
    QString getSaveFileName(QWidget* parent, const QString& dir, const QString& proposedName) override;
};

// For tests: records every message and answers file dialogs from queues (empty = cancel).
class RecordingDialogs final : public UserDialogs {
public:
    QStringList messages;
    QStringList openAnswers, saveAnswers;
    QStringList openDirs, saveDirs, saveProposals;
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
};

} // namespace velmora
