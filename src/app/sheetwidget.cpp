#include "app/sheetwidget.h"

#include "app/arrayformulas.h"
#include "cells/arraypart.h"

#include "app/advancedgridoraapp.h"
#include "app/cellcommit.h"
#include "app/celldelegate.h"
#include "app/fillhandle.h"
#include "app/formulapointer.h"
#include "app/frozenpanes.h"
#include "app/headersizing.h"
#include "app/htmlcopy.h"
#include "app/selectivepaste.h"
#include "app/sheetextras.h"
#include "app/sheetnavigator.h"
#include "app/showntext.h"
#include "app/tablepaste.h"
#include "cells/arraypart.h"
#include "cells/styledformulawidgetitem.h"
#include "editing/cellrecord.h"
#include "editing/changecellcommand.h"
#include "editing/clearcellscommand.h"
#include "editing/clipboardcodec.h"
#include "editing/foreigntable.h"
#include "editing/insertdeletecolumnscommand.h"
#include "editing/insertdeleterowscommand.h"
#include "editing/mergedranges.h"
#include "editing/pastecommand.h"
#include "files/xlsxlimits.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QUndoStack>

#include <algorithm>

SheetWidget::SheetWidget(AdvancedGridoraApp *parent_window)
    : WorkbookSheet(nullptr)
    , parent_window(parent_window)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setItemDelegate(new CellDelegate(this));
    // The delegate draws the grid, leaving out the lines that flowing text runs across.
    setGridStyle(Qt::NoPen);
    _navigator = new SheetNavigator(this);
    _fill_handle = new FillHandle(this);
    connect(this, &QTableWidget::cellPressed, this,
            [this](int row, int col) { on_cell_pressed(row, col); });
    verticalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(verticalHeader(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { _row_header_menu(at); });
    _header_sizing = new HeaderSizing(this);
    _extras = new SheetExtras(this);
    horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(horizontalHeader(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { _column_header_menu(at); });
    // A row the file gave a height of its own keeps it when a cell of it changes its look.
    set_row_height_fixed([this](int row) {
        for (const SheetLayout::Row &own : layout.rows)
            if (own.row == row && own.height >= 0)
                return true;
        return false;
    });
}

SheetWidget::~SheetWidget()
{
    delete _fill_handle;
    // The helpers filter this sheet's events and read it as a table view, which it no longer is
    // once this destructor is done and QWidget's own runs.
    delete _header_sizing;
    _header_sizing = nullptr;
    delete _extras;
    _extras = nullptr;
    delete findChild<FrozenPanes *>(QString(), Qt::FindDirectChildrenOnly);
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
        // The edit key continues the text, as in every spreadsheet: the caret at its end and
        // nothing selected that the next key would replace.
        if (trigger == EditKeyPressed) {
            if (auto *line = qobject_cast<QLineEdit *>(indexWidget(index))) {
                line->deselect();
                line->end(false);
            }
        }
        if (parent_window && parent_window->formula_pointer())
            parent_window->formula_pointer()->watch_editor(this, indexWidget(index), index.row(),
                                                           index.column());
    }
    return true;
}

void SheetWidget::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Before the view gives the focus back to itself, which a sheet refusing focus would not take.
    if (parent_window && parent_window->formula_pointer())
        parent_window->formula_pointer()->editor_closing();
    QTableWidget::closeEditor(editor, hint);
}

void SheetWidget::mousePressEvent(QMouseEvent *event)
{
    FormulaPointer *pointer = parent_window ? parent_window->formula_pointer() : nullptr;
    if (pointer && pointer->mouse_press(this, event))
        return;
    if (_fill_handle->mouse_press(event))
        return;
    QTableWidget::mousePressEvent(event);
}

void SheetWidget::mouseMoveEvent(QMouseEvent *event)
{
    FormulaPointer *pointer = parent_window ? parent_window->formula_pointer() : nullptr;
    if (pointer && pointer->mouse_move(this, event))
        return;
    if (_fill_handle->mouse_move(event))
        return;
    QTableWidget::mouseMoveEvent(event);
}

