#pragma once

#include "cells/sheetlimits.h"

#include <cstdint>

// The bounds within which a workbook file is read. A file beyond them is refused with a sentence
// that names the bound, so a hostile or broken file can neither exhaust memory nor hang the editor.
struct XlsxLimits
{
    // The grid of the format itself.
    static constexpr int max_rows = SheetLimits::max_rows;
    static constexpr int max_columns = SheetLimits::max_columns;
    // Bytes inflated from the archive, all parts together; each part's declared size is checked
    // against it before it is read, and the bytes actually inflated are counted as well.
    static constexpr std::int64_t max_inflated_bytes = std::int64_t(1) << 30;
    // Entries in the archive's central directory; real workbooks hold a few dozen.
    static constexpr std::int64_t max_archive_entries = 100000;
    // Memory that an opened cell costs, measured: the peak resident memory of `gridora --convert`
    // on 100,000 rows × 10 columns less that on one cell, per cell (items, table, read values and
    // the writer's records together): 223 bytes for numbers, 231 for short texts, and 218 for
    // a sheet of 1,048,576 × 10 numbers.
    static constexpr std::int64_t bytes_per_cell = 240;
    // Memory the cells of one workbook may take; beyond it an open is refused.
    static constexpr std::int64_t memory_for_cells = std::int64_t(4) << 30;
    // Cells that hold a value or a style, all sheets together: each one becomes an item of the
    // editor. About 17.9 million, so a sheet of 1,048,576 rows × 10 columns of numbers opens.
    static constexpr std::int64_t max_opened_cells = memory_for_cells / bytes_per_cell;
    // Cells of the sheets' grids that typing and pasting may grow a workbook to: a paste costs
    // time for every cell of its block, empty ones included.
    static constexpr std::int64_t max_workbook_cells = 5000000;
    // Positions of the sheets' grids, all sheets together, every sheet at least 50 rows × 26
    // columns: the editor's table keeps a pointer for each, held or empty (1 GB at most), and
    // one sheet's table cannot index more than 2^28 of them.
    static constexpr std::int64_t max_workbook_positions = std::int64_t(1) << 27;
    // Entries of the shared string table: a cell refers to one at most, so no workbook within
    // the cell limit refers to more.
    static constexpr int max_shared_strings = int(max_opened_cells);
    // Characters of one cell's text, a formula's included: the format's own bound.
    static constexpr int max_cell_text = SheetLimits::max_cell_text;
    // Characters of text the reader makes for the whole workbook: the shared strings once, and
    // every other cell's text, each formula that a shared formula gives a cell included. A small
    // file can describe far more text than it holds; this keeps memory near what real workbooks
    // need (2 bytes a character). Numbers are no text: they are short, and the cell bound
    // counts them.
    static constexpr std::int64_t max_text_characters = 100000000;
    // Bytes of one piece of XML markup or text: far more than the longest cell text takes,
    // written out with character references.
    static constexpr std::int64_t max_token_bytes = std::int64_t(1) << 20;
    // Attributes of one element; the format's elements have a few dozen at most.
    static constexpr int max_attributes = 1000;
    // Defined names kept from one file: the rest are left out, so no file can fill memory with
    // them; real workbooks hold a few hundred.
    static constexpr int max_defined_names = 100000;
    // Tables kept from one file, all sheets together: the rest are left out.
    static constexpr int max_tables = 10000;
    // Sheets in one workbook.
    static constexpr int max_sheets = 1000;
    // The editor's smallest sheet.
    static constexpr int min_sheet_rows = 50;
    static constexpr int min_sheet_columns = 26;
};
