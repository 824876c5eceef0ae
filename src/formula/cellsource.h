#pragma once

#include "formula/formulavalue.h"

#include <QStringView>

class FormulaTree;
class LookupCache;
class WorkbookTables;

// Where a formula reads its cells: the value of a position of the formula's own sheet (sheet -1)
// or of the sheet with that index in the workbook's SheetDirectory, and the own sheet's size.
class CellSource
{
public:
    virtual ~CellSource() = default;
    // The number a cell reads as in arithmetic: its text read as a number, 0 for anything else.
    // Positions outside the sheet read 0. A cell that holds an error reads 0 too, and the source
    // notes its code (note_error), for no arithmetic may go on with it.
    virtual double value(int sheet, int row, int col) = 0;
    virtual int row_count() const = 0;
    virtual int column_count() const = 0;

    // The cell with its kind, as functions that take texts and booleans see it. A formula cell
    // gives its value; positions outside the sheet are empty. Sources that hold only numbers
    // need not say more.
    virtual FormulaValue cell(int sheet, int row, int col)
    {
        return FormulaValue::number(value(sheet, row, col));
    }
    // The size of a sheet (-1 the own sheet), and a sheet by its name: its index, or -1.
    virtual int sheet_rows(int /*sheet*/) const { return row_count(); }
    virtual int sheet_columns(int /*sheet*/) const { return column_count(); }
    virtual int find_sheet(QStringView /*name*/) const { return -1; }
    // The index of the own sheet in the workbook, -1 when it is none of its tabs.
    virtual int own_sheet() const { return -1; }
    // Where the formula stands, for picking one cell of a range where one value is wanted.
    virtual int own_row() const { return -1; }
    virtual int own_column() const { return -1; }
    // Whether the cell holds a formula that calls SUBTOTAL, which other subtotals pass over.
    virtual bool holds_subtotal(int /*sheet*/, int /*row*/, int /*col*/) { return false; }
    // Whether the cell holds a formula rather than a value.
    virtual bool holds_formula(int /*sheet*/, int /*row*/, int /*col*/) { return false; }
    // The formula of a defined name as this formula means it (Sheet!name: `qualifier` names the
    // sheet), or null where no such name is defined.
    virtual const FormulaTree *defined_name(QStringView /*name*/, QStringView /*qualifier*/) const
    {
        return nullptr;
    }
    // The workbook's tables, for structured references; null where there are none.
    virtual const WorkbookTables *tables() const { return nullptr; }
    // Indexes of lookup tables, kept for one recalculation run; null outside a run.
    virtual LookupCache *lookups() { return nullptr; }
    // The total of `value` over a rectangle inside the sheet, added row by row from 0.
    virtual double range_total(int sheet, int top, int left, int bottom, int right);
    // The serial date and time of now, the same for every formula of a run.
    virtual double now() const { return now_default(); }
    static double now_default();

    // The first error that `value` met in a cell since clear_error(). Sources that hold only
    // numbers never meet one.
    bool met_error() const { return _met_error; }
    FormulaValue::Error met_error_code() const { return _met_code; }
    void clear_error() { _met_error = false; }
    // A cell as arithmetic reads it: its number, or the error it holds.
    FormulaValue arithmetic_value(int sheet, int row, int col);

protected:
    void note_error(FormulaValue::Error code)
    {
        if (!_met_error) {
            _met_error = true;
            _met_code = code;
        }
    }

private:
    bool _met_error = false;
    FormulaValue::Error _met_code = FormulaValue::Error::Value;
};
