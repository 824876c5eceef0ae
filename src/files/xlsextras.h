#pragma once

#include "cells/sheetlayout.h"

#include <QString>
#include <QVector>

// What a legacy .xls workbook holds beyond the values, formulas and styles of WorkbookData:
// the look of each sheet and the workbook's names, in plain form, and the formulas the reader
// could not turn into text.
struct XlsSheetExtras
{
    struct Range
    {
        int top = 0;
        int left = 0;
        int bottom = 0;
        int right = 0;
    };
    struct Columns
    {
        int first = 0;
        int last = 0;
        // In characters of the default font's digit, as the file gives it in 1/256 of one.
        double width = 0;
        bool hidden = false;
    };
    struct Row
    {
        int row = 0;
        // In points.
        double height = 0;
        bool hidden = false;
        // Whether the height was set rather than followed from the font.
        bool custom = false;
    };

    QVector<Range> merges;
    QVector<Columns> columns;
    QVector<Row> rows;
    // In characters; -1 where the sheet gives none.
    int default_column_width = -1;
    // Rows and columns kept in view above and to the left of the frozen panes; 0 for none.
    int frozen_rows = 0;
    int frozen_columns = 0;
    // Notes and conditional formats, as the .xlsx reader gives them.
    QVector<SheetLayout::Note> notes;
    QVector<SheetLayout::ConditionalRule> conditional_rules;
};

struct XlsExtras
{
    struct Name
    {
        QString name;
        // The sheet (by its index among the workbook's sheets) the name belongs to, or -1.
        int sheet = -1;
        // What the name stands for, as formula text without "="; empty where it could not be read.
        QString formula;
        bool built_in = false;
    };
    struct UnreadFormula
    {
        QString sheet;
        int row = 0;
        int column = 0;
        QString reason;
    };

    // In the order of WorkbookData::sheets.
    QVector<XlsSheetExtras> sheets;
    QVector<Name> names;
    // Cells that show their stored value because their formula held a token the reader cannot
    // turn into text exactly: the first thousand of them, and how many there are in all.
    QVector<UnreadFormula> unread_formulas;
    int unread_formula_count = 0;
};
