#pragma once
// Undo and redo of a model setting that is not part of the table (the line shape, and later
// ones): each step holds the value before and after one change applied by the user.

#include <QUndoCommand>

#include <functional>
#include <utility>

namespace velmora {

template <typename Value>
class SettingChangeCommand : public QUndoCommand {
public:
    // `show` puts a value on screen; the command is pushed after the change was made, so its
    // first redo has nothing to do.
    SettingChangeCommand(const QString& text, Value before, Value after, std::function<void(const Value&)> show)
        : QUndoCommand(text), before_(std::move(before)), after_(std::move(after)), show_(std::move(show))
    {
    }
    void undo() override { show_(before_); }
    void redo() override
    {
        if (done_) {
            done_ = false;
            return;
        }
        show_(after_);
    }

private:
    Value before_, after_;
    std::function<void(const Value&)> show_;
    bool done_ = true;
};

}  // namespace velmora
