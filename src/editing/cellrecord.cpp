#include "editing/cellrecord.h"

#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"
#include "cells/styledformulawidgetitem.h"

CellRecord take_cell_record(SheetWidget *sheet, int row, int col)
{
    const StyledFormulaWidgetItem *item
        = sheet->parent_window->_get_or_create_styled_item(row, col, sheet);
    return CellRecord{item->text(), item->formula, item->styles};
}

CellRecord read_cell_record(const SheetWidget *sheet, int row, int col)
{
    const QTableWidgetItem *item = sheet->item(row, col);
    if (!item)
        return CellRecord::blank();
    if (const auto *styled = dynamic_cast<const StyledFormulaWidgetItem *>(item))
        return CellRecord{styled->text(), styled->formula, styled->styles};
    return CellRecord{item->text(), QString(), CellStyles()};
}

void apply_cell_record(SheetWidget *sheet, int row, int col, const CellRecord &record)
{
    AdvancedGridoraApp *window = sheet->parent_window;
    StyledFormulaWidgetItem *item = window->_get_or_create_styled_item(row, col, sheet);
    // The formula is taken as the record holds it, never derived again from the text: a record
    // with the text =1+2 and no formula stays plain text.
    item->setText(record.formula.isEmpty() ? record.text : record.formula);
    item->formula = record.formula;
    item->styles = record.styles;
    window->apply_styles(item);
}
