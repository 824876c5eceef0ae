#pragma once

#include "formula/formulavalue.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

// A formula read by FormulaParser: its nodes in postfix order (every operand before the operator
// that takes it), so that computing and printing need one pass and no recursion. A node's subtree
// is the `size` nodes that end with it.
class FormulaTree
{
public:
    enum class Op : std::uint8_t {
        Number,
        Text,
        Boolean,
        Error,
        Reference,
        Name,
        Array,
        Missing,
        Paren,
        Negate,
        Plus,
        Percent,
        Range,
        Power,
        Multiply,
        Divide,
        Add,
        Subtract,
        Concat,
        Equal,
        NotEqual,
        Less,
        Greater,
        LessEqual,
        GreaterEqual,
        Call,
        // (A1,B2:B3): `count` references as one; A1:C3 B2:B4: the cells two ranges share.
        Union,
        Intersect,
        // A part of a table named by the table's and its columns' names (Table1[Sales]).
        Structured,
    };

    // A cell, a rectangle, whole columns or whole rows, with or without a sheet. Rows and columns
    // count from 0; whole columns span every row and whole rows every column.
    struct Reference
    {
        enum class Shape : std::uint8_t { Cell, Area, Columns, Rows };
        Shape shape = Shape::Cell;
        int top = 0;
        int left = 0;
        int bottom = 0;
        int right = 0;
        bool top_absolute = false;
        bool left_absolute = false;
        bool bottom_absolute = false;
        bool right_absolute = false;
        // The sheet as written, and whether it was written before both ends (S!A1:S!B2).
        bool has_sheet = false;
        bool sheet_on_both_ends = false;
        // A reference written without a sheet in a range that a sheet's reference begins
        // (Data!A1:B2:A3): it points into that sheet, whose name is printed only where written.
        bool sheet_implied = false;
        QString sheet;
        // The last sheet of a span of sheets in tab order (Sheet1:Sheet3!A1), empty for one sheet.
        QString last_sheet;
    };

    // A structured reference: the rows that `items` picks (none: the data) of one column, a span
    // of columns or (no column) every column of a table. No table name means the table the
    // formula stands in. Names are kept as written, their escapes undone.
    struct Structured
    {
        enum Item : std::uint8_t { Headers = 1, Data = 2, Totals = 4, All = 8, ThisRow = 16 };
        QString table;
        int items = 0;
        QString first_column;
        // Empty for one column.
        QString last_column;
        // The names lower-cased, for looking them up without making a text each time.
        QString table_key;
        QString first_key;
        QString last_key;
    };

    struct Node
    {
        Op op;
        // Call: argument count; Array: rows; Reference, Text, Name, Call: index into the tables.
        int count = 0;
        int columns = 0;
        int index = -1;
        // The library's function for a call, -1 when the name is unknown.
        int function = -1;
        // How many nodes the subtree ending here holds, this node included.
        int size = 1;
        // Inside an argument that takes whole arrays (SUMPRODUCT): operators work item by item.
        bool array_context = false;
        // Name: the index into the texts of the sheet written before it (Sheet!name), or -1.
        int qualifier = -1;
        double number = 0;
        // Where a reference, or a call's name, stands in the text it was read from.
        int start = 0;
        int length = 0;
    };

    std::vector<Node> nodes;
    std::vector<QString> texts;
    std::vector<Reference> references;
    std::vector<FormulaValue> array_items;
    std::vector<Structured> structured;

    // The formula without its "=", in one canonical spelling that reads back to the same tree.
    // The file form names the library's functions as workbook files do and a range's sheet once.
    QString print(bool file_form = false) const;
    // The text the tree was read from (`written`, without its "=") as files hold it: as written,
    // blanks, line breaks and quotes kept, with only the names of the library's functions
    // spelt as files spell them (_xlfn. where the format wants it).
    // A structured reference goes in the file's own form where the text has another: its "@"
    // spelt [#This Row], and `own_table`, the table of the formula's cell, named where the text
    // names none.
    QString file_text(QStringView written, const QString &own_table = QString()) const;
    static QString print_reference(const Reference &reference, bool file_form = false);
    static QString quote_sheet(const QString &name);
    static QString column_letters(int col);
    // A structured reference in one canonical spelling that reads back to the same reference.
    static QString print_structured(const Structured &reference, bool file_form = false);
};
