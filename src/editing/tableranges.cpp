/*
 * Keeps table rectangles in step with row changes and fills formulas into new table rows. after
 * returns new definitions from the old ones and a RowChange, without touching the sheet.
 * fill_calculated_columns writes cells and tests the insertion row against the tables' bounds as
 * they stood before the insertion.
 */
#include "editing/tableranges.h"

#include "cells/styledformulawidgetitem.h"
#include "editing/workbook.h"
#include "editing/workbooksheet.h"

#include <QSignalBlocker>

QVector<TableDefinition> TableRanges::after(const QVector<TableDefinition> &tables,
                                            const RowChange &change)
{
    QVector<TableDefinition> out;
    out.reserve(tables.size());
    for (TableDefinition table : tables) {
        if (change.is_insertion()) {
            // Example: a table on rows 5 to 10 becomes 8 to 13 for 3 rows inserted at 5, becomes 5
            // to 13 for 3 rows at 7, and stays as it is for 3 rows at 11.
            if (change.position <= table.top) {
                table.top += change.count;
                table.bottom += change.count;
            } else if (change.position <= table.bottom) {
                table.bottom += change.count;
            }
            out.append(table);
            continue;
        }
        int first = -1;
        int last = -1;
        // first and last end up as the surviving rows at the table's two ends; both stay -1 when
        // every row is deleted, and the table is dropped.
        for (int row = table.top; row <= table.bottom; ++row) {
            if (change.is_deleted(row))
                continue;
            if (first < 0)
                first = row;
            last = row;
        }
        if (first < 0)
            continue;
        const bool header_kept = table.header_rows > 0 && !change.is_deleted(table.top);
        const bool totals_kept = table.totals_rows > 0 && !change.is_deleted(table.bottom);
        // A header or totals count above one becomes one.
        table.header_rows = header_kept ? 1 : 0;
        table.totals_rows = totals_kept ? 1 : 0;
        table.top = change.moved(first);
        table.bottom = change.moved(last);
        if (table.data_top() > table.data_bottom())
            continue;
        out.append(table);
    }
    return out;
}

void TableRanges::fill_calculated_columns(WorkbookSheet *sheet,
                                          const QVector<TableDefinition> &tables,
                                          int position,
                                          int count)
{
    Workbook *workbook = sheet->workbook();
    if (!workbook)
        return;
    for (const TableDefinition &table : tables) {
        // This is the same test as the growth case in after: rows inserted at the table's top row
        // move the table and get no formula.
        if (position <= table.top || position > table.bottom)
            continue;
        for (int i = 0; i < table.columns.size(); ++i) {
            const QString &shared = table.columns.at(i).calculated_formula;
            if (shared.isEmpty())
                continue;
            const QString formula = QLatin1Char('=') + shared;
            const int col = table.left + i;
            for (int row = position; row < position + count; ++row) {
                // Our own writes are no user edits.
                const QSignalBlocker blocker(sheet);
                StyledFormulaWidgetItem *item
                    = workbook->_get_or_create_styled_item(row, col, sheet);
                item->setText(formula);
                item->formula = formula;
                // setText alone may signal nothing when the text is unchanged, so the workbook is
                // told directly.
                workbook->note_formula_change(sheet, row, col);
            }
        }
    }
}
