#pragma once

// The bounds of a workbook's cells, one for the sheets, their formulas and their files alike:
// those of the workbook file format.
struct CellLimits
{
    // The grid.
    static constexpr int max_rows = 1048576;
    static constexpr int max_columns = 16384;
    // Characters of one cell's text, a formula's included.
    static constexpr int max_cell_text = 32767;
};
