/*
 * Runs the line edit that shows the current cell or selected range and moves to an address typed
 * into it. A Ctrl+G dialog does the same. go_to first resolves a defined name to the cells it
 * names, then reads a sheet prefix, then one cell or a range. It checks the target against the
 * xlsx size limits, grows the sheet if needed and selects the target. show_selection writes the
 * selection back into the box, but never while the box has focus.
 */
#include "app/namebox.h"

#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"
#include "cells/celladdress.h"
#include "files/xlsxlimits.h"
#include "formula/definednames.h"

#include <QAction>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTabWidget>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// (row, column) of a cell name such as B3 or $B$3, in either letter case; nothing for other text.
std::optional<std::pair<int, int>> read_cell(const QString &text)
{
    // One to three letters and one to seven digits, each optionally after a dollar sign.
    static const QRegularExpression cell(QStringLiteral("^\\$?([A-Za-z]{1,3})\\$?([0-9]{1,7})$"));
    const QRegularExpressionMatch match = cell.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const std::optional<std::pair<int, int>> position
        = CellAddress::parse(match.captured(1).toUpper() + match.captured(2));
    if (!position || position->second < 0)
        return std::nullopt;
    // parse gives the column first and the row second. The pair is swapped to put the row first,
    // and a negative row is refused.
    return std::make_pair(position->second, position->first);
}

} // namespace

NameBox::NameBox(AdvancedGridoraApp *window, QWidget *parent)
    : QLineEdit(parent)
    , _window(window)
    , _go_to_action(new QAction(QStringLiteral("Перейти..."), window))
{
    setToolTip(QStringLiteral("Адрес ячейки или диапазона"));
    setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("Лист1!AAA1048576")));
    _go_to_action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    connect(_go_to_action, &QAction::triggered, this, [this] { ask_and_go(); });
    // On failure the whole text is selected, so the next typing replaces it.
    connect(this, &QLineEdit::returnPressed, this, [this] {
        if (go_to(text()))
            return;
        selectAll();
    });
}

void NameBox::show_selection(const SheetWidget *sheet)
{
    // While the box has focus, its text is left as typed. Without a current cell, the box is
    // cleared.
    if (hasFocus() || !sheet || sheet->currentRow() < 0 || sheet->currentColumn() < 0) {
        if (!hasFocus())
            clear();
        return;
    }
    QString shown = CellAddress::name(sheet->currentRow(), sheet->currentColumn());
    const QList<QTableWidgetSelectionRange> ranges = sheet->selectedRanges();
    // Only a single range larger than one cell shows as a range, such as B2:C5; several ranges
    // show just the current cell.
    if (ranges.size() == 1 && (ranges.first().rowCount() > 1 || ranges.first().columnCount() > 1)) {
        const QTableWidgetSelectionRange &range = ranges.first();
        shown = CellAddress::name(range.topRow(), range.leftColumn()) + QLatin1Char(':')
                + CellAddress::name(range.bottomRow(), range.rightColumn());
    }
    setText(shown);
}

