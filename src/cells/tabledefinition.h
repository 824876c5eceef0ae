#pragma once

#include <QString>
#include <QVector>

// A table of a sheet: a named rectangle whose first row may head its columns and whose last row
// may total them. Formulas name its parts by the table's and the columns' names, so the
// rectangle may move and grow while the formulas stay as written.
struct TableDefinition
{
    struct Column
    {
        QString name;
        // The formula every data cell of the column shares, without its "=", as written.
        QString calculated_formula;
        // The total row's function (sum, average, count, custom...), its formula when custom,
        // and its label where it shows a text instead.
        QString totals_function;
        QString totals_formula;
        QString totals_label;

        bool operator==(const Column &other) const
        {
            return name == other.name && calculated_formula == other.calculated_formula
                   && totals_function == other.totals_function
                   && totals_formula == other.totals_formula && totals_label == other.totals_label;
        }
        bool operator!=(const Column &other) const { return !(*this == other); }
    };

    // The name formulas use (displayName) and the file's own name of the part.
    QString name;
    QString part_name;
    int id = 0;
    // The rectangle, header and totals rows included, inclusive, from 0.
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    int header_rows = 1;
    int totals_rows = 0;
    // Whether the totals row was ever shown, which the file keeps apart from its count.
    bool totals_shown = true;
    QVector<Column> columns;
    QString style_name;
    bool show_first_column = false;
    bool show_last_column = false;
    bool show_row_stripes = true;
    bool show_column_stripes = false;

    // The rows of data: between the header and the totals.
    int data_top() const { return top + header_rows; }
    int data_bottom() const { return bottom - totals_rows; }
    bool contains(int row, int col) const
    {
        return row >= top && row <= bottom && col >= left && col <= right;
    }
    // The index of a column by its name, ignoring letter case; -1 when the table has none.
    int column_index(const QString &column) const
    {
        for (int i = 0; i < columns.size(); ++i) {
            if (columns.at(i).name.compare(column, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }

    bool operator==(const TableDefinition &other) const
    {
        return name == other.name && part_name == other.part_name && id == other.id
               && top == other.top && left == other.left && bottom == other.bottom
               && right == other.right && header_rows == other.header_rows
               && totals_rows == other.totals_rows && totals_shown == other.totals_shown
               && columns == other.columns && style_name == other.style_name
               && show_first_column == other.show_first_column
               && show_last_column == other.show_last_column
               && show_row_stripes == other.show_row_stripes
               && show_column_stripes == other.show_column_stripes;
    }
    bool operator!=(const TableDefinition &other) const { return !(*this == other); }
};
