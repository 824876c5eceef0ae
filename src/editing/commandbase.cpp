#include "editing/commandbase.h"

#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"

CommandBase::CommandBase(SheetWidget *sheet, QUndoCommand *parent)
    : QUndoCommand(parent)
    , sheet(sheet)
{
}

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
    if (sheet && sheet->parent_window)
        sheet->parent_window->recalculate_all_sheets();
}
