/*
 * Default CellSource behaviour: the current time comes from SerialDate, a range total is summed
 * cell by cell through value, and one cell is read as its number or as the error noted while
 * reading it.
 */
#include "formula/cellsource.h"

#include "formula/serialdate.h"

double CellSource::now_default()
{
    return SerialDate::now();
}

double CellSource::range_total(int sheet, int top, int left, int bottom, int right)
{
    double total = 0.0;
    for (int row = top; row <= bottom; ++row) {
        for (int col = left; col <= right; ++col)
            total += value(sheet, row, col);
    }
    return total;
}

FormulaValue CellSource::arithmetic_value(int sheet, int row, int col)
{
    // An error met before stays the first one the formula met.
    const bool met_before = _met_error;
    const FormulaValue::Error code_before = _met_code;
    // Cleared so that only an error noted by this one read decides the result.
    _met_error = false;
    const double number = value(sheet, row, col);
    const FormulaValue result
        = _met_error ? FormulaValue::error(_met_code) : FormulaValue::number(number);
    if (met_before) {
        _met_error = true;
        _met_code = code_before;
    }
    return result;
}