void SheetWidget::mouseReleaseEvent(QMouseEvent *event)
{
    FormulaPointer *pointer = parent_window ? parent_window->formula_pointer() : nullptr;
    if (pointer && pointer->mouse_release(this, event))
        return;
    if (_fill_handle->mouse_release(event))
        return;
    QTableWidget::mouseReleaseEvent(event);
}

void SheetWidget::paintEvent(QPaintEvent *event)
{
    QTableWidget::paintEvent(event);
    QPainter painter(viewport());
    _fill_handle->paint(painter);
}

void SheetWidget::commitData(QWidget *editor)
{
    // The cell may have changed while its editor was open (an undo from the toolbar): what it
    // holds right before the editor writes into it is what an undo has to put back.
    StyledFormulaWidgetItem *formula_cell = nullptr;
    QString shown;
    if (_edited_index.isValid()) {
        QTableWidgetItem *cell = item(_edited_index.row(), _edited_index.column());
        _current_cell_text = cell ? cell->text() : QString();
        auto *styled = dynamic_cast<StyledFormulaWidgetItem *>(cell);
        if (styled && !styled->formula.isEmpty()) {
            // The editor began from the formula, so what it commits is measured against the
            // formula: a value typed over it that equals the value shown is still a change.
            formula_cell = styled;
            shown = styled->text();
            _current_cell_text = styled->formula;
            // Quietly: the view would otherwise load the editor again from the changed cell.
            const QSignalBlocker blocker(this);
            const QSignalBlocker model_blocker(model());
            styled->setText(styled->formula);
        }
    }
    QTableWidget::commitData(editor);
    if (formula_cell && _edited_index.isValid()
        && item(_edited_index.row(), _edited_index.column()) == formula_cell
        && formula_cell->text() == formula_cell->formula) {
        // Committed unchanged: the cell shows its value again, and nothing was recorded.
        const QSignalBlocker blocker(this);
        const QSignalBlocker model_blocker(model());
        formula_cell->setText(shown);
    }
}

