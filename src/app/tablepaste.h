#pragma once

#include "editing/cellrecord.h"

#include <QStringList>
#include <QVector>

class SheetWidget;

// "Вставить как таблицу" (Ctrl+Shift+V): a table from another program, read from the clipboard's
// HTML or else its tab-separated text, pasted cell by cell from the current cell as one command,
// the sheet growing as paste grows it. Each text is read as typed input: numbers, dates, times
// and percentages become values with their formats, "=" begins a formula.
class TablePaste
{
public:
    static void paste(SheetWidget *sheet);

    // The records that the texts make in the cells from (row, col) on: the cells keep their
    // styles but for the number format a date, a time or a percentage brings.
    static CellBlock
    records(const SheetWidget *sheet, int row, int col, const QVector<QStringList> &rows);
};
