#pragma once

#include <QString>

// A name given to a formula of the workbook: a range, a constant or any expression. A name
// belongs to the whole workbook, or to one sheet (`scope` holds its name), where it hides a
// workbook name spelt the same for the formulas of that sheet.
struct DefinedName
{
    QString name;
    // The formula without its "=", as written.
    QString formula;
    // The sheet the name belongs to; empty for the workbook.
    QString scope;
    // Names that programs keep for themselves (a filter's range, a print area) are hidden from
    // the user: they stay so.
    bool hidden = false;

    bool operator==(const DefinedName &other) const
    {
        return name == other.name && formula == other.formula && scope == other.scope
               && hidden == other.hidden;
    }
    bool operator!=(const DefinedName &other) const { return !(*this == other); }
};
