/*
 * Sorts the rows of a block of the sheet by columns and directions that the user picks in a
 * dialog, one level per key. sort() finds the block, guesses whether its first row is a header,
 * runs the dialog, then reads the rows under a progress window, orders them with RowSorter and
 * writes them back as one PasteCommand on the workbook's undo stack. The dialog keeps each level's
 * pair of combo boxes in _level_boxes, and _rename_columns refills every column box whenever a
 * level is added or the header box is toggled.
 */
#include "app/sortdialog.h"

#include "app/operationprogress.h"
#include "app/sheetwidget.h"
#include "cells/celladdress.h"
#include "editing/cellrecord.h"
#include "editing/pastecommand.h"
#include "editing/workbook.h"
#include "formula/numbertext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QUndoStack>
#include <QVBoxLayout>

#include <utility>

namespace {

// Cells outside the sheet count as empty, which stops block_of's loops at the sheet's edges; a
// cell holding only a formula counts as filled.
bool filled(const QTableWidget *sheet, int row, int col)
{
    if (row < 0 || col < 0 || row >= sheet->rowCount() || col >= sheet->columnCount())
        return false;
    const CellRecord record = read_cell_record(sheet, row, col);
    return !record.text.isEmpty() || !record.formula.isEmpty();
}

// The block to sort: the selection when it is one range of more than one cell, else the filled
// cells around the current one, as far as its row and column go on unbroken.
QTableWidgetSelectionRange block_of(const SheetWidget *sheet)
{
    const QList<QTableWidgetSelectionRange> ranges = sheet->selectedRanges();
    if (ranges.size() == 1 && (ranges.first().rowCount() > 1 || ranges.first().columnCount() > 1))
        return ranges.first();
    // Without a current cell (-1), the search starts from the first row or column.
    const int row = std::max(sheet->currentRow(), 0);
    const int col = std::max(sheet->currentColumn(), 0);
    int top = row;
    int bottom = row;
    int left = col;
    int right = col;
    // Each edge grows only along the current column or row: with C3 current, C1 to C5 filled and
    // A3 to D3 filled, the block is rows 1 to 5 by columns A to D, whatever the other cells of
    // that rectangle hold.
    while (filled(sheet, top - 1, col))
        --top;
    while (filled(sheet, bottom + 1, col))
        ++bottom;
    while (filled(sheet, row, left - 1))
        --left;
    while (filled(sheet, row, right + 1))
        ++right;
    return QTableWidgetSelectionRange(top, left, bottom, right);
}

} // namespace

