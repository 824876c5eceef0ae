/*
 * Keeps up to three extra table views over a sheet's viewport so its first rows and columns stay
 * in sight while the rest scrolls. freeze() drops any earlier views, clamps the counts, stores
 * them in the sheet's layout and builds the top, left and corner views. All of them share the
 * sheet's model, selection model and delegate, so a selection or edit in one shows in all. The
 * constructor ties header resizes, header geometry changes, current-cell changes and the sheet's
 * own Resize and Show events to handlers that copy sizes, place the views again and scroll the
 * current cell out from under them.
 */
#include "app/frozenpanes.h"

#include "app/sheetwidget.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>

FrozenPanes::FrozenPanes(SheetWidget *sheet)
    : QObject(sheet)
    , _sheet(sheet)
{
    // of() and view_over() look the panes up by this name, so it has to match theirs.
    setObjectName(QStringLiteral("frozenPanes"));
    // The sheet's Resize and Show events reach eventFilter, which places the views over the new
    // viewport.
    sheet->installEventFilter(this);
    connect(sheet->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int section, int, int size) { _follow_resize(Qt::Horizontal, section, size); });
    connect(sheet->verticalHeader(), &QHeaderView::sectionResized, this,
            [this](int section, int, int size) { _follow_resize(Qt::Vertical, section, size); });
    connect(sheet->horizontalHeader(), &QHeaderView::geometriesChanged, this, [this] { _place(); });
    connect(sheet->verticalHeader(), &QHeaderView::geometriesChanged, this, [this] { _place(); });
    connect(sheet->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { _uncover(current); });
}

FrozenPanes::~FrozenPanes()
{
    // The views are children of the sheet, not of this object, so they are deleted here by hand.
    _drop_views();
}

FrozenPanes *FrozenPanes::of(SheetWidget *sheet)
{
    // Reuses the panes already made for this sheet, so repeated calls share one object and one set
    // of views.
    if (auto *panes = sheet->findChild<FrozenPanes *>(QStringLiteral("frozenPanes"),
                                                      Qt::FindDirectChildrenOnly))
        return panes;
    return new FrozenPanes(sheet);
}

QTableView *FrozenPanes::_make_view()
{
    // Parented to the sheet, so the view can lie over the sheet's viewport as a sibling of it.
    auto *view = new QTableView(_sheet);
    view->setModel(_sheet->model());
    // With the shared selection model, a click in a frozen view selects the same cells in the
    // sheet.
    view->setSelectionModel(_sheet->selectionModel());
    view->setItemDelegate(_sheet->itemDelegate());
    view->setGridStyle(_sheet->gridStyle());
    view->setSelectionMode(_sheet->selectionMode());
    view->horizontalHeader()->hide();
    view->verticalHeader()->hide();
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setFrameShape(QFrame::NoFrame);
    view->setHorizontalScrollMode(_sheet->horizontalScrollMode());
    view->setVerticalScrollMode(_sheet->verticalScrollMode());
    // Keys stay with the sheet, whose editing keeps the history; a double-click edits here.
    view->setFocusPolicy(Qt::NoFocus);
    view->setEditTriggers(QAbstractItemView::DoubleClicked);
    view->setStyleSheet(QStringLiteral("QTableView { border: none; }"));
    // A press on a frozen cell goes to the sheet's own handler, so it acts as a press on the sheet
    // would.
    connect(view, &QTableView::pressed, _sheet, [this](const QModelIndex &index) {
        _sheet->on_cell_pressed(index.row(), index.column());
    });
    _copy_sizes(view);
    // Under every frozen view: stacking it just under the newest would put it over the others.
    _sheet->viewport()->lower();
    view->show();
    return view;
}

// Only sizes that differ from the default are copied, and hidden sections are hidden. For example,
// with a default of 30 and column 2 at 80, only column 2 is resized.
void FrozenPanes::_copy_sizes(QTableView *view)
{
    for (const Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
        QHeaderView *from
            = orientation == Qt::Horizontal ? _sheet->horizontalHeader() : _sheet->verticalHeader();
        QHeaderView *to
            = orientation == Qt::Horizontal ? view->horizontalHeader() : view->verticalHeader();
        to->setMinimumSectionSize(from->minimumSectionSize());
        to->setDefaultSectionSize(from->defaultSectionSize());
        const int standard = from->defaultSectionSize();
        for (int section = 0; section < from->count(); ++section) {
            const bool hidden = from->isSectionHidden(section);
            if (!hidden && from->sectionSize(section) != standard)
                to->resizeSection(section, from->sectionSize(section));
            if (hidden)
                to->setSectionHidden(section, true);
        }
    }
    // Merged ranges become spans, so merged cells look the same in the frozen parts.
    for (const SheetLayout::Range &range : _sheet->layout.merges)
        view->setSpan(range.top, range.left, range.bottom - range.top + 1,
                      range.right - range.left + 1);
}

void FrozenPanes::_drop_views()
{
    // Deleting a view sets its QPointer to null, and deleting a null one does nothing, so this
    // also works when nothing is frozen.
    delete _top;
    delete _left;
    delete _corner;
}