void SheetWidget::finish_editing()
{
    if (state() != EditingState || !_edited_index.isValid())
        return;
    if (QWidget *editor = indexWidget(_edited_index)) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void SheetWidget::open_editor(const QString &text, int caret)
{
    const QModelIndex index = currentIndex();
    if (!index.isValid())
        return;
    setFocus(Qt::OtherFocusReason);
    QTableWidget::edit(index);
    if (auto *line = qobject_cast<QLineEdit *>(indexWidget(index))) {
        line->setText(text);
        line->setCursorPosition(caret);
    }
}

void SheetWidget::cancel_editing()
{
    if (state() != EditingState || !_edited_index.isValid())
        return;
    if (QWidget *editor = indexWidget(_edited_index))
        closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

void SheetWidget::keyPressEvent(QKeyEvent *event)
{
    // A key that an open cell editor passes on (Return, for one) is the editor's business.
    if (state() == EditingState) {
        QTableWidget::keyPressEvent(event);
        return;
    }
    if (_jump(event))
        return;
    if (event->matches(QKeySequence::Cut)) {
        cut_cells();
    } else if (event->matches(QKeySequence::Copy)) {
        copy_cells();
    } else if (event->matches(QKeySequence::Paste)) {
        paste_cells();
    } else if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)
               && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        clear_cells();
    } else {
        QTableWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

QModelIndex SheetWidget::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    if (_jump_target)
        return model()->index(_jump_target->first, _jump_target->second);
    const QModelIndex current = currentIndex();
    if (current.isValid()) {
        if (action == MoveDown && current.row() == rowCount() - 1)
            ensure_size(rowCount() + 1, columnCount());
        else if ((action == MoveRight || action == MoveNext)
                 && current.column() == columnCount() - 1)
            ensure_size(rowCount(), columnCount() + 1);
    }
    return QTableWidget::moveCursor(action, modifiers);
}

bool SheetWidget::_jump(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (!(modifiers & Qt::ControlModifier)
        || (modifiers & ~(Qt::ControlModifier | Qt::ShiftModifier)))
        return false;
    const bool extend = modifiers & Qt::ShiftModifier;
    if (!extend && (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown)) {
        _switch_sheet(event->key() == Qt::Key_PageUp ? -1 : 1);
        event->accept();
        return true;
    }
    const int row = std::max(currentRow(), 0);
    const int col = std::max(currentColumn(), 0);
    std::pair<int, int> target;
    switch (event->key()) {
    case Qt::Key_Up:
        target = _navigator->jump(row, col, -1, 0);
        break;
    case Qt::Key_Down:
        target = _navigator->jump(row, col, 1, 0);
        break;
    case Qt::Key_Left:
        target = _navigator->jump(row, col, 0, -1);
        break;
    case Qt::Key_Right:
        target = _navigator->jump(row, col, 0, 1);
        break;
    case Qt::Key_Home:
        target = {0, 0};
        break;
    case Qt::Key_End:
        target = _navigator->last_used();
        break;
    default:
        return false;
    }
    if (rowCount() == 0 || columnCount() == 0)
        return false;
    // The same key without Ctrl, led to the target: the view then moves and selects as for any
    // plain move, the old selection going and Shift extending it from its anchor.
    QKeyEvent plain(event->type(), event->key(), modifiers & ~Qt::ControlModifier, event->text(),
                    event->isAutoRepeat(), ushort(event->count()));
    _jump_target = target;
    QTableWidget::keyPressEvent(&plain);
    _jump_target.reset();
    event->accept();
    return true;
}

void SheetWidget::_switch_sheet(int step)
{
    QTabWidget *tabs = parent_window ? parent_window->tab_widget : nullptr;
    if (!tabs)
        return;
    // No wrapping around: the first and last sheets are ends, as the tabs show them.
    for (int index = tabs->indexOf(this) + step; index >= 0 && index < tabs->count();
         index += step) {
        if (!tabs->tabBar()->isTabVisible(index))
            continue;
        tabs->setCurrentIndex(index);
        tabs->widget(index)->setFocus();
        return;
    }
}

bool SheetWidget::ensure_size(int rows, int columns)
{
    rows = std::max(rows, rowCount());
    columns = std::max(columns, columnCount());
    if (rows == rowCount() && columns == columnCount())
        return true;
    if (rows > XlsxLimits::max_rows || columns > XlsxLimits::max_columns)
        return false;
    // A paste or an edit costs time for every position it adds, so a workbook within the bound
    // for grown workbooks stays within it. One opened beyond that bound (a file may hold more)
    // still takes more rows, a growth within the bound at a time, up to the positions a file may
    // open with.
    const qint64 added = qint64(rows) * columns - qint64(rowCount()) * columnCount();
    qint64 cells = qint64(rows) * columns;
    if (QTabWidget *tabs = parent_window ? parent_window->tab_widget : nullptr) {
        for (int index = 0; index < tabs->count(); ++index) {
            const auto *other = qobject_cast<const SheetWidget *>(tabs->widget(index));
            if (other && other != this)
                cells += qint64(other->rowCount()) * other->columnCount();
        }
    }
    const qint64 before = cells - added;
    if (cells > XlsxLimits::max_workbook_positions || added > XlsxLimits::max_workbook_cells
        || (cells > XlsxLimits::max_workbook_cells && before <= XlsxLimits::max_workbook_cells))
        return false;
    const bool wider = columns > columnCount();
    setRowCount(rows);
    setColumnCount(columns);
    if (wider && parent_window)
        parent_window->update_headers(this);
    return true;
}

void SheetWidget::_row_header_menu(const QPoint &at)
{
    QHeaderView *header = verticalHeader();
    const int row = header->logicalIndexAt(at);
    if (row < 0)
        return;
    // The menu acts on the selected rows; a click outside them selects the row clicked.
    bool selected = false;
    for (const QTableWidgetSelectionRange &range : selectedRanges())
        selected = selected || (row >= range.topRow() && row <= range.bottomRow());
    if (!selected)
        selectRow(row);
    QMenu menu(this);
    connect(menu.addAction(QStringLiteral("Вставить строку")), &QAction::triggered, this,
            [this] { insert_rows(); });
    connect(menu.addAction(QStringLiteral("Удалить строку")), &QAction::triggered, this,
            [this] { delete_rows(); });
    menu.addSeparator();
    _header_sizing->add_menu_entries(&menu, Qt::Vertical, row);
    menu.exec(header->viewport()->mapToGlobal(at));
}

void SheetWidget::_column_header_menu(const QPoint &at)
{
    QHeaderView *header = horizontalHeader();
    const int col = header->logicalIndexAt(at);
    if (col < 0)
        return;
    bool selected = false;
    for (const QTableWidgetSelectionRange &range : selectedRanges())
        selected = selected || (col >= range.leftColumn() && col <= range.rightColumn());
    if (!selected)
        selectColumn(col);
    QMenu menu(this);
    connect(menu.addAction(QStringLiteral("Вставить столбец")), &QAction::triggered, this,
            [this] { insert_columns(); });
    connect(menu.addAction(QStringLiteral("Удалить столбец")), &QAction::triggered, this,
            [this] { delete_columns(); });
    menu.addSeparator();
    _header_sizing->add_menu_entries(&menu, Qt::Horizontal, col);
    menu.exec(header->viewport()->mapToGlobal(at));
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
    connect(menu.addAction(QStringLiteral("Вставить как таблицу")), &QAction::triggered, this,
            [this] { TablePaste::paste(this); });
    connect(menu.addAction(QStringLiteral("Специальная вставка…")), &QAction::triggered, this,
            [this] { SelectivePaste::paste(this); });
    menu.addSeparator();
    connect(menu.addAction(QStringLiteral("Примечание…")), &QAction::triggered, this,
            [this] { _extras->edit_note(); });
    menu.addSeparator();
    connect(menu.addAction(QStringLiteral("Вставить строку")), &QAction::triggered, this,
            [this] { insert_rows(); });
    connect(menu.addAction(QStringLiteral("Удалить строку")), &QAction::triggered, this,
            [this] { delete_rows(); });
    connect(menu.addAction(QStringLiteral("Вставить столбец")), &QAction::triggered, this,
            [this] { insert_columns(); });
    connect(menu.addAction(QStringLiteral("Удалить столбец")), &QAction::triggered, this,
            [this] { delete_columns(); });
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
    mime->setHtml(HtmlCopy::table(block));
    SelectivePaste::set_origin(mime, range.topRow(), range.leftColumn());
    // Text editors and other spreadsheets take a table of the values as they are shown.
    QVector<QStringList> shown;
    shown.reserve(block.size());
    for (const CellRecordRow &records : qAsConst(block)) {
        QStringList texts;
        for (const std::optional<CellRecord> &record : records)
            texts.append(record ? ShownText::shown(record->text, record->styles) : QString());
        shown.append(texts);
    }
    mime->setData(QStringLiteral("text/tab-separated-values"),
                  ForeignTable::to_tsv(shown).toUtf8());
    QApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
}

void SheetWidget::paste_cells()
{
    const int row = currentRow();
    const int col = currentColumn();
    if (row < 0 || col < 0)
        return;
    const QString text = QApplication::clipboard()->text();
    // One row and one column past the limits are kept, enough to tell a block that does not fit.
    const int room_rows = XlsxLimits::max_rows - row;
    const int room_columns = XlsxLimits::max_columns - col;
    if (std::optional<CellBlock> block
        = ClipboardCodec::read_block(text, room_rows + 1, room_columns + 1)) {
        int width = 0;
        for (const CellRecordRow &records : *block)
            width = std::max(width, int(records.size()));
        const int height = int(block->size());
        SheetLayout::Range target;
        target.top = row;
        target.left = col;
        target.bottom = row + std::max(height, 1) - 1;
        target.right = col + std::max(width, 1) - 1;
        if (MergedRanges::cuts(layout.merges, target)) {
            QMessageBox::warning(parent_window, QStringLiteral("Внимание"),
                                 QStringLiteral("Нельзя вставить данные: область вставки "
                                                "захватывает только часть объединённых ячеек."));
            return;
        }
        // The sheet grows before the command captures the cells it covers, so that undo
        // empties the new cells too.
        if (height > room_rows || width > room_columns || !ensure_size(row + height, col + width)) {
            QMessageBox::warning(
                parent_window, QStringLiteral("Внимание"),
                QStringLiteral("Данные не помещаются на лист: на листе может быть не больше %1 "
                               "строк и %2 столбцов, а во всей книге не больше %3 ячеек.")
                    .arg(XlsxLimits::max_rows)
                    .arg(XlsxLimits::max_columns)
                    .arg(XlsxLimits::max_workbook_cells));
            return;
        }
        workbook()->undo_stack->push(new PasteCommand(this, row, col, *block));
        return;
    }
    if (text.isEmpty())
        return;
    // The old text is the target's own, whichever cell was pressed last, so that undo puts
    // back what this cell held.
    const QTableWidgetItem *target = item(row, col);
    if (ChangeCellCommand *command
        = CellCommit::change(this, row, col, target ? target->text() : QString(), text, true))
        workbook()->undo_stack->push(command);
}

void SheetWidget::clear_cells()
{
    QVector<std::pair<int, int>> cells;
    for (const QTableWidgetSelectionRange &range : selectedRanges()) {
        for (int row = range.topRow(); row <= range.bottomRow(); ++row) {
            for (int col = range.leftColumn(); col <= range.rightColumn(); ++col) {
                const QTableWidgetItem *cell = item(row, col);
                const auto *styled = dynamic_cast<const StyledFormulaWidgetItem *>(cell);
                if (cell && (!cell->text().isEmpty() || (styled && !styled->formula.isEmpty())))
                    cells.append({row, col});
            }
        }
    }
    // An array formula goes as a whole with its top left cell; its other cells alone may not.
    QVector<std::pair<int, int>> blocks;
    for (const auto &[row, col] : cells) {
        const auto *styled = dynamic_cast<const StyledFormulaWidgetItem *>(item(row, col));
        const auto part = styled ? ArrayPart::of(styled, styled->formula) : std::nullopt;
        if (!part)
            continue;
        const int top = row - part->row;
        const int left = col - part->col;
        if (!part->is_anchor()
            && std::find(cells.begin(), cells.end(), std::make_pair(top, left)) == cells.end()) {
            QMessageBox::warning(this, QStringLiteral("Внимание"), ArrayFormulas::part_refusal());
            return;
        }
        for (int r = top; r < std::min(top + part->rows, rowCount()); ++r) {
            for (int c = left; c < std::min(left + part->columns, columnCount()); ++c) {
                if (std::find(cells.begin(), cells.end(), std::make_pair(r, c)) == cells.end()
                    && std::find(blocks.begin(), blocks.end(), std::make_pair(r, c))
                           == blocks.end())
                    blocks.append({r, c});
            }
        }
    }
    cells += blocks;
    // Cells that are empty already need no step anyone could undo.
    if (cells.isEmpty())
        return;
    workbook()->undo_stack->push(new ClearCellsCommand(this, cells));
}

void SheetWidget::insert_rows()
{
    const int position = currentRow() >= 0 ? currentRow() : rowCount();
    if (ArrayFormulas::insertion_splits(this, position, true)) {
        QMessageBox::warning(this, QStringLiteral("Внимание"), ArrayFormulas::part_refusal());
        return;
    }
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
    if (ArrayFormulas::deletion_splits(this, rows, true)) {
        QMessageBox::warning(this, QStringLiteral("Внимание"), ArrayFormulas::part_refusal());
        return;
    }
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

void SheetWidget::insert_columns()
{
    if (columnCount() >= XlsxLimits::max_columns) {
        QMessageBox::warning(parent_window, QStringLiteral("Внимание"),
                             QStringLiteral("На листе может быть не больше %1 столбцов.")
                                 .arg(XlsxLimits::max_columns));
        return;
    }
    const int position = currentColumn() >= 0 ? currentColumn() : columnCount();
    if (ArrayFormulas::insertion_splits(this, position, false)) {
        QMessageBox::warning(this, QStringLiteral("Внимание"), ArrayFormulas::part_refusal());
        return;
    }
    workbook()->undo_stack->push(InsertDeleteColumnsCommand::insertion(this, position, 1));
}

void SheetWidget::delete_columns()
{
    QVector<int> columns;
    for (const QTableWidgetSelectionRange &range : selectedRanges()) {
        for (int col = range.leftColumn(); col <= range.rightColumn(); ++col)
            columns.append(col);
    }
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    if (columns.isEmpty())
        return;
    if (ArrayFormulas::deletion_splits(this, columns, false)) {
        QMessageBox::warning(this, QStringLiteral("Внимание"), ArrayFormulas::part_refusal());
        return;
    }
    workbook()->undo_stack->push(InsertDeleteColumnsCommand::deletion(this, columns));
}
