#pragma once

#include "cells/definedname.h"
#include "editing/commandbase.h"

#include <QString>
#include <QVector>

// One change of the workbook's defined names (a name added, edited or deleted): the whole set
// before and after, so that undo puts back exactly what was there.
class ChangeNamesCommand : public CommandBase
{
public:
    ChangeNamesCommand(WorkbookSheet *sheet,
                       const QVector<DefinedName> &before,
                       const QVector<DefinedName> &after,
                       const QString &description);

    void _execute() override;
    void _unexecute() override;

    QVector<DefinedName> before;
    QVector<DefinedName> after;
};
