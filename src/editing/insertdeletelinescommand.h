#pragma once

#include "cells/layoutmove.h"
#include "cells/rowchange.h"
#include "cells/sheetlayout.h"
#include "editing/cellrecord.h"
#include "editing/commandbase.h"
#include "editing/sectionlook.h"
#include "editing/workbook.h"

#include <QVector>

class QHeaderView;

// What inserting and deleting rows or columns have in common, on either axis: the lines
// go and come back, the deleted ones with their records and their looks, and the formulas,
// conditional formats and defined names of every sheet follow them.
class InsertDeleteLinesCommand : public CommandBase
{
public:
    // The formulas that followed the lines, found by the first step and replayed by later ones.
    QVector<FormulaRewrite> rewrites;
    // The sheet's conditional formats before and after they followed the lines.
    QVector<SheetLayout::ConditionalRule> rules_before;
    QVector<SheetLayout::ConditionalRule> rules_after;
    // The defined names before and after they followed the lines.
    QVector<DefinedName> names_before;
    QVector<DefinedName> names_after;
    // Notes, links, rules, merges and the file's sizes before the change; the shown sizes and
    // hidden states of the deleted lines.
    LayoutMove::Kept layout_before;
    QVector<SectionLook> deleted_looks;

protected:
    // `rows` says the axis: rows, or else columns.
    InsertDeleteLinesCommand(WorkbookSheet *sheet, bool rows);

    // Keeps what undo puts back of the layout, and the looks of the lines about to be deleted.
    void _keep_layout(const QVector<int> &deleted);
    // `count` blank lines at `position`, and the same lines gone again. The sheet's signals are
    // the caller's to block.
    void _insert_lines(int position, int count);
    void _remove_lines(int position, int count);
    // Deleted lines (ascending) out, and back in at the indexes they had.
    void _remove_lines(const QVector<int> &lines);
    void _insert_lines(const QVector<int> &lines);
    // The records of the deleted lines, one line of records each, and their looks, back in place.
    void _put_back(const QVector<int> &lines, const CellBlock &data);

    // Formulas, conditional formats and defined names follow the change on the first step; later
    // steps replay what it found.
    void _follow_references(const RowChange &change);
    void _restore_references();

private:
    QHeaderView *_header() const;
    void _insert_at(int index);
    void _remove_at(int index);
    void _write_formulas(bool after);
    // The header of columns shows their letters again after they moved.
    void _relabel();

    bool _rows;
    bool _rewritten = false;
};
