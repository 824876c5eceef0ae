#include "editing/pastecommand.h"

#include "editing/workbooksheet.h"

#include <QSignalBlocker>

#include <algorithm>

PasteCommand::PasteCommand(WorkbookSheet *sheet,
                           int start_row,
                           int start_col,
                           const CellBlock &clipboard_data)
    : CommandBase(sheet)
    , start_row(start_row)
    , start_col(start_col)
    , clipboard_data(clipboard_data)
{
    old_data = _capture_old_data();
    setText(QStringLiteral("Вставка данных"));
}

void PasteCommand::_execute()
{
    _apply_data(clipboard_data);
}

void PasteCommand::_unexecute()
{
    _apply_data(old_data);
}

CellBlock PasteCommand::_capture_old_data() const
{
    const int row_count = sheet->rowCount();
    const int col_count = sheet->columnCount();
    CellBlock old;
    old.reserve(clipboard_data.size());
    for (int i = 0; i < clipboard_data.size(); ++i) {
        // Wide enough that no block, however long, wraps around to a row inside the sheet.
        const qint64 row = qint64(start_row) + i;
        const CellRecordRow &source = clipboard_data[i];
        CellRecordRow saved(source.size());
        if (row >= 0 && row < row_count) {
            // Columns before the sheet's start or past its end keep their null.
            const int first = std::max(0, -start_col);
            const int last = std::min(source.size(), col_count - start_col);
            for (int j = first; j < last; ++j)
                saved[j] = read_cell_record(sheet, int(row), start_col + j);
        }
        old.append(std::move(saved));
    }
    return old;
}

void PasteCommand::_apply_data(const CellBlock &block)
{
    // Our own writes are no user edits: the edit handler must not take them for one.
    const QSignalBlocker blocker(sheet);
    const int row_count = sheet->rowCount();
    const int col_count = sheet->columnCount();
    for (int i = 0; i < block.size(); ++i) {
        const qint64 row = qint64(start_row) + i;
        if (row < 0 || row >= row_count)
            continue;
        const CellRecordRow &records = block[i];
        const int first = std::max(0, -start_col);
        const int last = std::min(records.size(), col_count - start_col);
        for (int j = first; j < last; ++j) {
            if (records[j])
                apply_cell_record(sheet, int(row), start_col + j, *records[j]);
        }
    }
}
