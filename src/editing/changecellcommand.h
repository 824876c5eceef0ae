#pragma once

#include "cells/cellstyles.h"
#include "editing/commandbase.h"

#include <QString>

#include <optional>

// The change of one cell's content, from its old text (or formula) to a new text, and with it,
// where typing gives the value a format (a date, a percentage), of the cell's styles.
class ChangeCellCommand : public CommandBase
{
public:
    ChangeCellCommand(
        WorkbookSheet *sheet, int row, int col, const QString &old_text, const QString &new_text);

    // The styles the cell takes with the new text; the ones it has now come back on undo.
    void set_new_styles(const CellStyles &styles);

    void _execute() override;
    void _unexecute() override;

    int row;
    int col;
    QString old_text;
    QString new_text;
    QString old_formula;
    std::optional<CellStyles> old_styles;
    std::optional<CellStyles> new_styles;
};
