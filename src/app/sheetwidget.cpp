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

bool SheetWidget::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    const QTableWidgetItem *cell = index.isValid() ? item(index.row(), index.column()) : nullptr;
    const QString text_before = cell ? cell->text() : QString();
    const bool was_editing = state() == EditingState;
    if (!QTableWidget::edit(index, trigger, event))
        return false;
    if (!was_editing && state() == EditingState) {
        _edited_index = index;
        _current_cell_text = text_before;
    }
    return true;
}

void SheetWidget::commitData(QWidget *editor)
{
    // The cell may have changed while its editor was open (an undo from the toolbar): what it
    // holds right before the editor writes into it is what an undo has to put back.
    if (_edited_index.isValid()) {
        const QTableWidgetItem *cell = item(_edited_index.row(), _edited_index.column());
        _current_cell_text = cell ? cell->text() : QString();
    }
    QTableWidget::commitData(editor);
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
