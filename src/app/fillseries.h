#pragma once

#include "editing/cellrecord.h"

#include <QVector>

// What fill puts after a line of cells (a column's cells for a fill down, a row's for a fill
// right): the line's records again, each formula moved by the distance it travels, or, where the
// line is a simple series, its continuation: numbers by their step (1, 2 → 3, 4), dates by day,
// months and weekdays by name (Январь → Февраль), and a text ending in a number by that number
// ("Пункт 1" → "Пункт 2"). Styles go along with each cell.
class FillSeries
{
public:
    // `count` records after `line`, the first of them next to its last cell. One cell further
    // along the line is `row_step` rows and `column_step` columns away. `series` false copies
    // the line as Ctrl+D does; true continues what is a series.
    static QVector<CellRecord> continue_line(
        const QVector<CellRecord> &line, int count, int row_step, int column_step, bool series);

private:
    static bool
    _continue_numbers(const QVector<CellRecord> &line, int count, QVector<CellRecord> *out);
    static bool
    _continue_names(const QVector<CellRecord> &line, int count, QVector<CellRecord> *out);
    static bool
    _continue_numbered_texts(const QVector<CellRecord> &line, int count, QVector<CellRecord> *out);
};
