/*
 * Runs each command step through the subclass's _execute or _unexecute, then recalculates every
 * sheet of the workbook so formulas show the change.
 */
#include "editing/commandbase.h"

#include "editing/workbook.h"
#include "editing/workbooksheet.h"

CommandBase::CommandBase(WorkbookSheet *sheet, QUndoCommand *parent)
    : QUndoCommand(parent)
    , sheet(sheet)
{}

void CommandBase::redo()
{
    _execute();
    _trigger_recalculation();
}

void CommandBase::undo()
{
    _unexecute();
    _trigger_recalculation();
}

void CommandBase::_trigger_recalculation()
{
    // With no sheet or no workbook, the step runs without any recalculation.
    if (Workbook *workbook = sheet ? sheet->workbook() : nullptr)
        workbook->recalculate_all_sheets();
}
