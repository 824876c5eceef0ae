#pragma once

#include <QString>

class QTableWidgetSelectionRange;
class SheetWidget;

// Fill as one command on a sheet: Ctrl+D copies the selection's top row down over it, Ctrl+R its
// left column to the right, and the fill handle continues a range over a larger one that holds
// it, up, down, left or right, going on with the series it finds (FillSeries).
class SheetFill
{
public:
    // A selection of one row takes the row above it, as one column takes the column left of it.
    // False when there is nothing to fill.
    static bool fill_down(SheetWidget *sheet);
    static bool fill_right(SheetWidget *sheet);
    // `target` holds `source` and reaches past one of its sides; the cells past it are filled.
    static bool fill_range(SheetWidget *sheet,
                           const QTableWidgetSelectionRange &source,
                           const QTableWidgetSelectionRange &target,
                           bool series,
                           const QString &description);
};
