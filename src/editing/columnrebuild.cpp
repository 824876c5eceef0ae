/*
 * Inserts or removes columns of a QTableWidget by rebuilding it instead of using Qt's per-column
 * calls. insert and remove map each old column to its new index, or to -1 when the column is
 * removed. _rebuild then takes out every item and resets the row and column counts. It restores
 * header sizes and hidden flags and puts the items back in their new columns. The selection and
 * current cell come from ShapeModel, which receives Qt-style per-column changes and so moves them
 * as Qt would.
 */
#include "editing/columnrebuild.h"

#include "editing/sectionlook.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSignalBlocker>
#include <QTableWidget>

#include <memory>
#include <vector>

// The row count from which pays answers true; it is a settable static.
int ColumnRebuild::min_rows = 4000;

namespace {

// A model of the sheet's shape alone: its selection model, told of the same change, gives the
// selection and current cell that the sheet's own would have after Qt's calls.
class ShapeModel : public QAbstractTableModel
{
public:
    ShapeModel(int rows, int columns)
        : _rows(rows)
        , _columns(columns)
    {}
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : _rows;
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : _columns;
    }
    QVariant data(const QModelIndex &, int) const override { return {}; }

    // The begin and end calls let the attached selection model shift its ranges exactly as for a
    // real column insert.
    void insert(int column)
    {
        beginInsertColumns({}, column, column);
        ++_columns;
        endInsertColumns();
    }
    void remove(int column)
    {
        beginRemoveColumns({}, column, column);
        --_columns;
        endRemoveColumns();
    }

private:
    int _rows;
    int _columns;
};

} // namespace

bool ColumnRebuild::pays(const QTableWidget *sheet)
{
    return sheet->rowCount() >= min_rows;
}

void ColumnRebuild::insert(QTableWidget *sheet, const QVector<int> &added)
{
    // added must be ascending and in new numbering. With 3 old columns and added {1}, columns
    // becomes 4 and to becomes {0, 2, 3}.
    const int columns = sheet->columnCount() + added.size();
    QVector<int> to(sheet->columnCount(), -1);
    int old = 0;
    int next_added = 0;
    for (int col = 0; col < columns; ++col) {
        if (next_added < added.size() && added[next_added] == col)
            ++next_added;
        else if (old < to.size())
            to[old++] = col;
    }
    _rebuild(sheet, to, columns, added);
}

void ColumnRebuild::remove(QTableWidget *sheet, const QVector<int> &removed)
{
    // removed must be ascending. With 4 old columns and removed {1, 3}, to becomes {0, -1, 1, -1}
    // and 2 columns are left.
    QVector<int> to(sheet->columnCount(), -1);
    int next_removed = 0;
    int col = 0;
    for (int old = 0; old < to.size(); ++old) {
        if (next_removed < removed.size() && removed[next_removed] == old)
            ++next_removed;
        else
            to[old] = col++;
    }
    _rebuild(sheet, to, col, {});
}

