/*
 * Makes a change of the whole defined-name set undoable: execute installs `after` and unexecute
 * installs `before`, through the workbook of the command's sheet.
 */
#include "editing/changenamescommand.h"

#include "editing/workbook.h"
#include "editing/workbooksheet.h"

ChangeNamesCommand::ChangeNamesCommand(WorkbookSheet *sheet,
                                       const QVector<DefinedName> &before,
                                       const QVector<DefinedName> &after,
                                       const QString &description)
    : CommandBase(sheet)
    , before(before)
    , after(after)
{
    setText(description);
}

void ChangeNamesCommand::_execute()
{
    // With no sheet, neither direction does anything.
    if (Workbook *workbook = sheet ? sheet->workbook() : nullptr)
        workbook->set_defined_names(after);
}

void ChangeNamesCommand::_unexecute()
{
    if (Workbook *workbook = sheet ? sheet->workbook() : nullptr)
        workbook->set_defined_names(before);
}
