/*
 * Undo and redo each hand a whole stored table to the callback, so no difference between the two
 * is worked out.
 */
#include "app/tableundo.h"

namespace velmora {

TableChangeCommand::TableChangeCommand(CouplingTable before, CouplingTable after,
                                       std::function<void(const CouplingTable&)> show)
    : before_(std::move(before)), after_(std::move(after)), show_(std::move(show))
{
}

void TableChangeCommand::undo()
{
    show_(before_);
}

void TableChangeCommand::redo()
{
    // QUndoStack::push() calls redo() at once; this skips that call only.
    if (done_) {
        done_ = false;
        return;
    }
    show_(after_);
}

}  // namespace velmora
