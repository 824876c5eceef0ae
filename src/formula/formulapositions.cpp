#include "formula/formulapositions.h"

#include <algorithm>

namespace {

// A column keeps a node per row once its formulas are more than this share of its rows: the
// index then costs at most 16 ints per formula beside the 2 its entry costs.
constexpr size_t dense_share = 16;

} // namespace

void FormulaPositions::reset(const std::vector<std::pair<int, int>> &sizes)
{
    _sheets.resize(sizes.size());
    for (size_t s = 0; s < sizes.size(); ++s) {
        Sheet &sheet = _sheets[s];
        sheet.rows = sizes[s].first;
        // Columns kept from before keep their lists' storage; a dense index is made anew.
        sheet.columns.resize(static_cast<size_t>(sizes[s].second));
        for (Column &column : sheet.columns) {
            column.rows.clear();
            column.dense = std::vector<int>();
            column.next = 0;
        }
    }
}

void FormulaPositions::finish_appending()
{
    for (Sheet &sheet : _sheets) {
        for (Column &column : sheet.columns) {
            if (_is_dense(column.rows.size(), sheet.rows))
                _make_dense(column, sheet.rows);
        }
    }
}

void FormulaPositions::insert(int sheet, int row, int col, int node)
{
    Sheet &entry = _sheets[static_cast<size_t>(sheet)];
    Column &column = entry.columns[static_cast<size_t>(col)];
    column.rows.insert(
        std::lower_bound(column.rows.begin(), column.rows.end(), std::make_pair(row, -1)),
        {row, node});
    if (!column.dense.empty())
        column.dense[static_cast<size_t>(row)] = node;
    else if (_is_dense(column.rows.size(), entry.rows))
        _make_dense(column, entry.rows);
}

void FormulaPositions::erase(int sheet, int row, int col)
{
    Column &column = _sheets[static_cast<size_t>(sheet)].columns[static_cast<size_t>(col)];
    const auto found
        = std::lower_bound(column.rows.begin(), column.rows.end(), std::make_pair(row, -1));
    if (found == column.rows.end() || found->first != row)
        return;
    column.rows.erase(found);
    // A column that had many formulas keeps its index: it may well have many again.
    if (!column.dense.empty())
        column.dense[static_cast<size_t>(row)] = -1;
}

int FormulaPositions::_search(const Column &column, int row)
{
    const Rows &rows = column.rows;
    const size_t size = rows.size();
    // The first entry at or below `row`: where the last search ended or the entry after it, when
    // the column is read downwards; searched for otherwise.
    size_t at = std::min(column.next, size);
    const auto fits = [&](size_t i) {
        return (i == 0 || rows[i - 1].first < row) && (i == size || rows[i].first >= row);
    };
    if (!fits(at)) {
        if (at < size && fits(at + 1))
            ++at;
        else
            at = static_cast<size_t>(
                std::lower_bound(rows.begin(), rows.end(), std::make_pair(row, -1)) - rows.begin());
    }
    column.next = at;
    return at < size && rows[at].first == row ? rows[at].second : -1;
}

bool FormulaPositions::_is_dense(size_t formulas, int rows)
{
    return formulas > 0 && formulas * dense_share >= static_cast<size_t>(rows);
}

void FormulaPositions::_make_dense(Column &column, int rows)
{
    column.dense.assign(static_cast<size_t>(rows), -1);
    for (const auto &[row, node] : column.rows)
        column.dense[static_cast<size_t>(row)] = node;
}
