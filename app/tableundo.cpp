#include "app/tableundo.h"

namespace velmora {

bool sameRows(const CouplingTable& a, const CouplingTable& b)
{
    if (a.rowCount() != b.rowCount())
        return false;
    for (int r = 0; r < a.rowCount(); ++r)
        if (a.row(r) != b.row(r))
            return false;
    return true;
}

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
    if (done_) {
        done_ = false;
        return;
    }
    show_(after_);
}

}  // namespace velmora
