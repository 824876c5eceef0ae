#include "editing/insertdeleterowscommand.h"

#include "editing/layoutfollower.h"
#include "editing/mergedranges.h"
#include "editing/tableranges.h"

#include "cells/arraypart.h"
#include "cells/keptvalue.h"
#include "cells/rowchange.h"
#include "cells/styledformulawidgetitem.h"
#include "editing/workbooksheet.h"

#include <QHeaderView>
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
    merges_before = sheet->layout.merges;
    tables_before = sheet->layout.tables;
    layout_before = LayoutMove::keep(sheet->layout);
    if (!is_insertion())
        deleted_looks = SectionLook::read(sheet->verticalHeader(), rows);
    {
        const QSignalBlocker blocker(sheet);
        if (is_insertion()) {
            for (int i = 0; i < count; ++i)
                sheet->insertRow(position);
        } else {
            // From the bottom up, so that each index still names the row it named before.
            for (int i = rows.size() - 1; i >= 0; --i)
                sheet->removeRow(rows[i]);
        }
    }
    // Merged ranges move and grow with their rows.
    sheet->layout.merges = is_insertion()
                               ? MergedRanges::after_insertion(merges_before, position, count)
                               : MergedRanges::after_deletion(merges_before, rows);
    // Tables move and grow with their rows too; formulas name them by name and stay.
    sheet->layout.tables
        = TableRanges::after(tables_before, is_insertion() ? RowChange::insertion(position, count)
                                                           : RowChange::deletion(rows));
    LayoutFollower::follow(
        sheet, is_insertion() ? RowChange::insertion(position, count) : RowChange::deletion(rows),
        true);
    // References on every sheet follow the rows they point into.
    Workbook *workbook = sheet->workbook();
    if (!workbook)
        return;
    if (is_insertion())
        TableRanges::fill_calculated_columns(sheet, tables_before, position, count);
    if (_rewritten) {
        sheet->layout.conditional_rules = rules_after;
        _write_formulas(true);
        if (names_after != names_before)
            workbook->set_defined_names(names_after);
        return;
    }
    names_before = workbook->defined_names();
    rules_before = sheet->layout.conditional_rules;
    rewrites = workbook->follow_row_change(
        sheet, is_insertion() ? RowChange::insertion(position, count) : RowChange::deletion(rows));
    names_after = workbook->defined_names();
    rules_after = sheet->layout.conditional_rules;
    _rewritten = true;
}

void InsertDeleteRowsCommand::_unexecute()
{
    // The rewritten formulas stand where the changed rows put them: they go back first.
    if (_rewritten)
        sheet->layout.conditional_rules = rules_before;
    _write_formulas(false);
    if (Workbook *workbook = sheet->workbook(); workbook && names_after != names_before)
        workbook->set_defined_names(names_before);
    const QSignalBlocker blocker(sheet);
    if (is_insertion()) {
        for (int i = 0; i < count; ++i)
            sheet->removeRow(position);
        sheet->layout.merges = merges_before;
        sheet->layout.tables = tables_before;
        LayoutFollower::restore(sheet, layout_before);
        return;
    }
    // From the top down: every row goes back to the index it had, the rows below it having
    // already moved down by the rows restored above.
    for (const int row : rows)
        sheet->insertRow(row);
    // The layout first: what the records' styles do to a row's height depends on it.
    sheet->layout.merges = merges_before;
    sheet->layout.tables = tables_before;
    LayoutFollower::restore(sheet, layout_before);
    for (int r = 0; r < data.size() && r < rows.size(); ++r) {
        const CellRecordRow &records = data[r];
        for (int c = 0; c < records.size() && c < sheet->columnCount(); ++c) {
            if (records[c])
                apply_cell_record(sheet, rows[r], c, *records[c]);
        }
    }
    SectionLook::show(sheet->verticalHeader(), rows, deleted_looks);
}

void InsertDeleteRowsCommand::_write_formulas(bool after)
{
    Workbook *workbook = sheet->workbook();
    if (!workbook)
        return;
    for (const FormulaRewrite &rewrite : rewrites) {
        // Our own writes are no user edits: the edit handler must not take them for one.
        const QSignalBlocker blocker(rewrite.sheet);
        StyledFormulaWidgetItem *item
            = workbook->_get_or_create_styled_item(rewrite.row, rewrite.col, rewrite.sheet);
        const QString &formula = after ? rewrite.after : rewrite.before;
        ArrayPart::carry(item, after ? rewrite.before : rewrite.after, formula);
        KeptValue::carry(item, after ? rewrite.before : rewrite.after, formula);
        item->setText(formula);
        item->formula = formula;
        workbook->note_formula_change(rewrite.sheet, rewrite.row, rewrite.col);
    }
}
