#pragma once

#include "editing/cellrecord.h"

#include <QVector>

// The order of a block's rows by one or more of its columns, as spreadsheets sort: numbers
// before texts, texts by Russian collation (letter case aside, Ё after Е), empty cells last in
// either direction; rows that compare equal keep their order. A formula cell sorts by its value.
class RowSorter
{
public:
    struct Key
    {
        // The column within the block, from 0.
        int column = 0;
        bool ascending = true;
    };

    // For each place of the sorted block, the index of the row of `rows` that goes there.
    static QVector<int> order(const QVector<QVector<CellRecord>> &rows, const QVector<Key> &keys);

    // The rows in `order`, each formula moved by the rows it travels, as a copy moves it.
    static CellBlock sorted_block(const QVector<QVector<CellRecord>> &rows,
                                  const QVector<int> &order);
};
