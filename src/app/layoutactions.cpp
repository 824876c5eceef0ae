/*
 * Creates the window's layout commands and runs them on the current sheet widget. It hangs them in
 * the existing Формат and Правка menus, the Формат toolbar and a new Вид menu. Merge and split go
 * onto the window's undo stack as MergeCellsCommand objects, and freezing goes through the sheet's
 * FrozenPanes. The note and show-sheet commands hand over to the sheet's extras and to SheetTabs.
 * The object is a child of the window under a fixed object name, which is how of finds it again.
 */
#include "app/layoutactions.h"

#include "app/advancedgridoraapp.h"
#include "app/frozenpanes.h"
#include "app/sheetextras.h"
#include "app/sheettabs.h"
#include "app/sheetwidget.h"
#include "editing/mergecellscommand.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTabWidget>
#include <QToolBar>
#include <QUndoStack>

LayoutActions::LayoutActions(AdvancedGridoraApp *window)
    : QObject(window)
    , _window(window)
{
    // of looks for exactly this name among the window's direct children.
    setObjectName(QStringLiteral("layoutActions"));
    merge_action = new QAction(QStringLiteral("Объединить ячейки"), window);
    merge_action->setObjectName(QStringLiteral("mergeCellsAction"));
    split_action = new QAction(QStringLiteral("Разъединить"), window);
    split_action->setObjectName(QStringLiteral("splitCellsAction"));
    freeze_action = new QAction(QStringLiteral("Закрепить области"), window);
    freeze_action->setObjectName(QStringLiteral("freezePanesAction"));
    freeze_action->setCheckable(true);
    show_sheet_action = new QAction(QStringLiteral("Показать лист…"), window);
    show_sheet_action->setObjectName(QStringLiteral("showSheetAction"));
    note_action = new QAction(QStringLiteral("Примечание…"), window);
    note_action->setObjectName(QStringLiteral("noteAction"));
    // Does nothing when no sheet is current.
    connect(note_action, &QAction::triggered, this, [this] {
        if (SheetWidget *sheet = _window->current_sheet_widget())
            sheet->extras()->edit_note();
    });
    connect(merge_action, &QAction::triggered, this, [this] { merge_selection(); });
    connect(split_action, &QAction::triggered, this, [this] { split_selection(); });
    connect(freeze_action, &QAction::triggered, this, [this] { toggle_freeze(); });
    connect(show_sheet_action, &QAction::triggered, this, [this] { show_hidden_sheet(); });

    // Beside the number formats: the Формат menu and toolbar that the window made.
    for (QAction *action : window->menuBar()->actions()) {
        // Menu texts are compared with their & markers removed, so &Формат matches. Every menu
        // with that text gets the actions.
        if (action->menu() && action->text().remove(QLatin1Char('&')) == QStringLiteral("Формат")) {
            action->menu()->addSeparator();
            action->menu()->addAction(merge_action);
            action->menu()->addAction(split_action);
        }
    }
    for (QAction *action : window->menuBar()->actions()) {
        if (action->menu() && action->text().remove(QLatin1Char('&')) == QStringLiteral("Правка")) {
            action->menu()->addSeparator();
            action->menu()->addAction(note_action);
        }
    }
    for (QToolBar *bar : window->findChildren<QToolBar *>()) {
        if (bar->windowTitle() == QStringLiteral("Формат")) {
            bar->addSeparator();
            bar->addAction(merge_action);
            bar->addAction(split_action);
        }
    }
    // The new Вид menu comes after the menus already in the bar.
    QMenu *view_menu = window->menuBar()->addMenu(QStringLiteral("&Вид"));
    view_menu->addAction(freeze_action);
    view_menu->addAction(show_sheet_action);
    // Keeps the check mark of Закрепить области in step with whichever sheet becomes current.
    connect(window->tab_widget, &QTabWidget::currentChanged, this,
            [this] { _update_freeze_check(); });
}

