#pragma once

#include <QObject>

#include <optional>
#include <utility>

class QTableWidget;

// Where the jump keys of a sheet lead: the edges of blocks of filled cells and the last used
// cell. A jump walks one line of cells from the current one, never the whole sheet; the last
// used cell is found once and kept until the sheet's contents change.
class SheetNavigator : public QObject
{
    Q_OBJECT

public:
    // Watches the sheet's model; lives as the sheet's child.
    explicit SheetNavigator(QTableWidget *sheet);

    // A cell holds something: a text, or a formula whatever its value.
    bool filled(int row, int col) const;
    // (row, column) that a jump from (row, col) one step of (row_step, col_step) at a time
    // reaches: the far edge of the block of filled cells it stands in, else the next filled cell,
    // else the sheet's edge.
    std::pair<int, int> jump(int row, int col, int row_step, int col_step) const;
    // (last used row, last used column), which need not be one filled cell; (0, 0) on a sheet
    // with nothing in it.
    std::pair<int, int> last_used() const;

private:
    void _note_change(int top, int left, int bottom, int right);
    void _find_last_used() const;

    QTableWidget *_sheet;
    // (row, column), -1 for none, once found.
    mutable std::optional<std::pair<int, int>> _last_used;
};
