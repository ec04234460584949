#pragma once
// Answers a modal dialog that the next step of a test opens with exec(): the answer runs inside
// the dialog's own event loop, as soon as the dialog is the active modal window. A dialog that
// the answer leaves open is cancelled, so that a wrong answer fails the test instead of hanging it.

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

namespace velmora::testing {

template <class Dialog = QDialog>
void answerNextModal(std::function<void(Dialog&)> answer, int waitMs = 5000)
{
    constexpr int kPollMs = 10;
    auto tries = std::make_shared<int>(waitMs / kPollMs);
    auto poll = std::make_shared<std::function<void()>>();
    // The poll holds itself only weakly: the last timer to run it lets it go.
    *poll = [answer = std::move(answer), tries, weakPoll = std::weak_ptr(poll)] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            if (--*tries > 0)
                if (auto again = weakPoll.lock())
                    QTimer::singleShot(kPollMs, [again] { (*again)(); });
            return;
        }
        QPointer<Dialog> guard(dialog);
        answer(*dialog);
        if (guard && guard->isVisible())
            guard->reject();
    };
    QTimer::singleShot(0, [poll] { (*poll)(); });
}

}  // namespace velmora::testing