SortDialog::SortDialog(QWidget *parent,
                       const QStringList &names,
                       const QStringList &headers,
                       bool header)
    : QDialog(parent)
    , _names(names)
    , _headers(headers)
{
    setWindowTitle(QStringLiteral("Сортировка"));
    _header = new QCheckBox(QStringLiteral("Первая строка — заголовки"), this);
    _header->setChecked(header);
    _levels = new QVBoxLayout;
    auto *add = new QPushButton(QStringLiteral("Добавить уровень"), this);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Сортировать"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(_header);
    layout->addLayout(_levels);
    layout->addWidget(add);
    layout->addWidget(buttons);
    connect(add, &QPushButton::clicked, this, [this] { _add_level(); });
    connect(_header, &QCheckBox::toggled, this, [this] { _rename_columns(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    _add_level();
}

void SortDialog::_add_level()
{
    auto *row = new QHBoxLayout;
    auto *column = new QComboBox(this);
    auto *direction = new QComboBox(this);
    direction->addItems({QStringLiteral("По возрастанию"), QStringLiteral("По убыванию")});
    row->addWidget(column, 1);
    row->addWidget(direction);
    _levels->addLayout(row);
    _level_boxes.append(std::make_pair(column, direction));
    _rename_columns();
    // A new level sorts by the next column, as the user most often wants.
    column->setCurrentIndex(std::min(_level_boxes.size() - 1, column->count() - 1));
}

void SortDialog::_rename_columns()
{
    for (const auto &[column, direction] : qAsConst(_level_boxes)) {
        // clear() resets the choice, so it is kept first; an empty box's -1 becomes 0.
        const int chosen = std::max(column->currentIndex(), 0);
        column->clear();
        for (int i = 0; i < _names.size(); ++i) {
            const QString header = _headers.value(i);
            column->addItem(_header->isChecked() && !header.isEmpty()
                                ? header
                                : QStringLiteral("Столбец ") + _names.at(i));
        }
        column->setCurrentIndex(chosen);
    }
}

QVector<RowSorter::Key> SortDialog::keys() const
{
    QVector<RowSorter::Key> keys;
    for (const auto &[column, direction] : _level_boxes)
        keys.append({column->currentIndex(), direction->currentIndex() == 0});
    return keys;
}

bool SortDialog::has_header() const
{
    return _header->isChecked();
}

void SortDialog::sort(SheetWidget *sheet)
{
    if (!sheet || !sheet->workbook())
        return;
    // An open editor is committed first, so its text is among the cells read.
    sheet->finish_editing();
    const QTableWidgetSelectionRange block = block_of(sheet);
    QStringList names;
    QStringList headers;
    bool texts_on_top = true;
    bool any_text = false;
    for (int col = block.leftColumn(); col <= block.rightColumn(); ++col) {
        names.append(CellAddress::column_name(col));
        const CellRecord first = read_cell_record(sheet, block.topRow(), col);
        headers.append(first.text);
        // Empty top cells pass this test; any_text then requires at least one of them to hold
        // text.
        texts_on_top = texts_on_top && first.formula.isEmpty() && !NumberText::read(first.text);
        any_text = any_text || !first.text.isEmpty();
    }
    // A first row of texts (and gaps) over a second row holding a number reads as a header.
    bool numbers_below = false;
    // A block of a single row never runs this loop, so no header is suggested for it.
    for (int col = block.leftColumn(); col <= block.rightColumn() && block.rowCount() > 1; ++col)
        numbers_below = numbers_below
                        || NumberText::read(read_cell_record(sheet, block.topRow() + 1, col).text);
    SortDialog dialog(sheet->window(), names, headers, texts_on_top && any_text && numbers_below);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // A header row stays in place and is left out of the sort; a block that is only a header row
    // changes nothing.
    const int top = block.topRow() + (dialog.has_header() ? 1 : 0);
    if (top > block.bottomRow())
        return;
    // Reading and ordering may be cancelled, leaving the sheet as it was; writing may not.
    OperationProgress progress(sheet->window(), QStringLiteral("Сортировка…"));
    progress.begin_phase(300, block.bottomRow() - top + 1);
    QVector<QVector<CellRecord>> rows;
    rows.reserve(block.bottomRow() - top + 1);
    for (int row = top; row <= block.bottomRow(); ++row) {
        // Nothing has been written yet, so returning on a cancel leaves the sheet as it was.
        if (!progress.advance(row - top))
            return;
        QVector<CellRecord> records;
        records.reserve(block.columnCount());
        for (int col = block.leftColumn(); col <= block.rightColumn(); ++col)
            records.append(read_cell_record(sheet, row, col));
        rows.append(std::move(records));
    }
    progress.begin_phase(400, 1);
    // The ordering runs in a single step, so a cancel is seen only once it has finished.
    progress.advance(0);
    const QVector<int> order = RowSorter::order(rows, dialog.keys());
    if (!progress.advance(1))
        return;
    progress.begin_writing(1000, 1);
    // The sorted rows are written back from the block's first sorted row and left column as one
    // command, so a single undo restores the old order.
    auto *command
        = new PasteCommand(sheet, top, block.leftColumn(), RowSorter::sorted_block(rows, order));
    command->setText(QStringLiteral("Сортировка"));
    sheet->workbook()->undo_stack->push(command);
}
