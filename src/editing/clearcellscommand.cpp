/*
 * Empties the text and formula of a list of cells and puts their earlier records back on undo. The
 * constructor records every cell before any change, so old_records lines up index by index with
 * cells. Both directions write while the sheet's signals are blocked.
 */
#include "editing/clearcellscommand.h"

#include "cells/styledformulawidgetitem.h"
#include "editing/workbook.h"
#include "editing/workbooksheet.h"

#include <QSignalBlocker>

ClearCellsCommand::ClearCellsCommand(WorkbookSheet *sheet,
                                     const QVector<std::pair<int, int>> &cells)
    : CommandBase(sheet)
    , cells(cells)
{
    old_records.reserve(cells.size());
    for (const auto &[row, col] : cells)
        old_records.append(read_cell_record(sheet, row, col));
    setText(QStringLiteral("Очистка ячеек"));
}

void ClearCellsCommand::_execute()
{
    // Our own writes are no user edits: the edit handler must not take them for one.
    const QSignalBlocker blocker(sheet);
    for (const auto &[row, col] : cells) {
        StyledFormulaWidgetItem *item
            = sheet->workbook()->_get_or_create_styled_item(row, col, sheet);
        item->setText(QString());
        item->formula.clear();
        // The workbook is told of each cell only once its text and formula are both empty.
        sheet->workbook()->note_formula_change(sheet, row, col);
    }
}

void ClearCellsCommand::_unexecute()
{
    const QSignalBlocker blocker(sheet);
    for (int i = 0; i < cells.size(); ++i)
        apply_cell_record(sheet, cells[i].first, cells[i].second, old_records[i]);
}