void FrozenPanes::freeze(int rows, int columns)
{
    _drop_views();
    // At least one row always scrolls. With 10 rows, freeze(20, 0) freezes 9; negative counts and
    // an empty sheet give 0.
    _rows = std::max(0, std::min(rows, _sheet->rowCount() - 1));
    _columns = std::max(0, std::min(columns, _sheet->columnCount() - 1));
    _sheet->layout.frozen_rows = _rows;
    _sheet->layout.frozen_columns = _columns;
    if (_rows > 0) {
        _top = _make_view();
        // The top view only follows sideways scrolling; _place keeps it at its first rows.
        connect(_sheet->horizontalScrollBar(), &QScrollBar::valueChanged,
                _top->horizontalScrollBar(), &QScrollBar::setValue);
        _top->horizontalScrollBar()->setRange(_sheet->horizontalScrollBar()->minimum(),
                                              _sheet->horizontalScrollBar()->maximum());
    }
    if (_columns > 0) {
        _left = _make_view();
        connect(_sheet->verticalScrollBar(), &QScrollBar::valueChanged, _left->verticalScrollBar(),
                &QScrollBar::setValue);
    }
    // The corner is made last, so it lies above the top and left views where they overlap.
    if (_rows > 0 && _columns > 0)
        _corner = _make_view();
    _place();
}

QTableView *FrozenPanes::view_over(const QWidget *view, const QModelIndex &index)
{
    const auto *sheet = qobject_cast<const SheetWidget *>(view);
    if (!sheet || !index.isValid())
        return nullptr;
    const auto *panes = sheet->findChild<FrozenPanes *>(QStringLiteral("frozenPanes"),
                                                        Qt::FindDirectChildrenOnly);
    if (!panes)
        return nullptr;
    // For example, with 2 frozen rows and 1 frozen column, cell (1,0) goes to the corner, (1,5) to
    // the top view, (7,0) to the left view, and (7,5) gives null.
    const bool top = index.row() < panes->_rows;
    const bool left = index.column() < panes->_columns;
    if (top && left)
        return panes->_corner;
    if (top)
        return panes->_top;
    if (left)
        return panes->_left;
    return nullptr;
}

int FrozenPanes::frozen_height() const
{
    int height = 0;
    // Hidden rows have a section size of 0, so they add nothing to the height.
    for (int row = 0; row < _rows; ++row)
        height += _sheet->verticalHeader()->sectionSize(row);
    return height;
}

int FrozenPanes::frozen_width() const
{
    int width = 0;
    for (int col = 0; col < _columns; ++col)
        width += _sheet->horizontalHeader()->sectionSize(col);
    return width;
}

void FrozenPanes::_place()
{
    const QRect area = _sheet->viewport()->geometry();
    // Clamped to the viewport, so a frozen part is never larger than the area it covers.
    const int height = std::min(frozen_height(), area.height());
    const int width = std::min(frozen_width(), area.width());
    if (_top) {
        _top->setGeometry(area.left(), area.top(), area.width(), height);
        // Resets the scroll along the frozen direction, so each view always starts at row or
        // column 0 there.
        _top->verticalScrollBar()->setValue(0);
        _top->horizontalScrollBar()->setValue(_sheet->horizontalScrollBar()->value());
    }
    if (_left) {
        _left->setGeometry(area.left(), area.top(), width, area.height());
        _left->horizontalScrollBar()->setValue(0);
        _left->verticalScrollBar()->setValue(_sheet->verticalScrollBar()->value());
    }
    if (_corner) {
        _corner->setGeometry(area.left(), area.top(), width, height);
        _corner->horizontalScrollBar()->setValue(0);
        _corner->verticalScrollBar()->setValue(0);
    }
}

void FrozenPanes::_follow_resize(Qt::Orientation orientation, int section, int size)
{
    QHeaderView *from
        = orientation == Qt::Horizontal ? _sheet->horizontalHeader() : _sheet->verticalHeader();
    for (QTableView *view : {_top.data(), _left.data(), _corner.data()}) {
        if (!view)
            continue;
        QHeaderView *to
            = orientation == Qt::Horizontal ? view->horizontalHeader() : view->verticalHeader();
        // Skips sections beyond the view's own count.
        if (section >= to->count())
            continue;
        const bool hidden = from->isSectionHidden(section);
        if (!hidden)
            to->resizeSection(section, size);
        to->setSectionHidden(section, hidden);
    }
    // The frozen width or height may have changed, so the views are placed again.
    _place();
}

void FrozenPanes::_uncover(const QModelIndex &current)
{
    if (!current.isValid() || (!_top && !_left))
        return;
    QScrollBar *vertical = _sheet->verticalScrollBar();
    if (_top && current.row() >= _rows) {
        // Scrolls back one step at a time until the current cell starts at or below the frozen
        // edge. The minimum check ends the loop even if the cell can never get clear.
        while (vertical->value() > vertical->minimum()
               && _sheet->rowViewportPosition(current.row()) < frozen_height())
            vertical->setValue(vertical->value() - 1);
    }
    QScrollBar *horizontal = _sheet->horizontalScrollBar();
    if (_left && current.column() >= _columns) {
        while (horizontal->value() > horizontal->minimum()
               && _sheet->columnViewportPosition(current.column()) < frozen_width())
            horizontal->setValue(horizontal->value() - 1);
    }
}

bool FrozenPanes::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _sheet && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        _place();
    // The event is never consumed; the sheet still handles its resize.
    return QObject::eventFilter(watched, event);
}
