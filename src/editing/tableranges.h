#pragma once

#include "cells/rowchange.h"
#include "cells/tabledefinition.h"

#include <QVector>

class WorkbookSheet;

// A sheet's tables as rows come and go: formulas name a table's parts by name, so its rectangle
// follows the rows and the formulas stay as they are.
class TableRanges
{
public:
    // Rows inserted at or above a table's first row move it down; rows inserted below its first
    // row and up to its last (its totals row included) make it taller. Rows inserted under it
    // leave it alone. A deletion takes the deleted rows out of each table; a table whose header
    // or totals row goes has none any more, and one left with no data row goes altogether.
    static QVector<TableDefinition> after(const QVector<TableDefinition> &tables,
                                          const RowChange &change);
    // New rows inside a table take the formulas its calculated columns share, as the rows
    // around them hold them. `tables` as they were before the rows were inserted.
    static void fill_calculated_columns(WorkbookSheet *sheet,
                                        const QVector<TableDefinition> &tables,
                                        int position,
                                        int count);
};
