#pragma once

#include <QString>

class ChangeCellCommand;
class SheetWidget;

// What a typed text does to a cell. The cell's own editor and the formula bar both end here, so
// that a text committed either way makes the same command: the same undo text, the same number
// or date read from it, the same format given to the cell, and one recalculation.
class CellCommit
{
public:
    // Commits `typed` into the cell at (row, col), whose text before the edit was `old_text`
    // (its formula, where the editor began from one). A change is pushed as one command; a text
    // that leaves the cell as it was records nothing. `formula_changes`: a formula goes even
    // where the text stays, as when the bar's value replaces the formula that computed it.
    static void commit(SheetWidget *sheet,
                       int row,
                       int col,
                       const QString &old_text,
                       const QString &typed,
                       bool formula_changes = false);

    // The change that typing `typed` into a cell makes, as one command not yet pushed: a date, a
    // time or a percentage becomes its number with a format that shows it so, and a formula of
    // dates in a cell of the General format gives it a date format. Null when the cell would
    // stay as it is.
    static ChangeCellCommand *change(SheetWidget *sheet,
                                     int row,
                                     int col,
                                     const QString &old_text,
                                     const QString &typed,
                                     bool formula_changes = false);

    // The format that a formula's value takes: a date function at the top of it, or a date plus
    // or minus a number. Empty for any other formula.
    static QString date_format_of(const QString &formula, const SheetWidget *sheet);
};
