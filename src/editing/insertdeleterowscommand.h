#pragma once

#include "cells/sheetlayout.h"
#include "editing/cellrecord.h"
#include "editing/insertdeletelinescommand.h"

#include <QString>
#include <QVector>

// Inserts blank rows, or deletes rows keeping every cell's record so that undo restores them.
class InsertDeleteRowsCommand : public InsertDeleteLinesCommand
{
public:
    // action "insert" inserts count blank rows at position; anything else deletes. A deletion
    // takes the rows it removes from rows (ascending, distinct); without them it removes count
    // rows from position on. data holds one row of records per deleted row, in the same order.
    InsertDeleteRowsCommand(WorkbookSheet *sheet,
                            const QString &action,
                            int position,
                            int count,
                            const CellBlock &data = CellBlock(),
                            const QVector<int> &rows = QVector<int>());

    void _execute() override;
    void _unexecute() override;

    bool is_insertion() const { return action == QLatin1String("insert"); }

    QString action;
    int position;
    int count;
    CellBlock data;
    // The deleted rows as they stood before the deletion, ascending; they need not be consecutive.
    QVector<int> rows;
    // The sheet's merged ranges before the change, which undo puts back.
    QVector<SheetLayout::Range> merges_before;
    // The sheet's tables before the change.
    QVector<TableDefinition> tables_before;
};
