#pragma once

#include <QVector>

class QTableWidget;

// Inserts or removes columns of a tall sheet in time linear in its cells. Qt's own insertColumn and
// removeColumn widen or narrow the item table row by row, moving every later cell each time, which
// takes time that grows with the square of the rows. Here the items are taken out, the columns
// changed while the table has no rows, and rows, their sizes and the items put back; the column
// sizes, the current cell and the selection end as Qt's own calls would leave them. Spans are not
// kept: the commands show the merged ranges again once the columns have changed.
class ColumnRebuild
{
public:
    // Sheets with fewer rows keep Qt's own calls, which are quick enough for them.
    static int min_rows;
    static bool pays(const QTableWidget *sheet);

    // `added`: the new blank columns, ascending, as indexes of the widened sheet.
    static void insert(QTableWidget *sheet, const QVector<int> &added);
    // `removed`: ascending, distinct, as indexes of the sheet before.
    static void remove(QTableWidget *sheet, const QVector<int> &removed);

private:
    // `to[c]`: where old column c goes, -1 for a removed one; `added`: new columns of `columns`.
    static void
    _rebuild(QTableWidget *sheet, const QVector<int> &to, int columns, const QVector<int> &added);
};
