#pragma once

// The bounds of the workbook format that every layer keeps to: the grid a sheet may span, and the
// longest text and formula a cell may hold. Files written beyond them are taken for damaged by
// other spreadsheet programs.
struct SheetLimits
{
    static constexpr int max_rows = 1048576;
    static constexpr int max_columns = 16384;
    // Characters of a cell's text, and of a formula's cached text value.
    static constexpr int max_cell_text = 32767;
    // Characters of a formula as files hold it, without its "=".
    static constexpr int max_formula_length = 8192;
};
