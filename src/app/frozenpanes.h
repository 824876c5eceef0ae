#pragma once

#include <QObject>
#include <QPointer>

class QHeaderView;
class QModelIndex;
class QTableView;
class SheetWidget;

// Rows above and columns left of a split that stay in view while the rest of a sheet scrolls.
// Views over the sheet's own model and selection lie over its top rows, its left columns and
// the corner where they meet; each follows the sheet's scrolling along the other direction and
// its column widths and row heights.
class FrozenPanes : public QObject
{
    Q_OBJECT

public:
    explicit FrozenPanes(SheetWidget *sheet);
    ~FrozenPanes() override;

    // The panes of a sheet, made on first use.
    static FrozenPanes *of(SheetWidget *sheet);

    // Freezes the rows above `rows` and the columns left of `columns`; 0 and 0 unfreezes.
    void freeze(int rows, int columns);
    int rows() const { return _rows; }
    int columns() const { return _columns; }

    // The views over the frozen rows, columns and corner, or null where nothing is frozen.
    QTableView *top_view() const { return _top; }
    QTableView *left_view() const { return _left; }
    QTableView *corner_view() const { return _corner; }

    // The view that shows a cell of `view`'s sheet over the scrolled cells, or null where the
    // cell is not frozen (or `view` is no sheet with frozen panes).
    static QTableView *view_over(const QWidget *view, const QModelIndex &index);

    // Where the frozen parts end, in the sheet's viewport.
    int frozen_height() const;
    int frozen_width() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTableView *_make_view();
    void _drop_views();
    void _copy_sizes(QTableView *view);
    void _place();
    void _follow_resize(Qt::Orientation orientation, int section, int size);
    // Scrolls the sheet so that its current cell is not under a frozen part.
    void _uncover(const QModelIndex &current);

    SheetWidget *_sheet;
    int _rows = 0;
    int _columns = 0;
    QPointer<QTableView> _top;
    QPointer<QTableView> _left;
    QPointer<QTableView> _corner;
};
