#pragma once

#include "editing/cellrecord.h"
#include "editing/commandbase.h"

#include <QVector>

#include <utility>

// Empties the contents of some cells, text and formula, keeping their styles; undo puts the
// contents back.
class ClearCellsCommand : public CommandBase
{
public:
    // cells: (row, column) of every cell to empty, each inside the sheet.
    ClearCellsCommand(WorkbookSheet *sheet, const QVector<std::pair<int, int>> &cells);

    void _execute() override;
    void _unexecute() override;

    QVector<std::pair<int, int>> cells;
    // The cells' records before the change, one per entry of cells.
    QVector<CellRecord> old_records;
};