LayoutActions *LayoutActions::of(AdvancedGridoraApp *window)
{
    // Null when the window has no such child.
    return window->findChild<LayoutActions *>(QStringLiteral("layoutActions"),
                                              Qt::FindDirectChildrenOnly);
}

bool LayoutActions::merge_selection()
{
    SheetWidget *sheet = _window->current_sheet_widget();
    if (!sheet)
        return false;
    const QList<QTableWidgetSelectionRange> ranges = sheet->selectedRanges();
    if (ranges.isEmpty())
        return false;
    // Only the first selected range is merged.
    const QTableWidgetSelectionRange &selected = ranges.first();
    SheetLayout::Range range;
    range.top = selected.topRow();
    range.left = selected.leftColumn();
    range.bottom = selected.bottomRow();
    range.right = selected.rightColumn();
    if (range.top == range.bottom && range.left == range.right)
        return false;
    if (MergeCellsCommand::drops_values(sheet, range)) {
        // Cancel is the default button, so Enter keeps the values.
        const auto answer = QMessageBox::question(
            _window, QStringLiteral("Объединить ячейки"),
            QStringLiteral("В объединённой ячейке останется только значение левой верхней "
                           "ячейки. Значения остальных ячеек будут удалены. Продолжить?"),
            QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
        if (answer != QMessageBox::Ok)
            return false;
    }
    // QUndoStack::push runs the command's redo at once, so the merge happens here and can be
    // undone.
    _window->undo_stack->push(
        new MergeCellsCommand(sheet, range, MergeCellsCommand::Action::merge));
    sheet->setCurrentCell(range.top, range.left);
    return true;
}

void LayoutActions::split_selection()
{
    SheetWidget *sheet = _window->current_sheet_widget();
    if (!sheet)
        return;
    const QList<QTableWidgetSelectionRange> ranges = sheet->selectedRanges();
    SheetLayout::Range range;
    // Without a selection the current cell alone is the range; with neither, there is nothing to
    // split.
    if (!ranges.isEmpty()) {
        range.top = ranges.first().topRow();
        range.left = ranges.first().leftColumn();
        range.bottom = ranges.first().bottomRow();
        range.right = ranges.first().rightColumn();
    } else if (sheet->currentRow() >= 0) {
        range.top = range.bottom = sheet->currentRow();
        range.left = range.right = sheet->currentColumn();
    } else {
        return;
    }
    // A command is pushed only when some merge overlaps the range, so the undo stack gets no step
    // that changes nothing.
    bool touches = false;
    for (const SheetLayout::Range &merged : sheet->layout.merges)
        touches = touches || merged.overlaps(range);
    if (touches)
        _window->undo_stack->push(
            new MergeCellsCommand(sheet, range, MergeCellsCommand::Action::split));
}

void LayoutActions::toggle_freeze()
{
    SheetWidget *sheet = _window->current_sheet_widget();
    if (!sheet)
        return;
    FrozenPanes *panes = FrozenPanes::of(sheet);
    // Any frozen row or column makes this an unfreeze.
    if (panes->rows() > 0 || panes->columns() > 0) {
        panes->freeze(0, 0);
    } else {
        // Both are -1 when there is no current cell; clamped to 0, the freeze then covers nothing.
        // With the current cell at zero-based row 4, column 2, the 4 rows above and the 2 columns
        // to its left are passed.
        const int row = std::max(0, sheet->currentRow());
        const int col = std::max(0, sheet->currentColumn());
        panes->freeze(row, col);
        // The layout's scrolled origin is set to the same row and column.
        sheet->layout.scrolled_top = row;
        sheet->layout.scrolled_left = col;
    }
    _update_freeze_check();
}

void LayoutActions::_update_freeze_check()
{
    SheetWidget *sheet = _window->current_sheet_widget();
    // Read from the sheet's layout; the mark is off when no sheet is current.
    freeze_action->setChecked(
        sheet && (sheet->layout.frozen_rows > 0 || sheet->layout.frozen_columns > 0));
}

void LayoutActions::show_hidden_sheet()
{
    SheetTabs::ask_to_show(_window->tab_widget, _window);
}
