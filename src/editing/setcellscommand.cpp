/*
 * Holds a list of per-cell before and after records; _execute writes each after record and
 * _unexecute each before record, in list order, through apply_cell_record.
 */
#include "editing/setcellscommand.h"

#include "editing/workbooksheet.h"

#include <QSignalBlocker>

SetCellsCommand::SetCellsCommand(WorkbookSheet *sheet,
                                 const QVector<Change> &changes,
                                 const QString &description,
                                 QUndoCommand *parent)
    : CommandBase(sheet, parent)
    , _changes(changes)
{
    setText(description);
}

void SetCellsCommand::_execute()
{
    // Blocked signals keep these writes from reaching the sheet's edit handler as user edits.
    const QSignalBlocker blocker(sheet);
    for (const Change &change : qAsConst(_changes))
        apply_cell_record(sheet, change.row, change.col, change.after);
}

void SetCellsCommand::_unexecute()
{
    const QSignalBlocker blocker(sheet);
    for (const Change &change : qAsConst(_changes))
        apply_cell_record(sheet, change.row, change.col, change.before);
}
