#include "editing/insertdeletecolumnscommand.h"

#include "cells/arraypart.h"
#include "cells/celladdress.h"
#include "cells/keptvalue.h"
#include "cells/rowchange.h"
#include "cells/styledformulawidgetitem.h"
#include "editing/layoutfollower.h"
#include "editing/workbooksheet.h"

#include <QHeaderView>
#include <QSignalBlocker>
#include <QStringList>

InsertDeleteColumnsCommand::InsertDeleteColumnsCommand(WorkbookSheet *sheet)
    : CommandBase(sheet)
{}

InsertDeleteColumnsCommand *
InsertDeleteColumnsCommand::insertion(WorkbookSheet *sheet, int position, int count)
{
    auto *command = new InsertDeleteColumnsCommand(sheet);
    command->_position = position;
    command->_count = count;
    command->setText(QStringLiteral("Вставка столбцов: ") + QString::number(count));
    return command;
}

InsertDeleteColumnsCommand *InsertDeleteColumnsCommand::deletion(WorkbookSheet *sheet,
                                                                 const QVector<int> &columns)
{
    auto *command = new InsertDeleteColumnsCommand(sheet);
    command->_columns = columns;
    command->_count = columns.size();
    command->_position = columns.isEmpty() ? 0 : columns.first();
    const int rows = sheet->rowCount();
    command->_data.reserve(columns.size());
    for (const int col : columns) {
        CellRecordRow records(rows);
        for (int row = 0; row < rows; ++row) {
            if (sheet->item(row, col))
                records[row] = read_cell_record(sheet, row, col);
        }
        command->_data.append(std::move(records));
    }
    command->setText(QStringLiteral("Удаление столбцов: ") + QString::number(columns.size()));
    return command;
}

void InsertDeleteColumnsCommand::_execute()
{
    _layout_before = LayoutMove::keep(sheet->layout);
    if (!is_insertion())
        _deleted_looks = SectionLook::read(sheet->horizontalHeader(), _columns);
    {
        const QSignalBlocker blocker(sheet);
        if (is_insertion()) {
            for (int i = 0; i < _count; ++i)
                sheet->insertColumn(_position);
        } else {
            // From the right, so that each index still names the column it named before.
            for (int i = _columns.size() - 1; i >= 0; --i)
                sheet->removeColumn(_columns[i]);
        }
        _relabel();
    }
    LayoutFollower::follow(sheet,
                           is_insertion() ? RowChange::insertion(_position, _count)
                                          : RowChange::deletion(_columns),
                           false);
    Workbook *workbook = sheet->workbook();
    if (!workbook)
        return;
    if (_rewritten) {
        sheet->layout.conditional_rules = _rules_after;
        _write_formulas(true);
        if (_names_after != _names_before)
            workbook->set_defined_names(_names_after);
        return;
    }
    _names_before = workbook->defined_names();
    _rules_before = sheet->layout.conditional_rules;
    _rewrites = workbook->follow_column_change(sheet, is_insertion()
                                                          ? RowChange::insertion(_position, _count)
                                                          : RowChange::deletion(_columns));
    _names_after = workbook->defined_names();
    _rules_after = sheet->layout.conditional_rules;
    _rewritten = true;
}

void InsertDeleteColumnsCommand::_unexecute()
{
    if (_rewritten)
        sheet->layout.conditional_rules = _rules_before;
    _write_formulas(false);
    if (Workbook *workbook = sheet->workbook(); workbook && _names_after != _names_before)
        workbook->set_defined_names(_names_before);
    const QSignalBlocker blocker(sheet);
    if (is_insertion()) {
        for (int i = 0; i < _count; ++i)
            sheet->removeColumn(_position);
        _relabel();
        LayoutFollower::restore(sheet, _layout_before);
        return;
    }
    // From the left: every column goes back to the index it had.
    for (const int col : qAsConst(_columns))
        sheet->insertColumn(col);
    _relabel();
    LayoutFollower::restore(sheet, _layout_before);
    for (int c = 0; c < _data.size() && c < _columns.size(); ++c) {
        const CellRecordRow &records = _data[c];
        for (int row = 0; row < records.size() && row < sheet->rowCount(); ++row) {
            if (records[row])
                apply_cell_record(sheet, row, _columns[c], *records[row]);
        }
    }
    SectionLook::show(sheet->horizontalHeader(), _columns, _deleted_looks);
}

void InsertDeleteColumnsCommand::_write_formulas(bool after)
{
    Workbook *workbook = sheet->workbook();
    if (!workbook)
        return;
    for (const FormulaRewrite &rewrite : qAsConst(_rewrites)) {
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

void InsertDeleteColumnsCommand::_relabel()
{
    QStringList labels;
    labels.reserve(sheet->columnCount());
    for (int col = 0; col < sheet->columnCount(); ++col)
        labels.append(CellAddress::column_name(col));
    sheet->setHorizontalHeaderLabels(labels);
}
