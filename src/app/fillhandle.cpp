/*
 * Hit-tests, paints and drags the fill square of a sheet whose selection is a single range. A
 * plain left press near the square records that range as the source and starts a drag. Each move
 * stretches the source in the one direction the pointer went furthest, and the release hands
 * source and target to SheetFill, selecting the target when the fill is done. paint draws the
 * dashed target frame during a drag and the square otherwise, so the sheet must send its painting
 * and mouse events through these methods.
 */
#include "app/fillhandle.h"

#include "app/sheetfill.h"
#include "app/sheetwidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPen>

#include <algorithm>

namespace {
// The square's side, in pixels; a press this close to it still takes it.
constexpr int side = 6;
// Pixels added on each side of the square when a press is tested, so the 6-pixel square takes
// presses over 12 by 12 pixels.
constexpr int reach = 3;
} // namespace

FillHandle::FillHandle(SheetWidget *sheet)
    : _sheet(sheet)
{}

QRect FillHandle::rect() const
{
    const QList<QTableWidgetSelectionRange> ranges = _sheet->selectedRanges();
    if (ranges.size() != 1)
        return QRect();
    const QTableWidgetSelectionRange &range = ranges.first();
    const QRect corner
        = _sheet->visualRect(_sheet->model()->index(range.bottomRow(), range.rightColumn()));
    if (!corner.isValid())
        return QRect();
    // Centred on the corner cell's last pixel: with the corner's right at 99 and bottom at 19, the
    // square spans x 96 to 101 and y 16 to 21.
    return QRect(corner.right() - side / 2, corner.bottom() - side / 2, side, side);
}

void FillHandle::paint(QPainter &painter) const
{
    if (_dragging) {
        const QRect first
            = _sheet->visualRect(_sheet->model()->index(_target.topRow(), _target.leftColumn()));
        const QRect last = _sheet->visualRect(
            _sheet->model()->index(_target.bottomRow(), _target.rightColumn()));
        QPen pen(_sheet->palette().color(QPalette::Highlight), 1, Qt::DashLine);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // united covers both corner cells; the one-pixel shrink keeps the pen's right and bottom
        // lines inside the cells.
        painter.drawRect(first.united(last).adjusted(0, 0, -1, -1));
        return;
    }
    const QRect square = rect();
    if (square.isValid())
        painter.fillRect(square, _sheet->palette().color(QPalette::Highlight));
}

bool FillHandle::mouse_press(QMouseEvent *event)
{
    // Only a plain left press while no cell is edited can start a drag; anything else goes on to
    // the sheet.
    if (event->button() != Qt::LeftButton || event->modifiers() != Qt::NoModifier
        || _sheet->is_editing())
        return false;
    const QRect square = rect();
    if (!square.isValid() || !square.adjusted(-reach, -reach, reach, reach).contains(event->pos()))
        return false;
    // rect() was valid, so exactly one range is selected and first() exists.
    _source = _sheet->selectedRanges().first();
    _target = _source;
    _dragging = true;
    _sheet->viewport()->setCursor(Qt::CrossCursor);
    _sheet->viewport()->update();
    event->accept();
    return true;
}

bool FillHandle::mouse_move(QMouseEvent *event)
{
    if (!_dragging)
        return false;
    // Clamping keeps rowAt and columnAt on a cell when the pointer leaves the viewport, so
    // dragging past an edge stretches to the edge row or column instead of stopping.
    const QPoint at(std::clamp(event->pos().x(), 0, _sheet->viewport()->width() - 1),
                    std::clamp(event->pos().y(), 0, _sheet->viewport()->height() - 1));
    const int row = _sheet->rowAt(at.y());
    const int col = _sheet->columnAt(at.x());
    if (row < 0 || col < 0)
        return true;
    // The fill goes the one way the pointer went furthest from the selection.
    const int below = row - _source.bottomRow();
    const int above = _source.topRow() - row;
    const int after = col - _source.rightColumn();
    const int before = _source.leftColumn() - col;
    // Source rows 2 to 4 in column 1 with the pointer at row 9, column 3 give below 5, above -2,
    // after 2, before 0, so the fill goes down to row 9; ties go to below, then above, then after.
    const int furthest = std::max({below, above, after, before});
    int top = _source.topRow();
    int bottom = _source.bottomRow();
    int left = _source.leftColumn();
    int right = _source.rightColumn();
    // All four at 0 or less means the pointer is inside the source, and the target stays the
    // source.
    if (furthest > 0) {
        if (furthest == below)
            bottom = row;
        else if (furthest == above)
            top = row;
        else if (furthest == after)
            right = col;
        else
            left = col;
    }
    _target = QTableWidgetSelectionRange(top, left, bottom, right);
    _sheet->viewport()->update();
    event->accept();
    return true;
}

bool FillHandle::mouse_release(QMouseEvent *event)
{
    if (!_dragging)
        return false;
    _dragging = false;
    _sheet->viewport()->unsetCursor();
    const QTableWidgetSelectionRange source = _source;
    const QTableWidgetSelectionRange target = _target;
    if (SheetFill::fill_range(_sheet, source, target, true, QStringLiteral("Автозаполнение"))) {
        // The filled range is selected, as it is after every fill.
        _sheet->clearSelection();
        _sheet->setRangeSelected(target, true);
    }
    _sheet->viewport()->update();
    event->accept();
    return true;
}
