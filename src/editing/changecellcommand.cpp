/*
 * Makes one cell's text change undoable. The constructor keeps the formula the cell had and
 * set_new_styles keeps its styles before and after; _execute and _unexecute each write one side
 * into a styled item with the sheet's signals blocked, then tell the workbook the formula changed.
 */
#include "editing/changecellcommand.h"

#include "cells/celladdress.h"
#include "cells/styledformulawidgetitem.h"
#include "editing/workbook.h"
#include "editing/workbooksheet.h"

#include <QSignalBlocker>

ChangeCellCommand::ChangeCellCommand(
    WorkbookSheet *sheet, int row, int col, const QString &old_text, const QString &new_text)
    : CommandBase(sheet)
    , row(row)
    , col(col)
    , old_text(old_text)
    , new_text(new_text)
{
    // Only a styled item carries a formula; for any other item, or none, old_formula stays empty
    // and undo puts back old_text.
    if (const auto *styled = dynamic_cast<const StyledFormulaWidgetItem *>(sheet->item(row, col)))
        old_formula = styled->formula;
    setText(QStringLiteral("Изменение ячейки ") + CellAddress::name(row, col));
}

void ChangeCellCommand::set_new_styles(const CellStyles &styles)
{
    const auto *styled = dynamic_cast<const StyledFormulaWidgetItem *>(sheet->item(row, col));
    // A cell with no styled item yet gets the default styles back on undo.
    old_styles = styled ? styled->styles : CellStyles::defaults();
    new_styles = styles;
}

void ChangeCellCommand::_execute()
{
    // Our own writes are no user edits: the edit handler must not take them for one.
    const QSignalBlocker blocker(sheet);
    StyledFormulaWidgetItem *item = sheet->workbook()->_get_or_create_styled_item(row, col, sheet);
    if (new_styles) {
        item->styles = *new_styles;
        sheet->workbook()->apply_styles(item);
    }
    item->setText(new_text);
    // The formula follows the new text: "=A1+1" becomes a formula, while plain text clears any old
    // one.
    item->formula = StyledFormulaWidgetItem::derive_formula(new_text);
    sheet->workbook()->note_formula_change(sheet, row, col);
}

void ChangeCellCommand::_unexecute()
{
    const QSignalBlocker blocker(sheet);
    StyledFormulaWidgetItem *item = sheet->workbook()->_get_or_create_styled_item(row, col, sheet);
    if (old_styles) {
        item->styles = *old_styles;
        sheet->workbook()->apply_styles(item);
    }
    item->setText(old_formula.isEmpty() ? old_text : old_formula);
    item->formula = old_formula;
    sheet->workbook()->note_formula_change(sheet, row, col);
}
