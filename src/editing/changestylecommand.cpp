/*
 * Makes a style change over a list of cells undoable. The constructor keeps each cell's styles in
 * selection order, _execute runs the style function on each cell, and _unexecute puts back the
 * kept styles by the same index. for_selection builds the list from the selected items, and
 * setting makes a function that sets one style key.
 */
#include "editing/changestylecommand.h"

#include "cells/styledformulawidgetitem.h"
#include "editing/workbook.h"
#include "editing/workbooksheet.h"

#include <QSignalBlocker>

ChangeStyleCommand::ChangeStyleCommand(WorkbookSheet *sheet,
                                       const QVector<std::pair<int, int>> &selection,
                                       StyleFunction style_func,
                                       const QString &description)
    : CommandBase(sheet)
    , selection(selection)
    , style_func(std::move(style_func))
{
    old_styles.reserve(selection.size());
    // This gives every listed cell a styled item at construction, before the command runs;
    // old_styles[i] belongs to selection[i].
    for (const auto &[row, col] : selection) {
        const StyledFormulaWidgetItem *item
            = sheet->workbook()->_get_or_create_styled_item(row, col, sheet);
        old_styles.append(item->styles);
    }
    setText(description);
}

ChangeStyleCommand *ChangeStyleCommand::for_selection(WorkbookSheet *sheet,
                                                      StyleFunction style_func,
                                                      const QString &description)
{
    if (!sheet)
        return nullptr;
    QVector<std::pair<int, int>> selection;
    for (const QTableWidgetItem *item : sheet->selectedItems())
        selection.append({item->row(), item->column()});
    // No sheet, or nothing selected, gives no command, so callers must check for null.
    if (selection.isEmpty())
        return nullptr;
    return new ChangeStyleCommand(sheet, selection, std::move(style_func), description);
}

ChangeStyleCommand::StyleFunction ChangeStyleCommand::setting(const QString &key,
                                                              const QVariant &value)
{
    // Key and value are captured by value, so the function outlives the caller's arguments.
    return [key, value](StyledFormulaWidgetItem *item) { item->styles.set(key, value); };
}

void ChangeStyleCommand::redo()
{
    _execute();
}

void ChangeStyleCommand::undo()
{
    _unexecute();
}

void ChangeStyleCommand::_execute()
{
    // A new font or brush is reported as a cell change; none of these is the user's edit.
    const QSignalBlocker blocker(sheet);
    Workbook *workbook = sheet->workbook();
    for (const auto &[row, col] : selection) {
        StyledFormulaWidgetItem *item = workbook->_get_or_create_styled_item(row, col, sheet);
        style_func(item);
        // apply_styles makes the item's font and brushes show its changed styles.
        workbook->apply_styles(item);
    }
}

void ChangeStyleCommand::_unexecute()
{
    const QSignalBlocker blocker(sheet);
    Workbook *workbook = sheet->workbook();
    for (int i = 0; i < selection.size(); ++i) {
        const auto &[row, col] = selection.at(i);
        StyledFormulaWidgetItem *item = workbook->_get_or_create_styled_item(row, col, sheet);
        item->styles = old_styles.at(i);
        workbook->apply_styles(item);
    }
}
