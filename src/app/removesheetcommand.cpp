/*
 * Removes a sheet's tab as an undoable command: the constructor records its position and name,
 * execute removes it wherever it now sits, and undo reinserts it and selects it.
 */
#include "app/removesheetcommand.h"

#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"

#include <QTabWidget>

#include <algorithm>

RemoveSheetCommand::RemoveSheetCommand(SheetWidget *sheet)
    : CommandBase(sheet)
    , tabs(sheet->parent_window->tab_widget)
    , index(tabs->indexOf(sheet))
    , name(tabs->tabText(index))
{
    setText(QStringLiteral("Удаление листа «") + name + QStringLiteral("»"));
}

void RemoveSheetCommand::_execute()
{
    // Tabs may have been dragged since: the sheet is found where it is now.
    const int at = tabs->indexOf(sheet);
    if (at >= 0)
        tabs->removeTab(at);
}

void RemoveSheetCommand::_unexecute()
{
    // Already among the tabs: nothing to insert.
    if (tabs->indexOf(sheet) >= 0)
        return;
    // The index is capped at the tab count, so a shorter tab row gets the sheet last.
    const int at = tabs->insertTab(std::min(index, tabs->count()), sheet, name);
    tabs->setCurrentIndex(at);
}
