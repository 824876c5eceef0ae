#pragma once

#include "cells/layoutmove.h"
#include "cells/sheetlayout.h"
#include "editing/cellrecord.h"
#include "editing/commandbase.h"
#include "editing/sectionlook.h"
#include "editing/workbook.h"

#include <QVector>

// Inserts blank columns, or deletes columns keeping every cell's record so that undo restores
// them; the formulas of every sheet follow, as they follow rows.
class InsertDeleteColumnsCommand : public CommandBase
{
public:
    // `count` blank columns inserted before column `position`.
    static InsertDeleteColumnsCommand *insertion(WorkbookSheet *sheet, int position, int count);
    // The columns deleted, ascending and distinct; they need not be consecutive. Their records
    // are read from the sheet now.
    static InsertDeleteColumnsCommand *deletion(WorkbookSheet *sheet, const QVector<int> &columns);

    void _execute() override;
    void _unexecute() override;

    bool is_insertion() const { return _columns.isEmpty(); }

private:
    explicit InsertDeleteColumnsCommand(WorkbookSheet *sheet);
    void _write_formulas(bool after);
    // The header shows the columns' letters again after they moved.
    void _relabel();

    int _position = 0;
    int _count = 0;
    QVector<int> _columns;
    // One column of records, top to bottom, per deleted column.
    CellBlock _data;
    QVector<FormulaRewrite> _rewrites;
    // The sheet's conditional formats before and after they followed the columns.
    QVector<SheetLayout::ConditionalRule> _rules_before;
    QVector<SheetLayout::ConditionalRule> _rules_after;
    bool _rewritten = false;
    // The defined names before and after the change, which follow columns as references do.
    QVector<DefinedName> _names_before;
    QVector<DefinedName> _names_after;
    // Merges, notes, links, rules and the file's widths before the change; the shown widths and
    // hidden states of the deleted columns.
    LayoutMove::Kept _layout_before;
    QVector<SectionLook> _deleted_looks;
};
