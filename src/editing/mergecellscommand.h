#pragma once

#include "cells/sheetlayout.h"
#include "editing/cellrecord.h"
#include "editing/commandbase.h"

#include <QVector>

// Merges a range into one cell that keeps the top-left cell's content (the others are emptied,
// their styles kept), or splits every merged range that touches it; undo puts the ranges and
// the contents back.
class MergeCellsCommand : public CommandBase
{
public:
    enum class Action { merge, split };

    MergeCellsCommand(WorkbookSheet *sheet, const SheetLayout::Range &range, Action action);

    void _execute() override;
    void _unexecute() override;

    // Whether merging the range drops values: a cell other than the top-left one holds one.
    static bool drops_values(const WorkbookSheet *sheet, const SheetLayout::Range &range);

    SheetLayout::Range range;
    Action action;
    QVector<SheetLayout::Range> merges_before;
    QVector<SheetLayout::Range> merges_after;
    // The emptied cells and their records before.
    QVector<std::pair<int, int>> emptied;
    QVector<CellRecord> old_records;
};
