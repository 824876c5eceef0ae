#pragma once

#include "formula/sheetdirectory.h"

#include <QString>
#include <QVector>

#include <utility>

class QTabWidget;
class QTableWidget;

// Formula work on the workbook's tabs as they stand: the value one formula shows on a sheet, the
// SUM stage of an expression, one cell's value and the cells of a range. Formula cells read as
// the values they show.
class WorkbookFormulas
{
public:
    explicit WorkbookFormulas(const QTabWidget *tabs);

    // What the formula shows as the value of a cell of `sheet`: "#ERROR!" for every failure.
    QString evaluate_formula(const QString &formula, QTableWidget *sheet) const;
    // The expression with each SUM call replaced by its total; throws FormulaError when an
    // argument cannot be read.
    QString evaluate_functions(const QString &expression, QTableWidget *sheet) const;
    // The value of a cell of `sheet`, or of the sheet named `sheet_name` when that is not empty;
    // throws FormulaError("#REF!") when no sheet has that name. A text that names no cell reads 0.
    double cell_value(const QString &cell, const QString &sheet_name, QTableWidget *sheet) const;
    // (row, column) of the cells of the range that lie inside the sheet, row by row from the top,
    // each row from the left; throws CellAddressError when an end names no cell.
    static QVector<std::pair<int, int>>
    cells_in_range(const QString &start, const QString &end, const QTableWidget *sheet);

private:
    SheetDirectory _sheets;
};
