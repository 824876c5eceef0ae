#pragma once

#include "editing/commandbase.h"

#include <QString>

class QTabWidget;
class SheetWidget;

// Takes a sheet out of the workbook's tabs, and puts it back at its place on undo. The sheet
// keeps its cells and styles while it is out, so every command below this one on the stack finds
// its sheet shown again before it runs.
class RemoveSheetCommand : public CommandBase
{
public:
    // The sheet must be one of its window's tabs.
    explicit RemoveSheetCommand(SheetWidget *sheet);

    void _execute() override;
    void _unexecute() override;

    QTabWidget *tabs;
    // Tab position and name when the sheet was taken out.
    int index;
    QString name;
};
