#pragma once

// Where a formula reads its cells: the value of a position of the formula's own sheet (sheet -1)
// or of the sheet with that index in the workbook's SheetDirectory, and the own sheet's size.
class CellSource
{
public:
    virtual ~CellSource() = default;
    // Positions outside the sheet read 0.
    virtual double value(int sheet, int row, int col) = 0;
    virtual int row_count() const = 0;
    virtual int column_count() const = 0;
};
