#include "editing/insertdeleterowscommand.h"

#include "editing/workbooksheet.h"

#include <QSignalBlocker>

InsertDeleteRowsCommand::InsertDeleteRowsCommand(WorkbookSheet *sheet,
                                                 const QString &action,
                                                 int position,
                                                 int count,
                                                 const CellBlock &data,
                                                 const QVector<int> &rows)
    : CommandBase(sheet)
    , action(action)
    , position(position)
    , count(count)
    , data(data)
    , rows(rows)
{
    if (this->rows.isEmpty()) {
        for (int i = 0; i < count; ++i)
            this->rows.append(position + i);
    }
    setText((is_insertion() ? QStringLiteral("Вставка ") : QStringLiteral("Удаление "))
            + QString::number(count) + QStringLiteral(" строк"));
}

void InsertDeleteRowsCommand::_execute()
{
    const QSignalBlocker blocker(sheet);
    if (is_insertion()) {
        for (int i = 0; i < count; ++i)
            sheet->insertRow(position);
        return;
    }
    // From the bottom up, so that each index still names the row it named before the deletion.
    for (int i = rows.size() - 1; i >= 0; --i)
        sheet->removeRow(rows[i]);
}

void InsertDeleteRowsCommand::_unexecute()
{
    const QSignalBlocker blocker(sheet);
    if (is_insertion()) {
        for (int i = 0; i < count; ++i)
            sheet->removeRow(position);
        return;
    }
    // From the top down: every row goes back to the index it had, the rows below it having
    // already moved down by the rows restored above.
    for (const int row : rows)
        sheet->insertRow(row);
    for (int r = 0; r < data.size() && r < rows.size(); ++r) {
        const CellRecordRow &records = data[r];
        for (int c = 0; c < records.size() && c < sheet->columnCount(); ++c) {
            if (records[c])
                apply_cell_record(sheet, rows[r], c, *records[c]);
        }
    }
}
