#include "app/sheetwidget.h"

#include "app/advancedgridoraapp.h"

#include <QContextMenuEvent>

SheetWidget::SheetWidget(AdvancedGridoraApp *parent_window)
    : QTableWidget(nullptr)
    , parent_window(parent_window)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(this, &QTableWidget::cellPressed, this,
            [this](int row, int col) { on_cell_pressed(row, col); });
}

void SheetWidget::on_cell_pressed(int row, int col)
{
    const QTableWidgetItem *cell = item(row, col);
    _current_cell_text = cell ? cell->text() : QString();
}

// Clipboard and rows: filled by the clipboard/rows work.
void SheetWidget::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
}

void SheetWidget::cut_cells() {}

void SheetWidget::copy_cells() {}

void SheetWidget::paste_cells() {}

void SheetWidget::insert_rows() {}

void SheetWidget::delete_rows() {}
