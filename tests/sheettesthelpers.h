#pragma once

// Small helpers for tests that drive a sheet of the main window.

#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"
#include "cells/celladdress.h"
#include "cells/styledformulawidgetitem.h"
#include "editing/changecellcommand.h"
#include "support/cellnames.h"

#include <QSignalBlocker>
#include <QTableWidgetSelectionRange>
#include <QUndoStack>

#include <utility>

namespace sheet_test {

using test_support::at;

// Types a text into a cell the way an edit does: one cell change on the undo stack.
inline void put(SheetWidget *sheet, const QString &cell, const QString &text)
{
    const auto [row, col] = at(cell);
    const QTableWidgetItem *item = sheet->item(row, col);
    sheet->parent_window->undo_stack->push(
        new ChangeCellCommand(sheet, row, col, item ? item->text() : QString(), text));
}

inline void
set_style(SheetWidget *sheet, const QString &cell, const QString &key, const QVariant &v)
{
    const auto [row, col] = at(cell);
    // A fixture's styling is no user edit: the edit handler must not see it.
    const QSignalBlocker blocker(sheet);
    StyledFormulaWidgetItem *item
        = sheet->parent_window->_get_or_create_styled_item(row, col, sheet);
    item->styles.set(key, v);
    sheet->parent_window->apply_styles(item);
}

inline QString shown(const SheetWidget *sheet, const QString &cell)
{
    const auto [row, col] = at(cell);
    const QTableWidgetItem *item = sheet->item(row, col);
    return item ? item->text() : QString();
}

inline const StyledFormulaWidgetItem *styled(const SheetWidget *sheet, const QString &cell)
{
    const auto [row, col] = at(cell);
    return dynamic_cast<const StyledFormulaWidgetItem *>(sheet->item(row, col));
}

inline QString formula(const SheetWidget *sheet, const QString &cell)
{
    const StyledFormulaWidgetItem *item = styled(sheet, cell);
    return item ? item->formula : QString();
}

inline bool bold(const SheetWidget *sheet, const QString &cell)
{
    const auto [row, col] = at(cell);
    const QTableWidgetItem *item = sheet->item(row, col);
    return item && item->font().bold();
}

// Makes a range the whole selection, its top left cell current. "B2:C3" or a single "B2".
inline void select(SheetWidget *sheet, const QString &range)
{
    const QStringList ends = range.split(QLatin1Char(':'));
    const auto first = at(ends.first());
    const auto last = at(ends.last());
    sheet->clearSelection();
    sheet->setCurrentCell(first.first, first.second, QItemSelectionModel::NoUpdate);
    sheet->setRangeSelected(
        QTableWidgetSelectionRange(first.first, first.second, last.first, last.second), true);
}

// Adds a range to the selection, as a Ctrl-drag does.
inline void add_to_selection(SheetWidget *sheet, const QString &range)
{
    const QStringList ends = range.split(QLatin1Char(':'));
    const auto first = at(ends.first());
    const auto last = at(ends.last());
    sheet->setRangeSelected(
        QTableWidgetSelectionRange(first.first, first.second, last.first, last.second), true);
}

} // namespace sheet_test
