/*
 * Builds the column commands and runs them. The factories set the position and count, and for a
 * deletion also the deleted columns and their records. _execute keeps the layout, changes the
 * columns with signals blocked, moves the layout and rewrites references. _unexecute takes these
 * steps back in reverse order and then puts the records back.
 */
#include "editing/insertdeletecolumnscommand.h"

#include "cells/rowchange.h"
#include "editing/layoutfollower.h"
#include "editing/workbooksheet.h"

#include <QSignalBlocker>

InsertDeleteColumnsCommand::InsertDeleteColumnsCommand(WorkbookSheet *sheet)
    : InsertDeleteLinesCommand(sheet, false)
{}

InsertDeleteColumnsCommand *
InsertDeleteColumnsCommand::insertion(WorkbookSheet *sheet, int position, int count)
{
    auto *command = new InsertDeleteColumnsCommand(sheet);
    command->_position = position;
    command->_count = count;
    command->setText(QStringLiteral("Вставка столбцов: ") + QString::number(count));
    return command;
}

InsertDeleteColumnsCommand *InsertDeleteColumnsCommand::deletion(WorkbookSheet *sheet,
                                                                 const QVector<int> &columns)
{
    auto *command = new InsertDeleteColumnsCommand(sheet);
    command->_columns = columns;
    command->_count = columns.size();
    // For a deletion _position is only the first deleted column; _columns decides which columns
    // go, and an empty list gives a command that is_insertion counts as an insertion.
    command->_position = columns.isEmpty() ? 0 : columns.first();
    const int rows = sheet->rowCount();
    command->_data.reserve(columns.size());
    for (const int col : columns) {
        // Each records row has one slot per sheet row, and the slot stays empty where the cell has
        // no item; _put_back skips those slots.
        CellRecordRow records(rows);
        for (int row = 0; row < rows; ++row) {
            if (sheet->item(row, col))
                records[row] = read_cell_record(sheet, row, col);
        }
        command->_data.append(std::move(records));
    }
    command->setText(QStringLiteral("Удаление столбцов: ") + QString::number(columns.size()));
    return command;
}

void InsertDeleteColumnsCommand::_execute()
{
    _keep_layout(_columns);
    // The change is built before the sheet changes and is handed to both the layout and the
    // formulas, so both shift the same way.
    const RowChange change
        = is_insertion() ? RowChange::insertion(_position, _count) : RowChange::deletion(_columns);
    {
        const QSignalBlocker blocker(sheet);
        if (is_insertion())
            _insert_lines(_position, _count);
        else
            _remove_lines(_columns);
    }
    // false: the change counts columns.
    LayoutFollower::follow(sheet, change, false);
    _follow_references(change);
}

void InsertDeleteColumnsCommand::_unexecute()
{
    // References go back first, while the columns still stand as the change left them; then come
    // the columns and the layout, and the records come last so they land in the restored columns.
    _restore_references();
    const QSignalBlocker blocker(sheet);
    if (is_insertion())
        _remove_lines(_position, _count);
    else
        _insert_lines(_columns);
    LayoutFollower::restore(sheet, layout_before);
    if (!is_insertion())
        _put_back(_columns, _data);
}
