#pragma once

#include "cells/tabledefinition.h"

#include <QVector>

struct lxw_worksheet;

// Gives the library a sheet's tables: names, rectangles, header and totals rows, columns with
// their names, formulas and totals, and the style. The library writes the header's names, the
// columns' formulas and the totals into the cells as well, so the tables go before the cells:
// the cells written after them hold what the workbook holds. A table the library refuses is
// left out; its cells are written all the same.
class XlsxTableWriter
{
public:
    // How many of the tables the library took.
    static int write(lxw_worksheet *sheet, const QVector<TableDefinition> &tables);
    // The library's function for a totals function of the format ("sum", "average"...), 0
    // (none) for any other.
    static int function_of(const QString &name);
};
