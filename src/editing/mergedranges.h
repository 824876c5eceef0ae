#pragma once

#include "cells/sheetlayout.h"

#include <QVector>

class WorkbookSheet;

// The merged ranges of a sheet as rows come and go, and as the grid shows them.
class MergedRanges
{
public:
    // Ranges below an insertion move down; ranges it falls inside grow.
    static QVector<SheetLayout::Range>
    after_insertion(const QVector<SheetLayout::Range> &merges, int position, int count);
    // Ranges lose their deleted rows; one left with a single cell, or none, is no longer merged.
    // rows: the deleted rows, ascending.
    static QVector<SheetLayout::Range> after_deletion(const QVector<SheetLayout::Range> &merges,
                                                      const QVector<int> &rows);
    // Whether some range is partly inside `range` and partly outside it.
    static bool cuts(const QVector<SheetLayout::Range> &merges, const SheetLayout::Range &range);
    // The grid's spans made to match the sheet's merged ranges.
    static void show(WorkbookSheet *sheet);
};
