#pragma once

#include "editing/cellrecord.h"
#include "editing/commandbase.h"

#include <QVector>

// Gives some cells of one sheet new records, wherever they lie, and puts the old ones back on
// undo; the workbook is computed once per step, however many cells change.
class SetCellsCommand : public CommandBase
{
public:
    struct Change
    {
        int row;
        int col;
        CellRecord before;
        CellRecord after;
    };

    SetCellsCommand(WorkbookSheet *sheet,
                    const QVector<Change> &changes,
                    const QString &description,
                    QUndoCommand *parent = nullptr);

    void _execute() override;
    void _unexecute() override;

    const QVector<Change> &changes() const { return _changes; }

private:
    QVector<Change> _changes;
};
