#pragma once

#include "cells/cellstyles.h"
#include "editing/commandbase.h"

#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>
#include <utility>

class StyledFormulaWidgetItem;

// A change of the styles of some cells. Styles enter into no value, so its steps leave the
// workbook's values alone and run no recalculation.
class ChangeStyleCommand : public CommandBase
{
public:
    using StyleFunction = std::function<void(StyledFormulaWidgetItem *)>;

    ChangeStyleCommand(WorkbookSheet *sheet,
                       const QVector<std::pair<int, int>> &selection,
                       StyleFunction style_func,
                       const QString &description);

    // The command for the selected cells of a sheet that hold an item, in the order in which
    // the sheet lists them; null when there is no sheet or no such cell.
    static ChangeStyleCommand *
    for_selection(WorkbookSheet *sheet, StyleFunction style_func, const QString &description);
    // Sets one key of a cell's styles, appending it when the map lacks it.
    static StyleFunction setting(const QString &key, const QVariant &value);

    void redo() override;
    void undo() override;

    void _execute() override;
    void _unexecute() override;

    // (row, column) of every cell to change, in the creator's order.
    QVector<std::pair<int, int>> selection;
    StyleFunction style_func;
    // The cells' styles as they were before the change, one per entry of the selection. Only
    // copies of them ever reach a cell, so every undo restores exactly these.
    QVector<CellStyles> old_styles;
};
