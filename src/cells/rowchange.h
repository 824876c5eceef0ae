#pragma once

#include <QVector>

#include <algorithm>

// Rows inserted into a sheet or deleted from it, as the cells below them see it: where each old
// row ends up.
struct RowChange
{
    // count blank rows inserted before the row position.
    static RowChange insertion(int position, int count)
    {
        RowChange change;
        change.position = position;
        change.count = count;
        return change;
    }
    // The rows deleted, ascending and distinct.
    static RowChange deletion(const QVector<int> &rows)
    {
        RowChange change;
        change.deleted = rows;
        change.count = rows.size();
        return change;
    }

    bool is_insertion() const { return deleted.isEmpty(); }
    bool is_deleted(int row) const
    {
        return std::binary_search(deleted.begin(), deleted.end(), row);
    }
    // The row's index after the change; for a deleted row, the index of the row that takes its
    // place.
    int moved(int row) const
    {
        if (is_insertion())
            return row >= position ? row + count : row;
        return row - int(std::lower_bound(deleted.begin(), deleted.end(), row) - deleted.begin());
    }

    int position = 0;
    int count = 0;
    QVector<int> deleted;
};