bool NameBox::go_to(const QString &address)
{
    QString where = address.trimmed();
    QTabWidget *tabs = _window->tab_widget;
    SheetWidget *sheet = _window->current_sheet_widget();
    // A defined name that names cells goes to them; a name is never a cell's address.
    if (const DefinedNames *names = _window->_defined_names.get()) {
        // The current sheet's tab name is the scope in which a sheet-level name is looked up.
        const QString own = sheet ? tabs->tabText(tabs->indexOf(sheet)) : QString();
        const FormulaTree *tree = names->tree(names->find(where, own));
        if (tree && tree->nodes.size() == 1
            && tree->nodes.front().op == FormulaTree::Op::Reference) {
            FormulaTree::Reference cells = tree->references.front();
            using Shape = FormulaTree::Reference::Shape;
            if (cells.shape == Shape::Cell || cells.shape == Shape::Area) {
                // The reference is reprinted without dollar signs and with its sheet written out,
                // so the recursive go_to reaches the sheet through the ! branch below.
                cells.top_absolute = cells.left_absolute = false;
                cells.bottom_absolute = cells.right_absolute = false;
                if (!cells.has_sheet && sheet)
                    cells.sheet = own;
                cells.has_sheet = true;
                cells.sheet_implied = false;
                cells.sheet_on_both_ends = false;
                return go_to(FormulaTree::print_reference(cells));
            }
        }
    }
    // The last ! splits sheet from address, so a quoted sheet name holding ! still works.
    const int bang = where.lastIndexOf(QLatin1Char('!'));
    if (bang >= 0) {
        QString name = where.left(bang).trimmed();
        // Outer quotes go and doubled quotes become single: 'Plan''s' becomes Plan's.
        if (name.size() >= 2 && name.startsWith(QLatin1Char('\''))
            && name.endsWith(QLatin1Char('\'')))
            name = name.mid(1, name.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
        sheet = nullptr;
        // Sheet names compare without regard to case, as in formulas.
        for (int index = 0; index < tabs->count() && !sheet; ++index) {
            if (tabs->tabText(index).compare(name, Qt::CaseInsensitive) == 0)
                sheet = qobject_cast<SheetWidget *>(tabs->widget(index));
        }
        if (!sheet) {
            _warn(QStringLiteral("Лист «%1» не найден.").arg(name));
            return false;
        }
        where = where.mid(bang + 1);
    }
    // With no current sheet and no prefix there is nowhere to go, and no warning is shown.
    if (!sheet)
        return false;
    const QStringList parts = where.split(QLatin1Char(':'));
    std::optional<std::pair<int, int>> first = read_cell(parts.first());
    std::optional<std::pair<int, int>> last = parts.size() == 2 ? read_cell(parts.last()) : first;
    if (parts.size() > 2 || !first || !last) {
        _warn(QStringLiteral("«%1» — не адрес ячейки или диапазона. Введите, например, B3, "
                             "B2:C5 или Лист2!A1.")
                  .arg(address.trimmed()));
        return false;
    }
    // Corners may come in any order: B5:A2 selects the same cells as A2:B5.
    const int top = std::min(first->first, last->first);
    const int bottom = std::max(first->first, last->first);
    const int left = std::min(first->second, last->second);
    const int right = std::max(first->second, last->second);
    // Indices are zero-based, so one equal to the limit is already off the sheet.
    if (bottom >= XlsxLimits::max_rows || right >= XlsxLimits::max_columns) {
        _warn(QStringLiteral("Адрес «%1» за пределами листа: на листе может быть не больше %2 "
                             "строк и %3 столбцов.")
                  .arg(address.trimmed())
                  .arg(XlsxLimits::max_rows)
                  .arg(XlsxLimits::max_columns));
        return false;
    }
    // The sheet grows to the target as moving past its edge grows it.
    if (!sheet->ensure_size(bottom + 1, right + 1)) {
        _warn(QStringLiteral("Лист не может вырасти до «%1»: во всей книге может быть не больше "
                             "%2 ячеек.")
                  .arg(address.trimmed())
                  .arg(XlsxLimits::max_workbook_cells));
        return false;
    }
    tabs->setCurrentWidget(sheet);
    sheet->setCurrentCell(top, left, QItemSelectionModel::ClearAndSelect);
    if (bottom != top || right != left)
        sheet->setRangeSelected(QTableWidgetSelectionRange(top, left, bottom, right), true);
    sheet->scrollTo(sheet->model()->index(top, left));
    // Focus moves to the sheet first because show_selection skips its update while the box has
    // focus.
    sheet->setFocus();
    show_selection(sheet);
    return true;
}

void NameBox::ask_and_go()
{
    SheetWidget *sheet = _window->current_sheet_widget();
    // An open cell editor is finished first, so its text is kept before the modal dialog opens.
    if (sheet)
        sheet->finish_editing();
    bool accepted = false;
    const QString address = QInputDialog::getText(
        _window, QStringLiteral("Перейти"),
        QStringLiteral("Ячейка или диапазон (например, B3, B2:C5, Лист2!A1):"), QLineEdit::Normal,
        text(), &accepted);
    // A cancelled or blank answer does nothing.
    if (accepted && !address.trimmed().isEmpty())
        go_to(address);
}

void NameBox::keyPressEvent(QKeyEvent *event)
{
    // Escape hands focus back to the sheet and puts the selection back in the box, dropping what
    // was typed.
    if (event->key() == Qt::Key_Escape) {
        SheetWidget *sheet = _window->current_sheet_widget();
        if (sheet)
            sheet->setFocus();
        show_selection(sheet);
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void NameBox::_warn(const QString &message)
{
    QMessageBox::warning(_window, QStringLiteral("Внимание"), message);
}
