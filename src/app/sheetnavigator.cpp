#include "app/sheetnavigator.h"

#include "cells/styledformulawidgetitem.h"

#include <QAbstractItemModel>
#include <QTableWidget>

#include <algorithm>

SheetNavigator::SheetNavigator(QTableWidget *sheet)
    : QObject(sheet)
    , _sheet(sheet)
{
    const QAbstractItemModel *model = sheet->model();
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &top_left, const QModelIndex &bottom_right) {
                _note_change(top_left.row(), top_left.column(), bottom_right.row(),
                             bottom_right.column());
            });
    // Rows and columns that come or go before the last used cell move it; those past it, as the
    // sheet grows, leave it alone. Rows taken out up to it may take it with them.
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) {
                if (_last_used && first <= _last_used->first)
                    _last_used->first += last - first + 1;
            });
    connect(model, &QAbstractItemModel::columnsInserted, this,
            [this](const QModelIndex &, int first, int last) {
                if (_last_used && first <= _last_used->second)
                    _last_used->second += last - first + 1;
            });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &, int first) {
        if (_last_used && first <= _last_used->first)
            _last_used.reset();
    });
    connect(model, &QAbstractItemModel::columnsRemoved, this,
            [this](const QModelIndex &, int first) {
                if (_last_used && first <= _last_used->second)
                    _last_used.reset();
            });
    const auto forget = [this] { _last_used.reset(); };
    connect(model, &QAbstractItemModel::rowsMoved, this, forget);
    connect(model, &QAbstractItemModel::columnsMoved, this, forget);
    connect(model, &QAbstractItemModel::modelReset, this, forget);
    connect(model, &QAbstractItemModel::layoutChanged, this, forget);
}

bool SheetNavigator::filled(int row, int col) const
{
    const QTableWidgetItem *cell = _sheet->item(row, col);
    if (!cell)
        return false;
    if (!cell->text().isEmpty())
        return true;
    const auto *styled = dynamic_cast<const StyledFormulaWidgetItem *>(cell);
    return styled && !styled->formula.isEmpty();
}

std::pair<int, int> SheetNavigator::jump(int row, int col, int row_step, int col_step) const
{
    const int rows = _sheet->rowCount();
    const int cols = _sheet->columnCount();
    const auto inside
        = [rows, cols](int r, int c) { return r >= 0 && r < rows && c >= 0 && c < cols; };
    int r = row + row_step;
    int c = col + col_step;
    if (!inside(r, c))
        return {row, col};
    if (filled(row, col) && filled(r, c)) {
        while (inside(r + row_step, c + col_step) && filled(r + row_step, c + col_step)) {
            r += row_step;
            c += col_step;
        }
        return {r, c};
    }
    while (!filled(r, c) && inside(r + row_step, c + col_step)) {
        r += row_step;
        c += col_step;
    }
    return {r, c};
}

std::pair<int, int> SheetNavigator::last_used() const
{
    if (!_last_used)
        _find_last_used();
    return {std::max(_last_used->first, 0), std::max(_last_used->second, 0)};
}

void SheetNavigator::_find_last_used() const
{
    // From the bottom up, each row looks only at the columns right of the widest found so far:
    // a sheet whose data is a compact block is read about once past its used columns.
    const int cols = _sheet->columnCount();
    int last_row = -1;
    int last_col = -1;
    for (int row = _sheet->rowCount() - 1; row >= 0 && last_col < cols - 1; --row) {
        for (int col = cols - 1; col > last_col; --col) {
            if (filled(row, col)) {
                if (last_row < 0)
                    last_row = row;
                last_col = col;
                break;
            }
        }
    }
    _last_used = std::make_pair(last_row, last_col);
}

void SheetNavigator::_note_change(int top, int left, int bottom, int right)
{
    if (!_last_used)
        return;
    // One cell, the common edit, keeps what is known; anything wider is found again.
    if (top != bottom || left != right) {
        _last_used.reset();
        return;
    }
    if (filled(top, left)) {
        _last_used->first = std::max(_last_used->first, top);
        _last_used->second = std::max(_last_used->second, left);
    } else if (top >= _last_used->first || left >= _last_used->second) {
        _last_used.reset();
    }
}
