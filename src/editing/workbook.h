#pragma once

#include "cells/definedname.h"
#include "cells/formularewrite.h"

#include <QString>
#include <QVector>

class QTableWidget;
class QUndoStack;
class StyledFormulaWidgetItem;
struct RowChange;

// What the commands and the sheets need of the workbook they belong to: its one undo history, the
// one way to obtain a cell's styled item, showing an item's styles and the recalculation of every
// sheet. The main window implements it; nothing below the window needs to know the window.
class Workbook
{
public:
    virtual ~Workbook() = default;

    virtual StyledFormulaWidgetItem *
    _get_or_create_styled_item(int row, int col, QTableWidget *table)
        = 0;
    virtual void apply_styles(StyledFormulaWidgetItem *item) = 0;
    virtual void recalculate_all_sheets() = 0;
    // Rewrites the formulas of every sheet whose references point into `sheet`, to follow a
    // change of its rows that has just been made; returns what it rewrote.
    virtual QVector<FormulaRewrite> follow_row_change(QTableWidget *sheet, const RowChange &change)
        = 0;

    // The workbook's defined names, and a new set of them in their place.
    virtual QVector<DefinedName> defined_names() const { return {}; }
    virtual void set_defined_names(const QVector<DefinedName> & /*names*/) {}
    // The same for a change of the sheet's columns, a RowChange counting columns.
    virtual QVector<FormulaRewrite> follow_column_change(QTableWidget *sheet,
                                                         const RowChange &change)
        = 0;

    // A formula that the sheet's layout keeps (a validation's bound or list, "=" first) after a
    // change of the rows (`rows`) or columns of `changed`; the same text where nothing moved.
    virtual QString follow_layout_formula(QTableWidget * /*own*/,
                                          QTableWidget * /*changed*/,
                                          const QString &formula,
                                          const RowChange & /*change*/,
                                          bool /*rows*/)
    {
        return formula;
    }

    // A cell's formula was set. Sheets report changed texts themselves, but a formula set under a
    // text that stayed the same changes nothing they can see.
    virtual void note_formula_change(QTableWidget * /*sheet*/, int /*row*/, int /*col*/) {}

    QUndoStack *undo_stack = nullptr;

protected:
    Workbook() = default;
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;
};
