#pragma once

#include "cells/rowchange.h"
#include "cells/sheetlayout.h"

#include <QString>
#include <QVector>

#include <optional>

// What of a sheet's layout stands on its cells and so follows rows and columns inserted or
// deleted: notes and links move with their cell and go when it goes, validation and filter ranges
// shrink and grow as references do, and the file's own row heights and column widths stay with
// their rows and columns. A RowChange counts columns when columns change.
class LayoutMove
{
public:
    // What such a change may alter, kept so that undo puts it back exactly.
    struct Kept
    {
        QVector<SheetLayout::Note> notes;
        QVector<SheetLayout::Link> links;
        QVector<SheetLayout::Validation> validations;
        QVector<SheetLayout::Row> rows;
        QVector<SheetLayout::Columns> columns;
        QVector<SheetLayout::Range> merges;
        bool has_autofilter = false;
        SheetLayout::Range autofilter;
    };
    static Kept keep(const SheetLayout &layout);
    static void restore(SheetLayout &layout, const Kept &kept);

    // Merged ranges of rows are left to the row command, which has its own rules for them.
    static void follow_rows(SheetLayout &layout, const RowChange &change);
    static void follow_columns(SheetLayout &layout, const RowChange &change);

    // A range after the change; nothing when all its rows (columns) are deleted.
    static std::optional<SheetLayout::Range>
    moved(const SheetLayout::Range &range, const RowChange &change, bool rows);
    // A list of ranges as files hold it ("A1:B3 D5"), each moved; empty when none is left. A part
    // that names no cells stays as written.
    static QString moved_ranges(const QString &ranges, const RowChange &change, bool rows);
};
