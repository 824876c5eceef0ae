#pragma once

#include <QString>

class QTableWidget;

// A formula that a change of rows rewrote: the cell where it stands once the rows have changed,
// and its text before and after.
struct FormulaRewrite
{
    QTableWidget *sheet;
    int row;
    int col;
    QString before;
    QString after;
};
