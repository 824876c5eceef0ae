/*
 * Shared machinery for the row and column commands, with _rows choosing the axis. Lines change
 * through Qt's insert and remove calls one at a time, or, for columns on sheets where
 * ColumnRebuild pays, in one rebuild; the column header is relabelled after either path.
 * _follow_references asks the workbook to rewrite references only on the first call and stores the
 * rewrites, rules and names before and after. Later redos and undos replay those stored values
 * through _write_formulas.
 */
#include "editing/insertdeletelinescommand.h"

#include "cells/arraypart.h"
#include "cells/celladdress.h"
#include "cells/keptvalue.h"
#include "cells/styledformulawidgetitem.h"
#include "editing/columnrebuild.h"
#include "editing/workbooksheet.h"

#include <QHeaderView>
#include <QSignalBlocker>
#include <QStringList>

InsertDeleteLinesCommand::InsertDeleteLinesCommand(WorkbookSheet *sheet, bool rows)
    : CommandBase(sheet)
    , _rows(rows)
{}

QHeaderView *InsertDeleteLinesCommand::_header() const
{
    return _rows ? sheet->verticalHeader() : sheet->horizontalHeader();
}

void InsertDeleteLinesCommand::_keep_layout(const QVector<int> &deleted)
{
    // This runs on every execute, so undo restores the layout as it stood just before this step.
    layout_before = LayoutMove::keep(sheet->layout);
    if (!deleted.isEmpty())
        deleted_looks = SectionLook::read(_header(), deleted);
}

void InsertDeleteLinesCommand::_insert_at(int index)
{
    if (_rows)
        sheet->insertRow(index);
    else
        sheet->insertColumn(index);
}

void InsertDeleteLinesCommand::_remove_at(int index)
{
    if (_rows)
        sheet->removeRow(index);
    else
        sheet->removeColumn(index);
}

void InsertDeleteLinesCommand::_insert_lines(int position, int count)
{
    // Only columns have the rebuild path; rows always go through Qt's calls.
    if (!_rows && ColumnRebuild::pays(sheet)) {
        QVector<int> added;
        // The indexes are consecutive in the widened sheet, e.g. position 2 and count 3 give 2, 3,
        // 4.
        for (int i = 0; i < count; ++i)
            added.append(position + i);
        ColumnRebuild::insert(sheet, added);
        _relabel();
        return;
    }
    for (int i = 0; i < count; ++i)
        _insert_at(position);
    _relabel();
}

void InsertDeleteLinesCommand::_remove_lines(int position, int count)
{
    if (!_rows && ColumnRebuild::pays(sheet)) {
        QVector<int> removed;
        for (int i = 0; i < count; ++i)
            removed.append(position + i);
        ColumnRebuild::remove(sheet, removed);
        _relabel();
        return;
    }
    for (int i = 0; i < count; ++i)
        _remove_at(position);
    _relabel();
}

void InsertDeleteLinesCommand::_remove_lines(const QVector<int> &lines)
{
    if (!_rows && ColumnRebuild::pays(sheet)) {
        ColumnRebuild::remove(sheet, lines);
        _relabel();
        return;
    }
    // From the last, so that each index still names the line it named before.
    for (int i = lines.size() - 1; i >= 0; --i)
        _remove_at(lines[i]);
    _relabel();
}

void InsertDeleteLinesCommand::_insert_lines(const QVector<int> &lines)
{
    if (!_rows && ColumnRebuild::pays(sheet)) {
        ColumnRebuild::insert(sheet, lines);
        _relabel();
        return;
    }
    // From the first: every line goes back to the index it had, the lines after it having
    // already moved on by the lines restored before.
    for (const int line : lines)
        _insert_at(line);
    _relabel();
}

void InsertDeleteLinesCommand::_put_back(const QVector<int> &lines, const CellBlock &data)
{
    // across is how many cells a line holds: the sheet's columns for a row, or its rows for a
    // column; records beyond it are dropped.
    const int across = _rows ? sheet->columnCount() : sheet->rowCount();
    // lines[i] pairs with data[i], and the shorter of the two bounds the loop.
    for (int i = 0; i < data.size() && i < lines.size(); ++i) {
        const CellRecordRow &records = data[i];
        for (int j = 0; j < records.size() && j < across; ++j) {
            if (!records[j])
                continue;
            if (_rows)
                apply_cell_record(sheet, lines[i], j, *records[j]);
            else
                apply_cell_record(sheet, j, lines[i], *records[j]);
        }
    }
    // The sizes and hidden states of the deleted lines come back after their cells.
    SectionLook::show(_header(), lines, deleted_looks);
}

void InsertDeleteLinesCommand::_follow_references(const RowChange &change)
{
    Workbook *workbook = sheet->workbook();
    if (!workbook)
        return;
    // Later steps skip the workbook's search and replay the state saved after the first change.
    if (_rewritten) {
        sheet->layout.conditional_rules = rules_after;
        _write_formulas(true);
        if (names_after != names_before)
            workbook->set_defined_names(names_after);
        return;
    }
    // On the first step the names and rules are saved, the workbook rewrites the references and
    // returns what it changed, and the names and rules are saved again.
    names_before = workbook->defined_names();
    rules_before = sheet->layout.conditional_rules;
    rewrites = _rows ? workbook->follow_row_change(sheet, change)
                     : workbook->follow_column_change(sheet, change);
    names_after = workbook->defined_names();
    rules_after = sheet->layout.conditional_rules;
    _rewritten = true;
}

void InsertDeleteLinesCommand::_restore_references()
{
    // The rewritten formulas stand where the changed lines put them: they go back first.
    if (_rewritten)
        sheet->layout.conditional_rules = rules_before;
    // Rules are restored only once a rewrite has run; with no stored rewrites, _write_formulas
    // writes nothing.
    _write_formulas(false);
    // The defined names are written back only when the change altered them.
    if (Workbook *workbook = sheet->workbook(); workbook && names_after != names_before)
        workbook->set_defined_names(names_before);
}

void InsertDeleteLinesCommand::_write_formulas(bool after)
{
    Workbook *workbook = sheet->workbook();
    if (!workbook)
        return;
    for (const FormulaRewrite &rewrite : qAsConst(rewrites)) {
        // Our own writes are no user edits: the edit handler must not take them for one.
        const QSignalBlocker blocker(rewrite.sheet);
        // The item is created if the rewritten cell had none.
        StyledFormulaWidgetItem *item
            = workbook->_get_or_create_styled_item(rewrite.row, rewrite.col, rewrite.sheet);
        const QString &formula = after ? rewrite.after : rewrite.before;
        // Each carry call gets the formula being replaced first and the formula being written
        // second.
        ArrayPart::carry(item, after ? rewrite.before : rewrite.after, formula);
        KeptValue::carry(item, after ? rewrite.before : rewrite.after, formula);
        // Both the shown text and the formula field get the formula, and the workbook is told of
        // each cell's change.
        item->setText(formula);
        item->formula = formula;
        workbook->note_formula_change(rewrite.sheet, rewrite.row, rewrite.col);
    }
}

void InsertDeleteLinesCommand::_relabel()
{
    // Rows leave their header as it is.
    if (_rows)
        return;
    QStringList labels;
    labels.reserve(sheet->columnCount());
    // Every column is relabelled, because an insert or delete shifts the letter of each later
    // column.
    for (int col = 0; col < sheet->columnCount(); ++col)
        labels.append(CellAddress::column_name(col));
    sheet->setHorizontalHeaderLabels(labels);
}
