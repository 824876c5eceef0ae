#pragma once

#include "editing/commandbase.h"

#include <QString>

// The change of one cell's content, from its old text (or formula) to a new text.
class ChangeCellCommand : public CommandBase
{
public:
    ChangeCellCommand(
        WorkbookSheet *sheet, int row, int col, const QString &old_text, const QString &new_text);

    void _execute() override;
    void _unexecute() override;

    int row;
    int col;
    QString old_text;
    QString new_text;
    QString old_formula;
};
