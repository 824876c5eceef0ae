#include "app/sheetitemfill.h"

#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"
#include "app/wrappedrows.h"
#include "cells/styledformulawidgetitem.h"

#include <algorithm>

namespace {

// Calls `cell(col, style)` for each cell of a row that gets an item: only a cell that holds
// something does, so that memory follows what the file holds (the bound on opened cells counts
// these). `style` is an index into the style list, or -1 for none.
template <typename Cell> void for_each_cell(const SheetItemFill::Row &cells, Cell &&cell)
{
    const int used = std::max(cells.value_count, cells.style_count);
    for (int col = 0; col < used; ++col) {
        const int style = col < cells.style_count ? cells.styles[col] - 1 : -1;
        if (style < 0 && (col >= cells.value_count || cells.values[col].isNull()))
            continue;
        cell(col, style);
    }
}

StyledFormulaWidgetItem *new_item(const SheetItemFill::Row &cells, int col)
{
    return new StyledFormulaWidgetItem(col < cells.value_count ? cells.values[col] : QString());
}

} // namespace

SheetItemFill::SheetItemFill(AdvancedGridoraApp &window, SheetWidget *table)
    : _window(window)
    , _table(table)
{}

SheetItemFill::~SheetItemFill() = default;

bool SheetItemFill::_is_plain_look(const CellStyles &style)
{
    return !style.bold() && !style.italic() && style.text_color().isEmpty()
           && style.bg_color().isEmpty() && !style.flag(CellStyles::underline_key)
           && !style.flag(CellStyles::strike_key);
}

bool SheetItemFill::plain(const QVector<CellStyles> &styles)
{
    return std::all_of(styles.begin(), styles.end(), [](const CellStyles &style) {
        return _is_plain_look(style) && !WrappedRows::grows(style);
    });
}

void SheetItemFill::set_styles(const QVector<CellStyles> &styles)
{
    for (int i = int(_shown_styles.size()); i < styles.size(); ++i) {
        const CellStyles &style = styles.at(i);
        _shown_styles.push_back(std::make_unique<StyledFormulaWidgetItem>());
        _shown_styles.back()->styles = style;
        _window.apply_styles(_shown_styles.back().get());
        // Alignment, borders and the font's name and size are drawn from the styles themselves:
        // they cost the cells no font or brush of their own either.
        _wrapping.push_back(WrappedRows::grows(style));
        _plain_look.push_back(_is_plain_look(style));
    }
}

void SheetItemFill::fill_row(int row, const Row &cells)
{
    for_each_cell(cells, [&](int col, int style) {
        StyledFormulaWidgetItem *item = new_item(cells, col);
        if (style >= 0 && style < int(_shown_styles.size())) {
            const StyledFormulaWidgetItem &shown = *_shown_styles.at(std::size_t(style));
            item->styles = shown.styles;
            if (_wrapping[std::size_t(style)] && !item->shown_text().isEmpty()
                && (_wrapped_rows.isEmpty() || _wrapped_rows.last() != row))
                _wrapped_rows.append(row);
            if (!_plain_look[std::size_t(style)]) {
                item->setFont(shown.font());
                item->setForeground(shown.foreground());
                item->setBackground(shown.background());
            }
        }
        _formulas = _formulas || !item->formula.isEmpty();
        _table->setItem(row, col, item);
    });
}

void SheetItemFill::make_row(const Row &cells, const QVector<CellStyles> &style_list, Items *items)
{
    for_each_cell(cells, [&](int col, int style) {
        items->emplace_back(new_item(cells, col));
        if (style >= 0 && style < style_list.size())
            items->back()->styles = style_list.at(style);
    });
}

void SheetItemFill::place_row(int row, const Row &cells, Items::iterator *next)
{
    for_each_cell(cells, [&](int col, int) {
        StyledFormulaWidgetItem *item = (*next)++->release();
        _formulas = _formulas || !item->formula.isEmpty();
        _table->setItem(row, col, item);
    });
}

void SheetItemFill::finish()
{
    WrappedRows::fit(_table, _wrapped_rows);
    _wrapped_rows.clear();
}
