#pragma once

#include "cells/cellstyles.h"
#include "cells/definedname.h"
#include "cells/keptvalue.h"
#include "cells/sheetlayout.h"

#include <QString>
#include <QStringList>
#include <QVector>

// One sheet as read from a file: its name and its cells by position. A row holds the values up to
// its last present cell only, so a sparse sheet costs what its data costs, never rows × columns.
struct SheetData
{
    QString name;
    // Extent of the cells that hold a value or a style: one past the last row and column in use.
    int row_count = 0;
    int column_count = 0;
    QVector<QVector<QString>> rows;
    // The styles that the file's cell formats give, shared by every sheet of a workbook.
    QVector<CellStyles> styles;
    // Per row, per column: 1 + the index in `styles` of a cell's styles, 0 for a plain cell. Rows
    // without styled cells stay empty.
    QVector<QVector<int>> style_rows;
    // Sizes, merged ranges, the view and what the sheet keeps beside its cells.
    SheetLayout layout;
    // Array formulas: the block each one computes, its formula held by the block's top left cell
    // and the values the file cached in the others.
    QVector<SheetLayout::Range> array_formulas;
    // Formulas that read other workbooks, with the value the file cached for each.
    struct KeptFormulaValue
    {
        int row = 0;
        int col = 0;
        KeptValue value;
    };
    QVector<KeptFormulaValue> kept_values;

    // The text of a cell, or a null text when the file holds no value there.
    QString value(int row, int col) const
    {
        if (row < 0 || row >= rows.size())
            return QString();
        const QVector<QString> &line = rows.at(row);
        return col >= 0 && col < line.size() ? line.at(col) : QString();
    }
};

// A workbook as read from a file: its sheets in the workbook's order.
struct WorkbookData
{
    QVector<SheetData> sheets;
    // Sheets of the file left out, in its order: their part is missing, or holds no cells (a
    // chart sheet, a macro sheet).
    QStringList skipped_sheets;
    // The workbook's defined names, in the file's order.
    QVector<DefinedName> defined_names;
    // The sheet shown when the workbook opens, among `sheets`.
    int active_sheet = 0;
    // The default font (the Normal style's): cells without a font of their own show it.
    QString default_font_name = QStringLiteral("Calibri");
    double default_font_size = 11;
};
