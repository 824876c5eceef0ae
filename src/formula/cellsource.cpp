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
