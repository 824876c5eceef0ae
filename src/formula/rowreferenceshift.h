#pragma once

#include <QString>

class QTableWidget;
class SheetDirectory;
struct RowChange;

// Moves the references of a formula along with the rows of the sheet they point into, as rows
// are inserted into it or deleted from it. A reference is found the way evaluation finds it, so
// exactly the cells a formula reads are followed. A reference into a deleted row, and a range
// whose rows are all deleted, become #REF!; a range keeps the rows of it that remain, and grows
// by rows inserted inside it.
class RowReferenceShift
{
public:
    // formula: the formula as entered. own: the sheet the formula lives on, which references
    // without a sheet name point into. changed: the sheet whose rows changed. Returns the formula
    // unchanged, the same text, when nothing in it points into the changed rows.
    static QString apply(const QString &formula,
                         const QTableWidget *own,
                         const QTableWidget *changed,
                         const SheetDirectory &sheets,
                         const RowChange &change);
};
