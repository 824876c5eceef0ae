#pragma once

#include <QVector>

class QTableWidget;

// Rows that hold wrapped text grow to show all of it, as spreadsheets grow them, and go back to
// the default height once nothing in them needs more. A row whose height is fixed (by the file
// or by the user, as the sheet's row_height_fixed says) keeps it.
class WrappedRows
{
public:
    static void fit(QTableWidget *sheet, const QVector<int> &rows);
};
