#pragma once

#include "cells/cellstyles.h"
#include "files/numberformats.h"
#include "files/sharedformula.h"
#include "files/sharedstringtable.h"
#include "files/sheetlayoutreader.h"
#include "files/xlsxcellvalue.h"

#include <QHash>
#include <QString>
#include <QVector>

#include <algorithm>
#include <cstdint>
#include <memory>

struct SheetData;

// Builds one sheet's data from the cells that a reader of its part finds, in document order. It
// carries the reading position (the current row and the column that a cell without a reference
// takes), the shared formulas met so far and the workbook-wide bound on cells, so that both readers
// of sheet parts place, convert and store cells in one way.
class SheetBuilder
{
public:
    // What cells refer to elsewhere in the workbook.
    struct Tables
    {
        SharedStringTable shared_strings;
        // The date kind of each cell format, by the cells' style index.
        QVector<NumberFormats::DateKind> date_kinds;
        // The index in `styles` of what each cell format shows, -1 for plain.
        QVector<int> style_indexes;
        // Every distinct style the cell formats give.
        QVector<CellStyles> styles;
        bool date1904 = false;
    };

    // Characters of text made for the whole workbook so far: the shared strings once each, and
    // every other text and formula stored, each one a shared formula gives a cell included.
    // A small file can describe far more text than it holds.
    class TextBudget
    {
    public:
        // Fails once the workbook's text passes its bound.
        void count(std::int64_t characters);

    private:
        std::int64_t _used = 0;
    };

    // What the editor makes for the workbook so far: a table position for every cell of each
    // sheet's grid, and an item for every cell that holds a value or a style.
    struct WorkbookCells
    {
        // Positions of the sheets read before the current one.
        std::int64_t positions_before = 0;
        // Cells with a value or a style, the current sheet's included.
        std::int64_t held = 0;
    };

    // What one cell's element held.
    struct Cell
    {
        XlsxCellValue::Type type = XlsxCellValue::Type::number;
        int style = 0;
        QString value;
        QString formula;
        // A cell of a shared formula's group other than its master: the formula moved by these
        // offsets is made when the cell is stored and kept only once its length is checked and
        // counted, so that a group larger than the workbook's text may hold costs no more than
        // the text it may hold.
        std::shared_ptr<const SharedFormula> shared;
        int shared_rows = 0;
        int shared_columns = 0;
        bool has_value = false;

        bool has_formula() const { return !formula.isEmpty() || shared; }
    };

    // cells, text: the workbook's cells and text so far, which this sheet's add to.
    SheetBuilder(SheetData *sheet, const Tables &tables, WorkbookCells *cells, TextBudget *text);

    const QString &sheet_name() const;
    const Tables &tables() const { return _tables; }
    // Takes what the part holds outside its cells, and the rows' sizes.
    SheetLayoutReader &layout() { return _layout; }

    // The row that a row element without a number takes.
    qint64 next_row() const { return qint64(_row) + 1; }
    void start_row(int row);

    // The position that a cell element without a reference takes.
    qint64 next_cell_row() const { return std::max(_row, 0); }
    qint64 next_cell_column() const { return _next_column; }
    // Moves to the cell being read; fails beyond the format's grid.
    void place_cell(qint64 row, qint64 column);

    // A formula element of the current cell: kind and index are its t and si attributes. A shared
    // formula's master is kept; the other cells of its group get it moved to their position.
    // An array formula's block (`ref`, "A1:B3") is kept for the sheet.
    void take_formula(const QString &kind,
                      const QString &index,
                      QString text,
                      Cell *cell,
                      const QString &ref = QString());
    // Stores the current cell's value as the editor shows it: a formula, a shared string, TRUE or
    // FALSE, a date, a number, or the text itself.
    void finish_cell(Cell &cell);
    // Stores a text in the current cell; fails when it is longer than a cell's text may be, or
    // when the workbook grows beyond its bounds. `counted`: a text checked and counted already,
    // such as an entry of the shared string table, counted once when the table was read.
    void store(const QString &value, bool counted = false);
    // Stores a text cell's text. One that a save would write as a number or a boolean (2019,
    // 0011, TRUE) takes the text format, so that it stays a text.
    void store_text(const QString &value, bool counted = false);
    // Stores a number or a boolean of the file. Under the text format it would be saved back as a
    // text: the cell keeps its other styles without that format, as it shows the same.
    void store_value(const QString &value, bool counted = false);
    // Keeps the styles that the current cell's format (its s attribute) shows, with a value or
    // without.
    void take_style(int style);

    NumberFormats::DateKind date_kind(int style) const;
    // Whether a number of the cell format needs more than its text: a date of the 1904 calendar.
    bool shifts_number(int style) const
    {
        return _tables.date1904 && date_kind(style) != NumberFormats::DateKind::not_a_date;
    }

private:
    // Widens the sheet's extent to the current cell and counts it as held unless it was already;
    // false, or with may_fail a failure, when the workbook would hold more than the editor opens.
    bool grow(bool may_fail);
    // Whether the current cell holds a value or a style already.
    bool held() const;
    // Gives the current cell its styles with the number format `code` in place of its own; an
    // empty code leaves it without one.
    void set_number_format(const QString &code);
    // Keeps the value the file cached for a formula that reads another workbook.
    void _keep_cached_value(const Cell &cell);

    struct SharedMaster
    {
        QString text;
        int row = 0;
        int column = 0;
        // Read when the first other cell of the group needs it.
        std::shared_ptr<const SharedFormula> formula;
    };

    SheetData *_sheet;
    const Tables &_tables;
    WorkbookCells *_cells;
    TextBudget *_text;
    int _row = -1;
    int _next_column = 0;
    int _cell_row = 0;
    int _cell_column = 0;
    QHash<int, SharedMaster> _masters;
    // Whether each of the tables' styles holds the text format, and whether the current cell's
    // does.
    QVector<bool> _text_styles;
    bool _text_style = false;
    // The sheet's styles made from another one with a number format of its own, by that other
    // one's index (-1 for plain) and the code.
    QHash<QPair<int, QString>, int> _formatted_styles;
    // Where each cell of a shared formula's group gets its formula made.
    QString _shifted;
    SheetLayoutReader _layout;
};
