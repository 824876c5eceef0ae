#pragma once

#include <cstddef>
#include <utility>
#include <vector>

// Where the formula cells of a workbook's sheets stand, each with a number (its node), kept per
// sheet and column: the rows of a column's formula cells in order. A column dense with formulas
// also keeps a node for each of its rows, found at once; in the others a position is searched
// for from where the last search in that column ended, so that reading down a column costs no
// search per cell. A big sheet with few formulas or none thus costs a few bytes per column, not
// per cell.
class FormulaPositions
{
public:
    using Rows = std::vector<std::pair<int, int>>;

    // Empties every column; `sizes` gives each sheet's rows and columns.
    void reset(const std::vector<std::pair<int, int>> &sizes);
    void clear() { _sheets.clear(); }

    // Adds a node below the formulas of its column, as a sheet read row by row finds them.
    // Columns dense with formulas make their index once the sheets are read: finish_appending().
    void append(int sheet, int row, int col, int node)
    {
        _sheets[static_cast<size_t>(sheet)].columns[static_cast<size_t>(col)].rows.emplace_back(
            row, node);
    }
    void finish_appending();

    // Puts a node at a position that holds none, or takes the node away from one.
    void insert(int sheet, int row, int col, int node);
    void erase(int sheet, int row, int col);

    // The node at a position inside its sheet, or -1.
    int at(int sheet, int row, int col) const
    {
        const Column &column
            = _sheets[static_cast<size_t>(sheet)].columns[static_cast<size_t>(col)];
        if (!column.dense.empty())
            return column.dense[static_cast<size_t>(row)];
        const Rows &rows = column.rows;
        const size_t size = rows.size();
        if (size == 0)
            return -1;
        // Read down a column, the row is mostly still above where the last search ended.
        const size_t next = column.next;
        if (next <= size && (next == 0 || rows[next - 1].first < row)
            && (next == size || rows[next].first >= row))
            return next < size && rows[next].first == row ? rows[next].second : -1;
        return _search(column, row);
    }

    // A column's formula rows with their nodes, by row.
    const Rows &rows(int sheet, int col) const
    {
        return _sheets[static_cast<size_t>(sheet)].columns[static_cast<size_t>(col)].rows;
    }

private:
    struct Column
    {
        Rows rows;
        // A node per row, -1 where there is none; empty while formulas are few.
        std::vector<int> dense;
        // Where the last search ended: the first entry at or below the row it looked for.
        mutable size_t next = 0;
    };
    struct Sheet
    {
        int rows = 0;
        std::vector<Column> columns;
    };

    static int _search(const Column &column, int row);
    // Whether a column of `rows` rows with `formulas` formulas keeps a node per row.
    static bool _is_dense(size_t formulas, int rows);
    static void _make_dense(Column &column, int rows);

    std::vector<Sheet> _sheets;
};
