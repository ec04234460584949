#pragma once
// Undo and redo of coupling-table changes: each step holds the table before and after one change
// (a nucleus or count chosen, a coupling written, a row added or deleted, a table opened).

#include "engine/couplingtable.h"

#include <QUndoCommand>

#include <functional>

namespace velmora {

class TableChangeCommand : public QUndoCommand {
public:
    // `show` puts a table on screen (into the model and the grid).
    TableChangeCommand(CouplingTable before, CouplingTable after, std::function<void(const CouplingTable&)> show);
    void undo() override;
    void redo() override;

private:
    CouplingTable before_, after_;
    std::function<void(const CouplingTable&)> show_;
    bool done_ = true;  // pushed after the change was made: the first redo has nothing to do
};

}  // namespace velmora
