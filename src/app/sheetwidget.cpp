#include "app/sheetwidget.h"

#include "app/advancedgridoraapp.h"
#include "editing/cellrecord.h"
#include "editing/changecellcommand.h"
#include "editing/clipboardcodec.h"
#include "editing/insertdeleterowscommand.h"
#include "editing/pastecommand.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QUndoStack>

#include <algorithm>

SheetWidget::SheetWidget(AdvancedGridoraApp *parent_window)
    : WorkbookSheet(nullptr)
    , parent_window(parent_window)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(this, &QTableWidget::cellPressed, this,
            [this](int row, int col) { on_cell_pressed(row, col); });
}

Workbook *SheetWidget::workbook() const
{
    return parent_window;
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

void SheetWidget::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    // Each entry runs its operation when it is triggered, by a click, a key or a program.
    connect(menu.addAction(QStringLiteral("Вырезать")), &QAction::triggered, this,
            [this] { cut_cells(); });
    connect(menu.addAction(QStringLiteral("Копировать")), &QAction::triggered, this,
            [this] { copy_cells(); });
    connect(menu.addAction(QStringLiteral("Вставить")), &QAction::triggered, this,
            [this] { paste_cells(); });
    menu.addSeparator();
    connect(menu.addAction(QStringLiteral("Вставить строку")), &QAction::triggered, this,
            [this] { insert_rows(); });
    connect(menu.addAction(QStringLiteral("Удалить строку")), &QAction::triggered, this,
            [this] { delete_rows(); });
    menu.exec(event->globalPos());
    event->accept();
}

void SheetWidget::cut_cells()
{
    copy_cells();
    const QList<QTableWidgetSelectionRange> ranges = selectedRanges();
    if (ranges.isEmpty())
        return;
    const QTableWidgetSelectionRange &range = ranges.first();
    const CellBlock blank(range.rowCount(),
                          CellRecordRow(range.columnCount(), CellRecord::blank()));
    auto *command = new PasteCommand(this, range.topRow(), range.leftColumn(), blank);
    command->setText(QStringLiteral("Вырезать"));
    workbook()->undo_stack->push(command);
}

void SheetWidget::copy_cells()
{
    const QList<QTableWidgetSelectionRange> ranges = selectedRanges();
    if (ranges.isEmpty())
        return;
    const QTableWidgetSelectionRange &range = ranges.first();
    CellBlock block;
    block.reserve(range.rowCount());
    for (int row = range.topRow(); row <= range.bottomRow(); ++row) {
        CellRecordRow records;
        records.reserve(range.columnCount());
        for (int col = range.leftColumn(); col <= range.rightColumn(); ++col)
            records.append(take_cell_record(this, row, col));
        block.append(std::move(records));
    }
    // The text is what our paste reads; the table lets other programs fill their own cells.
    auto *mime = new QMimeData;
    mime->setText(ClipboardCodec::write_block(block));
    mime->setHtml(ClipboardCodec::write_html(block));
    QApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
}

void SheetWidget::paste_cells()
{
    const int row = currentRow();
    const int col = currentColumn();
    if (row < 0 || col < 0)
        return;
    const QString text = QApplication::clipboard()->text();
    // What falls beyond the sheet is dropped anyway; it is not even kept while reading.
    if (std::optional<CellBlock> block
        = ClipboardCodec::read_block(text, rowCount() - row, columnCount() - col)) {
        workbook()->undo_stack->push(new PasteCommand(this, row, col, *block));
        return;
    }
    if (text.isEmpty())
        return;
    // The old text is the target's own, whichever cell was pressed last, so that undo puts
    // back what this cell held.
    const QTableWidgetItem *target = item(row, col);
    workbook()->undo_stack->push(
        new ChangeCellCommand(this, row, col, target ? target->text() : QString(), text));
}

void SheetWidget::insert_rows()
{
    const int position = currentRow() >= 0 ? currentRow() : rowCount();
    workbook()->undo_stack->push(
        new InsertDeleteRowsCommand(this, QStringLiteral("insert"), position, 1));
}

void SheetWidget::delete_rows()
{
    QVector<int> rows;
    for (const QTableWidgetSelectionRange &range : selectedRanges()) {
        for (int row = range.topRow(); row <= range.bottomRow(); ++row)
            rows.append(row);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.isEmpty())
        return;
    // Exactly the selected rows go, consecutive or not; each is saved whole for the undo.
    CellBlock data;
    data.reserve(rows.size());
    for (const int row : rows) {
        CellRecordRow records;
        records.reserve(columnCount());
        for (int col = 0; col < columnCount(); ++col)
            records.append(take_cell_record(this, row, col));
        data.append(std::move(records));
    }
    workbook()->undo_stack->push(new InsertDeleteRowsCommand(
        this, QStringLiteral("delete"), rows.first(), rows.size(), data, rows));
}
