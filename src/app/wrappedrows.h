#pragma once

#include <QVector>

class CellStyles;
class QModelIndex;
class QTableWidget;

// Rows that hold wrapped or turned text grow to show all of it, as spreadsheets grow them, and go
// back to the default height once nothing in them needs more. A row whose height is fixed (by the
// file or by the user, as the sheet's row_height_fixed says) keeps it.
class WrappedRows
{
public:
    static void fit(QTableWidget *sheet, const QVector<int> &rows);
    // Whether a cell of these styles may need a taller row: it wraps or turns its text.
    static bool grows(const CellStyles &styles);
    // The rows of a changed range in which a changed cell wraps its text.
    static void
    fit_changed(QTableWidget *sheet, const QModelIndex &top_left, const QModelIndex &bottom_right);
};
