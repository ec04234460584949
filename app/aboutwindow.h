#pragma once
// The About window, a fixed text that can be read, selected and copied but not edited.
// Classic names: Form4 = AboutWindow, Memo1 = text view.

#include <QWidget>

class QPlainTextEdit;

namespace velmora {

class AboutWindow : public QWidget {
    Q_OBJECT
public:
    explicit AboutWindow(QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPlainTextEdit* textView_;
};

// The About text, fixed at build time.
QString aboutText();

}  // namespace velmora
