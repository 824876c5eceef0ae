#pragma once

#include <QString>
#include <QVariantList>

#include <optional>

class QTableWidgetItem;

// A cell of an array formula: one formula computes a block of values, and each cell of the block
// shows one of them. Every cell of the block holds the block's formula; the cell at its top left
// (offset 0, 0) is the one the formula was entered in, the others are read-only parts of it.
// The mark rides on the item beside its formula and counts only while the item still holds the
// formula it was made for, so that any other way of giving the cell a new formula ends it.
struct ArrayPart
{
    // The cell's offset from the block's top left cell.
    int row = 0;
    int col = 0;
    // The block's size.
    int rows = 1;
    int columns = 1;

    bool is_anchor() const { return row == 0 && col == 0; }

    // The mark of an item that holds `formula`, or nothing.
    static std::optional<ArrayPart> of(const QTableWidgetItem *item, const QString &formula);
    // Marks an item as this part of the array formula `formula`.
    static void set(QTableWidgetItem *item, const QString &formula, const ArrayPart &part);
    // The mark set() gives, as the item's data holds it.
    static QVariantList mark(const QString &formula, const ArrayPart &part);
    static void clear(QTableWidgetItem *item);
    // Keeps the mark of an item whose formula `before` is rewritten to `after` (references moved
    // by inserted or deleted rows or columns), so that it still counts beside the new formula.
    static void carry(QTableWidgetItem *item, const QString &before, const QString &after);
    // The item data role that holds the mark, for copying it along with a cell's content.
    static int role();

    // The formula as spreadsheets show an array formula: in braces.
    static QString shown_formula(const QString &formula);
    // The formula inside braces typed around it ("{=A1:A3*2}"), or a null text.
    static QString typed_formula(const QString &text);
};
