#pragma once

#include <QString>
#include <QVector>

class AdvancedGridoraApp;
class QTableWidget;
class SheetWidget;
struct SheetData;

// The window's side of array formulas and of formulas kept with a value from their file: marking
// the cells a workbook brings, and the rules an edit of such a cell follows. An array formula's
// block is edited as a whole: a cell inside it other than the top left one is read-only; a new
// formula in the top left cell becomes the formula of the whole block; anything else there (an
// empty text included) ends the array and clears the block.
class ArrayFormulas
{
public:
    // Marks the parts of the sheet's array formulas and the formulas that keep their file's
    // value, on a sheet just filled from `data` (its signals blocked).
    static void mark_read(QTableWidget *table, const SheetData &data);

    // Takes an edit of a cell that belongs to an array formula, or one typed as an array formula
    // in braces ({=A1:A3*2}): refuses it with a message, or pushes the command that carries it
    // out. False for every other edit, which the caller then carries out as usual. `restore`:
    // what the cell showed before the edit, put back where the in-place editor changed it already.
    static bool take_edit(AdvancedGridoraApp &window,
                          SheetWidget *sheet,
                          int row,
                          int col,
                          const QString &typed,
                          const QString &restore);

    // Makes the selected block (or the current cell alone) an array formula of `formula`, as
    // Ctrl+Shift+Enter in the formula bar does. False when the text is no formula.
    static bool enter_array(AdvancedGridoraApp &window, SheetWidget *sheet, const QString &text);

    // The message that refuses an edit of a part of an array.
    static QString part_refusal();

    // Whether inserting lines before `position`, or deleting `deleted` (sorted), would split an
    // array formula's block: a block takes or loses lines only as a whole, or its saved range
    // would no longer match its cells. `rows`: rows, else columns.
    static bool insertion_splits(const QTableWidget *sheet, int position, bool rows);
    static bool deletion_splits(const QTableWidget *sheet, const QVector<int> &deleted, bool rows);
};
