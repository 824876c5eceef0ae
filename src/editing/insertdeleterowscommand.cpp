/*
 * Carries out row insertions and deletions as undoable steps. When no rows are given, the
 * constructor fills the list from position and count, so later steps always have one. _execute
 * saves the merges and tables, changes the rows with signals blocked, then moves the merges, the
 * tables and the rest of the layout and rewrites references. _unexecute restores the references,
 * the rows, the merges, the tables and the layout, then puts the deleted records back.
 */
#include "editing/insertdeleterowscommand.h"

#include "editing/layoutfollower.h"
#include "editing/mergedranges.h"
#include "editing/tableranges.h"

#include "cells/rowchange.h"
#include "editing/workbooksheet.h"

#include <QSignalBlocker>

InsertDeleteRowsCommand::InsertDeleteRowsCommand(WorkbookSheet *sheet,
                                                 const QString &action,
                                                 int position,
                                                 int count,
                                                 const CellBlock &data,
                                                 const QVector<int> &rows)
    : InsertDeleteLinesCommand(sheet, true)
    , action(action)
    , position(position)
    , count(count)
    , data(data)
    , rows(rows)
{
    // E.g. position 5 and count 3 give rows 5, 6, 7.
    if (this->rows.isEmpty()) {
        for (int i = 0; i < count; ++i)
            this->rows.append(position + i);
    }
    setText((is_insertion() ? QStringLiteral("Вставка ") : QStringLiteral("Удаление "))
            + QString::number(count) + QStringLiteral(" строк"));
}

void InsertDeleteRowsCommand::_execute()
{
    // Saved on every execute, so undo returns exactly to the merges and tables this step started
    // from.
    merges_before = sheet->layout.merges;
    tables_before = sheet->layout.tables;
    // An insertion deletes nothing, so it keeps no looks.
    _keep_layout(is_insertion() ? QVector<int>() : rows);
    const RowChange change
        = is_insertion() ? RowChange::insertion(position, count) : RowChange::deletion(rows);
    {
        const QSignalBlocker blocker(sheet);
        if (is_insertion())
            _insert_lines(position, count);
        else
            _remove_lines(rows);
    }
    // Merged ranges move and grow with their rows.
    sheet->layout.merges = is_insertion()
                               ? MergedRanges::after_insertion(merges_before, position, count)
                               : MergedRanges::after_deletion(merges_before, rows);
    // Tables move and grow with their rows too; formulas name them by name and stay.
    sheet->layout.tables = TableRanges::after(tables_before, change);
    // true: the change counts rows.
    LayoutFollower::follow(sheet, change, true);
    // References on every sheet follow the rows they point into.
    if (is_insertion() && sheet->workbook())
        TableRanges::fill_calculated_columns(sheet, tables_before, position, count);
    _follow_references(change);
}

void InsertDeleteRowsCommand::_unexecute()
{
    _restore_references();
    const QSignalBlocker blocker(sheet);
    if (is_insertion())
        _remove_lines(position, count);
    else
        _insert_lines(rows);
    // The layout first: what the records' styles do to a row's height depends on it.
    sheet->layout.merges = merges_before;
    sheet->layout.tables = tables_before;
    LayoutFollower::restore(sheet, layout_before);
    // The records go back last, onto rows whose layout has already been restored.
    if (!is_insertion())
        _put_back(rows, data);
}
