#pragma once

#include "cells/cellstyles.h"

#include <QString>
#include <QVariantList>
#include <QVector>

#include <optional>

class QTableWidget;
class WorkbookSheet;

// A cell's whole content: what it shows, the formula it came from and its styles. A plain value:
// the styles map is copied in and out, so a saved record never changes with its cell.
struct CellRecord
{
    QString text;
    QString formula;
    CellStyles styles;
    // The marks of a part of an array formula and of a value kept from a file, as the item holds
    // them (they count only beside the formula they were made for); empty for none, as in a
    // record written with its first three members alone.
    QVariantList array_part = {};
    QVariantList kept_value = {};

    // Empty text, no formula and an empty styles map (not the default map), as a cut leaves cells.
    static CellRecord blank() { return CellRecord(); }

    bool operator==(const CellRecord &other) const
    {
        return text == other.text && formula == other.formula && styles == other.styles;
    }
    bool operator!=(const CellRecord &other) const { return !(*this == other); }
};

// One row of a block, left to right; a missing record leaves its cell alone.
using CellRecordRow = QVector<std::optional<CellRecord>>;
// Rows of records, top to bottom. Rows may differ in length; each reaches as far as its elements.
using CellBlock = QVector<CellRecordRow>;

// The record of a cell, which thereby holds a styled item (an empty cell gains one with the
// default styles). The position must lie inside the sheet.
CellRecord take_cell_record(WorkbookSheet *sheet, int row, int col);

// The record of a cell without touching it: an empty or plain cell gives what it can (a plain
// item's text, no formula, an empty styles map). The position must lie inside the sheet.
CellRecord read_cell_record(const QTableWidget *sheet, int row, int col);

// Writes a record into a cell: its text (the formula when there is one, to be replaced by its value
// at the next recalculation), its formula as it stands, a copy of its styles, shown at once. The
// caller blocks the sheet's signals; the position must lie inside the sheet.
void apply_cell_record(WorkbookSheet *sheet, int row, int col, const CellRecord &record);
