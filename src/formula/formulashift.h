#pragma once

#include "cells/definedname.h"
#include "cells/formularewrite.h"

#include <QVector>

class QTableWidget;
class SheetDirectory;
struct RowChange;

// Every formula on every sheet of a workbook, and every defined name, follows a change of rows
// or of columns of one sheet, so that each keeps pointing at the cells it pointed at.
class FormulaShift
{
public:
    enum class Axis { rows, columns };

    // Rewrites in place, with each sheet's signals blocked, the formulas of the cells of
    // `sheets` that the change of `changed` moves, and returns what it rewrote (for the command
    // that made the change to undo). `names` follow the same change; `names_moved` tells whether
    // any of them did. Nothing happens when `changed` is none of `sheets`.
    static QVector<FormulaRewrite> follow(const SheetDirectory &sheets,
                                          const QTableWidget *changed,
                                          Axis axis,
                                          const RowChange &change,
                                          QVector<DefinedName> *names,
                                          bool *names_moved);
};
