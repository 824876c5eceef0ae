#include "editing/cellrecord.h"

#include "cells/arraypart.h"
#include "cells/keptvalue.h"
#include "cells/styledformulawidgetitem.h"
#include "editing/workbook.h"
#include "editing/workbooksheet.h"

CellRecord take_cell_record(WorkbookSheet *sheet, int row, int col)
{
    const StyledFormulaWidgetItem *item
        = sheet->workbook()->_get_or_create_styled_item(row, col, sheet);
    return CellRecord{item->text(), item->formula, item->styles,
                      item->data(ArrayPart::role()).toList(),
                      item->data(KeptValue::role()).toList()};
}

CellRecord read_cell_record(const QTableWidget *sheet, int row, int col)
{
    const QTableWidgetItem *item = sheet->item(row, col);
    if (!item)
        return CellRecord::blank();
    if (const auto *styled = dynamic_cast<const StyledFormulaWidgetItem *>(item))
        return CellRecord{styled->text(), styled->formula, styled->styles,
                          styled->data(ArrayPart::role()).toList(),
                          styled->data(KeptValue::role()).toList()};
    return CellRecord{item->text(), QString(), CellStyles(), QVariantList(), QVariantList()};
}

void apply_cell_record(WorkbookSheet *sheet, int row, int col, const CellRecord &record)
{
    Workbook *workbook = sheet->workbook();
    StyledFormulaWidgetItem *item = workbook->_get_or_create_styled_item(row, col, sheet);
    // The formula is taken as the record holds it, never derived again from the text: a record
    // with the text =1+2 and no formula stays plain text.
    item->setText(record.formula.isEmpty() ? record.text : record.formula);
    item->formula = record.formula;
    const std::pair<int, const QVariantList *> marks[]
        = {{ArrayPart::role(), &record.array_part}, {KeptValue::role(), &record.kept_value}};
    for (const auto &[role, mark] : marks) {
        if (!mark->isEmpty())
            item->setData(role, *mark);
        else if (item->data(role).isValid())
            item->setData(role, QVariant());
    }
    workbook->note_formula_change(sheet, row, col);
    // A cell's font and brushes always show its styles: the same styles need no new ones. Fill
    // and paste write whole columns of cells whose styles do not change, where building a font
    // and two brushes per cell would cost more than the rest of the write. Styles with a layout
    // of their own (wrapping among them) go the whole way, as the row may have to grow.
    if (item->styles == record.styles && !record.styles.has_layout())
        return;
    item->styles = record.styles;
    workbook->apply_styles(item);
}
