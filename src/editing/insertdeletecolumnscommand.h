#pragma once

#include "editing/cellrecord.h"
#include "editing/insertdeletelinescommand.h"

#include <QVector>

// Inserts blank columns, or deletes columns keeping every cell's record so that undo restores
// them; the formulas of every sheet follow, as they follow rows.
class InsertDeleteColumnsCommand : public InsertDeleteLinesCommand
{
public:
    // `count` blank columns inserted before column `position`.
    static InsertDeleteColumnsCommand *insertion(WorkbookSheet *sheet, int position, int count);
    // The columns deleted, ascending and distinct; they need not be consecutive. Their records
    // are read from the sheet now.
    static InsertDeleteColumnsCommand *deletion(WorkbookSheet *sheet, const QVector<int> &columns);

    void _execute() override;
    void _unexecute() override;

    bool is_insertion() const { return _columns.isEmpty(); }

private:
    explicit InsertDeleteColumnsCommand(WorkbookSheet *sheet);

    int _position = 0;
    int _count = 0;
    QVector<int> _columns;
    // One column of records, top to bottom, per deleted column.
    CellBlock _data;
};
