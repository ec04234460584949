#pragma once
// Form4: the About window, a fixed text that can be read, selected and copied but not edited.

#include <QWidget>

class QPlainTextEdit;

namespace velmora {

class TForm4 : public QWidget {
    Q_OBJECT
public:
    explicit TForm4(QWidget* parent = nullptr);

    QPlainTextEdit* memo() const { return Memo1; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPlainTextEdit* Memo1;
};

using AboutWindow = TForm4;

// The About text, fixed at build time.
QString aboutText();

} // namespace velmora