void ColumnRebuild::_rebuild(QTableWidget *sheet,
                             const QVector<int> &to,
                             int columns,
                             const QVector<int> &added)
{
    const int rows = sheet->rowCount();
    const int old_columns = sheet->columnCount();
    QHeaderView *vertical = sheet->verticalHeader();
    QHeaderView *horizontal = sheet->horizontalHeader();

    // The selection and current cell as Qt's calls would move them, one column at a time.
    ShapeModel shape(rows, old_columns);
    QItemSelectionModel shape_selection(&shape);
    QItemSelection selection;
    for (const QItemSelectionRange &range : sheet->selectionModel()->selection())
        selection.select(shape.index(range.top(), range.left()),
                         shape.index(range.bottom(), range.right()));
    shape_selection.select(selection, QItemSelectionModel::Select);
    const QModelIndex current = sheet->selectionModel()->currentIndex();
    if (current.isValid())
        shape_selection.setCurrentIndex(shape.index(current.row(), current.column()),
                                        QItemSelectionModel::NoUpdate);
    if (added.isEmpty()) {
        // Removing from the last column down keeps the lower old indexes valid in the shape model.
        for (int old = old_columns - 1; old >= 0; --old) {
            if (to[old] < 0)
                shape.remove(old);
        }
    } else {
        // Added indexes are already in new numbering, so inserting them in ascending order lands
        // each one in place.
        for (const int col : added)
            shape.insert(col);
    }

    // What the headers keep per row and per column.
    std::vector<SectionLook> row_looks;
    row_looks.reserve(std::size_t(rows));
    const int default_height = vertical->defaultSectionSize();
    for (int row = 0; row < rows; ++row) {
        // Shown rows keep only their size; hidden rows go through SectionLook::of.
        if (vertical->isSectionHidden(row))
            row_looks.push_back(SectionLook::of(vertical, row));
        else
            row_looks.push_back({vertical->sectionSize(row), false});
    }
    std::vector<SectionLook> column_looks;
    for (int col = 0; col < old_columns; ++col)
        column_looks.push_back(SectionLook::of(horizontal, col));

    // The items, row by row, in their new columns.
    const auto at = [columns](int row, int col) {
        return std::size_t(row) * std::size_t(columns) + std::size_t(col);
    };
    // Holds the kept items laid out in the new columns, row after row, at row * columns + col.
    std::vector<std::unique_ptr<QTableWidgetItem>> kept(at(rows, 0));
    {
        const QSignalBlocker model_blocker(sheet->model());
        for (int row = 0; row < rows; ++row) {
            for (int col = 0; col < old_columns; ++col) {
                if (QTableWidgetItem *item = sheet->takeItem(row, col)) {
                    if (to[col] >= 0)
                        kept[at(row, to[col])].reset(item);
                    else
                        delete item;
                }
            }
        }
    }

    // Rows removed and added again come back at default size and shown, which is why their looks
    // were saved above.
    sheet->setRowCount(0);
    sheet->setColumnCount(columns);
    sheet->setRowCount(rows);

    for (int old = 0; old < old_columns; ++old) {
        if (to[old] < 0)
            continue;
        horizontal->resizeSection(to[old], column_looks[std::size_t(old)].size);
        horizontal->setSectionHidden(to[old], column_looks[std::size_t(old)].hidden);
    }
    for (const int col : added) {
        horizontal->resizeSection(col, horizontal->defaultSectionSize());
        horizontal->setSectionHidden(col, false);
    }
    for (int row = 0; row < rows; ++row) {
        const SectionLook &look = row_looks[std::size_t(row)];
        // Only rows that differ from the default are touched, which saves calls on the usual rows.
        if (look.size != default_height)
            vertical->resizeSection(row, look.size);
        if (look.hidden)
            vertical->setSectionHidden(row, true);
    }

    {
        const QSignalBlocker model_blocker(sheet->model());
        for (int row = 0; row < rows; ++row) {
            for (int col = 0; col < columns; ++col) {
                // Items were released from kept, so the table owns them again.
                if (kept[at(row, col)])
                    sheet->setItem(row, col, kept[at(row, col)].release());
            }
        }
    }

    // The shape model's ranges are carried over to the real model's indexes.
    QItemSelection moved;
    for (const QItemSelectionRange &range : shape_selection.selection())
        moved.select(sheet->model()->index(range.top(), range.left()),
                     sheet->model()->index(range.bottom(), range.right()));
    const QModelIndex moved_current = shape_selection.currentIndex();
    // The current index is set with NoUpdate before the selection, so setting it does not alter
    // the selection that follows.
    if (moved_current.isValid())
        sheet->selectionModel()->setCurrentIndex(
            sheet->model()->index(moved_current.row(), moved_current.column()),
            QItemSelectionModel::NoUpdate);
    sheet->selectionModel()->select(moved, QItemSelectionModel::ClearAndSelect);
    // Items were set with the model's signals blocked, so the view is repainted by hand.
    sheet->viewport()->update();
}
