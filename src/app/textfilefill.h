#pragma once

#include "files/csvformat.h"
#include "files/workbookdata.h"

#include <QString>

#include <cstdint>
#include <functional>

class AdvancedGridoraApp;
class SheetWidget;

// Opens a delimited text file into a new sheet while the file is read: the reader runs on a
// second thread and hands on the rows of each piece of the file, and this thread makes their cell
// items as they come. Reading and making items each take about half of an open, so with a second
// core the two halves overlap; the read rows are let go as soon as their items hold them.
class TextFileFill
{
public:
    // Told the bytes read so far and the file's size; answering false stops the read, which then
    // fails with an XlsxError as a stopped read does.
    using Progress = std::function<bool(std::int64_t done, std::int64_t total)>;

    // Fills `table`, a new sheet of `window` that belongs to no tab yet, with the file's cells;
    // returns the workbook read, whose one sheet holds its name, extent and styles but no rows.
    // Every failure of the read is thrown here, as CsvReader::read throws it, and leaves `table`
    // partly filled for the caller to drop. `formulas` learns whether a cell holds a formula (a
    // field that begins with "=").
    static WorkbookData fill(AdvancedGridoraApp &window,
                             SheetWidget *table,
                             const QString &path,
                             const CsvFormat &format,
                             const Progress &progress,
                             bool *formulas = nullptr);

    // Which thread makes the cell items: by default whichever has time for it; tests choose one.
    enum class Making { balanced, reading_thread, this_thread };
    static Making &making_for_tests();
};
