#pragma once

#include <QUndoCommand>

class WorkbookSheet;

// Base of every undoable command: each step is followed by a recalculation of the workbook.
class CommandBase : public QUndoCommand
{
public:
    explicit CommandBase(WorkbookSheet *sheet, QUndoCommand *parent = nullptr);

    void redo() override;
    void undo() override;

    virtual void _execute() = 0;
    virtual void _unexecute() = 0;
    void _trigger_recalculation();

    WorkbookSheet *sheet;
};
