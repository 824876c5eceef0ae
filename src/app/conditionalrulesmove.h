#pragma once

#include "cells/rowchange.h"
#include "cells/sheetlayout.h"

#include <QString>
#include <QVector>

#include <optional>

class SheetWidget;

// Conditional formats follow rows and columns inserted into or deleted from their sheet: each
// range of a rule moves, grows by lines inserted inside it and shrinks by lines deleted from it,
// and a rule whose cells are all deleted goes. Its formulas follow as a cell's formulas do,
// read from the rule's first cell: when that cell's line is deleted, the formulas are first
// moved to the first cell left, as copying would move them. A RowChange counts columns when
// columns change.
class ConditionalRulesMove
{
public:
    static QVector<SheetLayout::ConditionalRule>
    moved(const QVector<SheetLayout::ConditionalRule> &rules,
          const QString &sheet_name,
          const RowChange &change,
          bool rows);
    // Moves the rules of a sheet that changed, and has it look at them anew.
    static void
    follow(SheetWidget *sheet, const QString &sheet_name, const RowChange &change, bool rows);

    // A range after the change; nothing when all its lines are deleted.
    static std::optional<SheetLayout::Range>
    moved_range(const SheetLayout::Range &range, const RowChange &change, bool rows);
};
