#pragma once

#include "cells/layoutmove.h"
#include "cells/sheetlayout.h"
#include "editing/cellrecord.h"
#include "editing/commandbase.h"
#include "editing/sectionlook.h"
#include "editing/workbook.h"

#include <QString>
#include <QVector>

// Inserts blank rows, or deletes rows keeping every cell's record so that undo restores them.
class InsertDeleteRowsCommand : public CommandBase
{
public:
    // action "insert" inserts count blank rows at position; anything else deletes. A deletion
    // takes the rows it removes from rows (ascending, distinct); without them it removes count
    // rows from position on. data holds one row of records per deleted row, in the same order.
    InsertDeleteRowsCommand(WorkbookSheet *sheet,
                            const QString &action,
                            int position,
                            int count,
                            const CellBlock &data = CellBlock(),
                            const QVector<int> &rows = QVector<int>());

    void _execute() override;
    void _unexecute() override;

    bool is_insertion() const { return action == QLatin1String("insert"); }

    QString action;
    int position;
    int count;
    CellBlock data;
    // The deleted rows as they stood before the deletion, ascending; they need not be consecutive.
    QVector<int> rows;
    // The formulas that followed the rows, found by the first step and replayed by later ones.
    QVector<FormulaRewrite> rewrites;
    // The sheet's conditional formats before and after they followed the rows.
    QVector<SheetLayout::ConditionalRule> rules_before;
    QVector<SheetLayout::ConditionalRule> rules_after;
    // The defined names before and after they followed the rows.
    QVector<DefinedName> names_before;
    QVector<DefinedName> names_after;
    // The sheet's merged ranges before the change, which undo puts back.
    QVector<SheetLayout::Range> merges_before;
    // The sheet's tables before the change.
    QVector<TableDefinition> tables_before;
    // Notes, links, rules and the file's row heights before the change; the shown heights and
    // hidden states of the deleted rows.
    LayoutMove::Kept layout_before;
    QVector<SectionLook> deleted_looks;

private:
    void _write_formulas(bool after);

    bool _rewritten = false;
};
