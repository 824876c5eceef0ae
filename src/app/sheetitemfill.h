#pragma once

#include "cells/cellstyles.h"

#include <QString>
#include <QVector>

#include <memory>
#include <vector>

class AdvancedGridoraApp;
class SheetWidget;
class StyledFormulaWidgetItem;

// Puts rows of read values into a new sheet's cells as items, a row at a time, as a file is
// read: one item for every cell with a value or a style. The caller blocks the sheet's signals
// and sizes it to hold the rows.
class SheetItemFill
{
public:
    using Items = std::vector<std::unique_ptr<StyledFormulaWidgetItem>>;

    SheetItemFill(AdvancedGridoraApp &window, SheetWidget *table);
    ~SheetItemFill();
    SheetItemFill(const SheetItemFill &) = delete;
    SheetItemFill &operator=(const SheetItemFill &) = delete;

    // The styles that the rows' style indices name (1 + an index; 0 for none). A longer list than
    // before must begin with the styles given before.
    void set_styles(const QVector<CellStyles> &styles);
    // A row's cells from its first column on: `value_count` values (a null text where the file
    // holds none) and `style_count` style indices, either fewer where the rest of the row is
    // empty or plain.
    struct Row
    {
        const QString *values = nullptr;
        int value_count = 0;
        const int *styles = nullptr;
        int style_count = 0;

        static Row of(const QVector<QString> &values, const QVector<int> &styles)
        {
            return {values.constData(), values.size(), styles.constData(), styles.size()};
        }
    };

    // Items for the sheet's row `row`.
    void fill_row(int row, const Row &cells);
    // Rows whose wrapped texts want a taller row grow to fit them.
    void finish();
    // Whether an item put into the sheet holds a formula.
    bool placed_formulas() const { return _formulas; }

    // Whether the items of cells in these styles can be made away from the window, on another
    // thread: styles that change nothing but the number format need no font or brush of the
    // window's, and no row height.
    static bool plain(const QVector<CellStyles> &styles);
    // The items of a row's cells in plain styles, in the order of its columns, appended to
    // `items`; they go into the sheet through place_row.
    static void make_row(const Row &cells, const QVector<CellStyles> &style_list, Items *items);
    // Puts the items that make_row made for the same values and styles into the sheet's row
    // `row`, taking them from `next` on.
    void place_row(int row, const Row &cells, Items::iterator *next);

private:
    static bool _is_plain_look(const CellStyles &style);

    AdvancedGridoraApp &_window;
    SheetWidget *_table;
    // One item per distinct style shows it; the cells take its font and brushes, which they then
    // share instead of holding a copy each.
    std::vector<std::unique_ptr<StyledFormulaWidgetItem>> _shown_styles;
    // Styles that differ from the defaults only in their number format: their cells keep the
    // sheet's own font and brushes, which cost them no memory.
    std::vector<bool> _plain_look;
    // Styles that wrap their text, and the rows where a cell of one holds text.
    std::vector<bool> _wrapping;
    QVector<int> _wrapped_rows;
    bool _formulas = false;
};
