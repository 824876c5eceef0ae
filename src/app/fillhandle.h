#pragma once

#include <QTableWidgetSelectionRange>

class QMouseEvent;
class QPainter;
class QRect;
class SheetWidget;

// The small square at the bottom right of a sheet's selection: dragged down, up, left or right,
// it fills the cells it passes over from the selection, going on with its series (SheetFill), as
// one command. While it is dragged, a frame shows the cells that will be filled.
class FillHandle
{
public:
    explicit FillHandle(SheetWidget *sheet);

    // Where the square stands in the viewport; empty without one selected range.
    QRect rect() const;
    void paint(QPainter &painter) const;

    // The sheet's mouse events; true when the handle took the event.
    bool mouse_press(QMouseEvent *event);
    bool mouse_move(QMouseEvent *event);
    bool mouse_release(QMouseEvent *event);

private:
    SheetWidget *_sheet;
    bool _dragging = false;
    QTableWidgetSelectionRange _source;
    QTableWidgetSelectionRange _target;
};
