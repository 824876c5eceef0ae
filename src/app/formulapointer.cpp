/*
 * Lets the user point at cells while typing a formula in a cell editor or the formula bar, writing
 * the pointed cell or range name into the text. _active picks which line edit holds a formula;
 * while one does, the sheets refuse focus so a click points at a cell instead of committing.
 * Clicks, drags and arrow keys set an anchor and an end cell, and _put writes their name over the
 * name it wrote last (the span), over a selection or at the caret, and records the new span.
 * Typing or moving the caret forgets the span, while _writing shields the changes _put makes
 * itself. A press on a sheet tab moves a formula from the cell editor to the bar, and the bar's
 * commit helpers bring it back to its home cell.
 */
#include "app/formulapointer.h"

#include "app/advancedgridoraapp.h"
#include "app/sheetwidget.h"
#include "cells/celladdress.h"
#include "formula/formulatree.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>

namespace {

bool is_formula(const QString &text)
{
    return text.startsWith(QLatin1Char('='));
}

// Characters after which an operand begins.
const QString operand_openers = QStringLiteral("=+-*/^&<>(;,:");
// Characters before which an operand may end.
const QString operand_closers = QStringLiteral("=+-*/^&<>);,:%");

// Where a sheet keeps its own focus policy while it refuses the focus.
const char *const kept_policy = "gridora_kept_focus_policy";

} // namespace

FormulaPointer::FormulaPointer(AdvancedGridoraApp *window, QLineEdit *formula_bar)
    : QObject(window)
    , _window(window)
    , _bar(formula_bar)
{
    _bar->installEventFilter(this);
    // textEdited fires only on the user's typing, so a typed character ends the span while _put's
    // setText does not.
    connect(_bar, &QLineEdit::textEdited, this, [this] { _forget_span(); });
    // textChanged also fires on setText, so the focus policy follows every change of whether the
    // text is a formula.
    connect(_bar, &QLineEdit::textChanged, this, [this] { _update_focus_policy(); });
    connect(_bar, &QLineEdit::cursorPositionChanged, this, [this] {
        // Only the user's caret moves forget the span; those made by _put run with _writing set.
        if (!_writing && _active() == _bar)
            _forget_span();
    });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        // _handing_over excludes the focus move made by _hand_over_to_bar, which keeps the
        // cancelled editor's home cell.
        if (now == _bar && old != _bar && !_handing_over) {
            // The bar writes into the current cell of the sheet shown when it was entered.
            SheetWidget *sheet = _window->current_sheet_widget();
            _home_sheet = sheet;
            _home_row = sheet ? sheet->currentRow() : -1;
            _home_col = sheet ? sheet->currentColumn() : -1;
            _bar_home = true;
            _forget_span();
        } else if (old == _bar && now && now != _bar) {
            _bar_home = false;
            _forget_span();
        }
        _update_focus_policy();
    });
    // The tab bar is watched so that a press on a tab can move a formula from the cell editor to
    // the bar before the tab changes.
    _window->tab_widget->tabBar()->installEventFilter(this);
}

bool FormulaPointer::at_operand_start(const QString &text, int caret)
{
    // The caret must lie in 1 to size, since position 0 has no character before it.
    if (!is_formula(text) || caret < 1 || caret > text.size())
        return false;
    // Not inside a text in quotes.
    if (text.leftRef(caret).count(QLatin1Char('"')) % 2 != 0)
        return false;
    // "=A1+" with the caret at 4 has the opener "+" before it; "=SUM(" with the caret at 5 has
    // "(".
    int before = caret - 1;
    // Spaces are skipped both ways, so "=A1 + " with the caret after the space still counts.
    while (before > 0 && text.at(before).isSpace())
        --before;
    if (!operand_openers.contains(text.at(before)))
        return false;
    int after = caret;
    while (after < text.size() && text.at(after).isSpace())
        ++after;
    // The caret must also be at the end or before a closer, so pointing never splits an operand:
    // in "=(A1)" the caret at 2 is followed by "A" and refused.
    return after == text.size() || operand_closers.contains(text.at(after));
}

void FormulaPointer::watch_editor(SheetWidget *sheet, QWidget *editor, int row, int col)
{
    // Only QLineEdit editors are watched; any other editor is left alone.
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (!line)
        return;
    _cell_editor = line;
    // The edited cell becomes home: names pointed on other sheets get a sheet prefix, and arrows
    // start from it.
    _home_sheet = sheet;
    _home_row = row;
    _home_col = col;
    _bar_home = false;
    _forget_span();
    line->installEventFilter(this);
    connect(line, &QLineEdit::textEdited, this, [this] { _forget_span(); });
    connect(line, &QLineEdit::textChanged, this, [this] { _update_focus_policy(); });
    // Capturing line lets signals from an earlier editor be ignored once another one is watched.
    connect(line, &QLineEdit::cursorPositionChanged, this, [this, line] {
        if (!_writing && line == _cell_editor)
            _forget_span();
    });
    _update_focus_policy();
}

void FormulaPointer::editor_closing()
{
    _cell_editor = nullptr;
    // Ends any drag and span, and lets the sheets take focus again if the bar holds no formula.
    _dragging = false;
    _forget_span();
    _update_focus_policy();
}

QLineEdit *FormulaPointer::_active() const
{
    // A visible cell editor comes first: when it holds no formula, nothing is active, even if the
    // bar holds one.
    if (_cell_editor && _cell_editor->isVisible())
        return is_formula(_cell_editor->text()) ? _cell_editor.data() : nullptr;
    // The bar counts only while it has focus, was entered with a home sheet and shows a formula.
    if (_bar_home && _home_sheet && _bar->hasFocus() && is_formula(_bar->text()))
        return _bar;
    return nullptr;
}

bool FormulaPointer::holds_bar() const
{
    return _active() == _bar;
}

SheetWidget *FormulaPointer::_home() const
{
    return _home_sheet.data();
}

bool FormulaPointer::_may_point(const QLineEdit *editor) const
{
    // Right after a pointed name, with the caret at the span's end, another point replaces it even
    // though the caret is no operand start there.
    if (_span_start >= 0 && editor->cursorPosition() == _span_start + _span_length)
        return true;
    // Otherwise a selection blocks pointing, and the caret must be at an operand start.
    return !editor->hasSelectedText() && at_operand_start(editor->text(), editor->cursorPosition());
}

void FormulaPointer::_forget_span()
{
    // _put's own text and caret changes must not erase the span it is about to record.
    if (_writing)
        return;
    _span_start = -1;
    _span_length = 0;
}

void FormulaPointer::_update_focus_policy()
{
    _set_sheets_focus(_active() != nullptr);
}

void FormulaPointer::_set_sheets_focus(bool refuse)
{
    // Only a change of state touches the sheets, so a repeated refuse does not store NoFocus as a
    // sheet's own policy.
    if (refuse == _sheets_refuse_focus)
        return;
    _sheets_refuse_focus = refuse;
    // A sheet that takes the focus from a click would close the cell editor and commit what it
    // holds, or leave the bar; while a formula is typed, a click on a cell points at it instead.
    QTabWidget *tabs = _window->tab_widget;
    for (int index = 0; index < tabs->count(); ++index) {
        auto *sheet = qobject_cast<SheetWidget *>(tabs->widget(index));
        if (!sheet)
            continue;
        if (refuse) {
            sheet->setProperty(kept_policy, int(sheet->focusPolicy()));
            sheet->setFocusPolicy(Qt::NoFocus);
        } else if (sheet->property(kept_policy).isValid()) {
            sheet->setFocusPolicy(Qt::FocusPolicy(sheet->property(kept_policy).toInt()));
        }
    }
}

void FormulaPointer::_put(SheetWidget *sheet)
{
    QLineEdit *editor = _active();
    if (!editor || !sheet)
        return;
    // Anchor and end may come in any order; the range is put in order, so dragging up and left
    // still names the top left cell first and the bottom right one after the colon.
    const int top = std::min(_anchor_row, _end_row);
    const int bottom = std::max(_anchor_row, _end_row);
    const int left = std::min(_anchor_col, _end_col);
    const int right = std::max(_anchor_col, _end_col);
    QString name = CellAddress::name(top, left);
    if (top != bottom || left != right)
        name += QLatin1Char(':') + CellAddress::name(bottom, right);
    // A name pointed on another sheet gets that tab's text, quoted by FormulaTree::quote_sheet,
    // and "!" before it.
    if (sheet != _home()) {
        const int index = _window->tab_widget->indexOf(sheet);
        name = FormulaTree::quote_sheet(_window->tab_widget->tabText(index)) + QLatin1Char('!')
               + name;
    }
    QString text = editor->text();
    int start = editor->cursorPosition();
    // The last pointed name is replaced while it still fits in the text; failing that a selection
    // is replaced; failing that the name goes in at the caret.
    if (_span_start >= 0 && _span_start + _span_length <= text.size()) {
        start = _span_start;
        text.remove(_span_start, _span_length);
    } else if (editor->hasSelectedText()) {
        start = editor->selectionStart();
        text.remove(start, editor->selectedText().size());
    }
    text.insert(start, name);
    // _writing keeps the text and caret signals from forgetting the span set just below.
    _writing = true;
    editor->setText(text);
    editor->setCursorPosition(start + name.size());
    _writing = false;
    _span_start = start;
    _span_length = name.size();
    // _pointed_sheet tells Shift+click and the arrows whether the span belongs to the sheet now
    // used.
    _pointed_sheet = sheet;
    // The pointed range shows where pointing stands; the current cell stays the edited one.
    sheet->viewport()->update();
}

bool FormulaPointer::mouse_press(SheetWidget *sheet, QMouseEvent *event)
{
    QLineEdit *editor = _active();
    if (!editor)
        return false;
    const QModelIndex index = sheet->indexAt(event->pos());
    // A right click, a click outside the cells or a caret where no name can go falls back to the
    // sheet's usual handling.
    if (event->button() != Qt::LeftButton || !index.isValid() || !_may_point(editor)) {
        // Not a place for a name: the click acts as it always does, on a sheet that takes the
        // focus again (committing an open cell editor as leaving it does).
        _set_sheets_focus(false);
        // The bar's home ends, and the sheet is given the focus as a click on it would give it,
        // now that sheets take focus again.
        if (editor == _bar) {
            _bar_home = false;
            sheet->setFocus(Qt::MouseFocusReason);
        }
        return false;
    }
    // Shift+click extends the range last pointed on this sheet from its anchor; any other click
    // starts a new one-cell range.
    if ((event->modifiers() & Qt::ShiftModifier) && _span_start >= 0 && _pointed_sheet == sheet) {
        _end_row = index.row();
        _end_col = index.column();
    } else {
        _anchor_row = _end_row = index.row();
        _anchor_col = _end_col = index.column();
    }
    _dragging = true;
    _put(sheet);
    event->accept();
    return true;
}

bool FormulaPointer::mouse_move(SheetWidget *sheet, QMouseEvent *event)
{
    if (!_dragging)
        return false;
    // A move without the left button, or with no formula being typed, ends the drag.
    if (!(event->buttons() & Qt::LeftButton) || !_active()) {
        _dragging = false;
        return false;
    }
    const QModelIndex index = sheet->indexAt(event->pos());
    // The text is rewritten only when the end cell changes; moves outside the cells keep the last
    // range.
    if (index.isValid() && (index.row() != _end_row || index.column() != _end_col)) {
        _end_row = index.row();
        _end_col = index.column();
        _put(sheet);
    }
    event->accept();
    return true;
}

bool FormulaPointer::mouse_release(SheetWidget *, QMouseEvent *event)
{
    if (!_dragging)
        return false;
    _dragging = false;
    event->accept();
    return true;
}

bool FormulaPointer::_arrow(QLineEdit *editor, int key, bool extend)
{
    // Where no name can go, the arrow moves the caret as usual.
    if (!_may_point(editor))
        return false;
    SheetWidget *sheet = _window->current_sheet_widget();
    if (!sheet)
        return false;
    if (_span_start < 0 || _pointed_sheet != sheet) {
        // The first step starts from the edited cell, or on another sheet from its current one.
        const int row = sheet == _home() ? _home_row : std::max(sheet->currentRow(), 0);
        const int col = sheet == _home() ? _home_col : std::max(sheet->currentColumn(), 0);
        _anchor_row = _end_row = row;
        _anchor_col = _end_col = col;
    }
    int row = _end_row;
    int col = _end_col;
    switch (key) {
    case Qt::Key_Up:
        --row;
        break;
    case Qt::Key_Down:
        ++row;
        break;
    case Qt::Key_Left:
        --col;
        break;
    default:
        ++col;
        break;
    }
    // Clamped to the sheet: Up from row 0 stays on row 0 and still writes the name.
    _end_row = std::clamp(row, 0, sheet->rowCount() - 1);
    _end_col = std::clamp(col, 0, sheet->columnCount() - 1);
    // Without Shift the range shrinks to the new cell; with Shift the anchor stays, so two
    // Shift+Down from a home cell in row 2 name rows 2 to 4.
    if (!extend) {
        _anchor_row = _end_row;
        _anchor_col = _end_col;
    }
    _put(sheet);
    return true;
}

void FormulaPointer::before_bar_commit()
{
    // The home sheet and cell are made current again before the bar commits, so the formula goes
    // into the cell it was typed for and not into the one pointing left in view.
    if (!holds_bar())
        return;
    SheetWidget *home = _home();
    if (home && _window->current_sheet_widget() != home) {
        _window->tab_widget->setCurrentWidget(home);
        if (_home_row >= 0 && _home_col >= 0)
            home->setCurrentCell(_home_row, _home_col);
    }
}

void FormulaPointer::after_bar_commit()
{
    // Only a bar entered with a home resets; afterwards the focus goes back to the current sheet.
    if (!_bar_home)
        return;
    _bar_home = false;
    _forget_span();
    _update_focus_policy();
    if (SheetWidget *sheet = _window->current_sheet_widget())
        sheet->setFocus(Qt::OtherFocusReason);
}

void FormulaPointer::_hand_over_to_bar()
{
    QLineEdit *editor = _cell_editor;
    SheetWidget *sheet = _home();
    if (!editor || !sheet || _active() != editor)
        return;
    // Text, caret and span are saved before the editor is cancelled and restored afterwards, so
    // pointing goes on in the bar from the same name.
    const QString text = editor->text();
    const int caret = editor->cursorPosition();
    const int span_start = _span_start;
    const int span_length = _span_length;
    {
        // The editor's loss of focus must not commit it: the formula goes on in the bar.
        _handing_over = true;
        // _writing holds off forgetting the span, and _handing_over keeps focusChanged from taking
        // this as a fresh entry into the bar.
        _writing = true;
        _bar->setText(text);
        _bar->setCursorPosition(caret);
        _bar->setFocus(Qt::OtherFocusReason);
        sheet->cancel_editing();
        _writing = false;
        _handing_over = false;
    }
    _cell_editor = nullptr;
    // The home sheet and cell stay those of the cancelled editor.
    _bar_home = true;
    _span_start = span_start;
    _span_length = span_length;
    _update_focus_policy();
}

bool FormulaPointer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _window->tab_widget->tabBar()) {
        if (event->type() == QEvent::MouseButtonPress && _cell_editor && _active() == _cell_editor)
            _hand_over_to_bar();
        // Returning false lets the tab bar still change tabs after the handover.
        return false;
    }
    if (event->type() == QEvent::FocusOut && _handing_over && watched == _cell_editor)
        return true;
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *editor = qobject_cast<QLineEdit *>(watched);
    if (!editor || editor != _active())
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    // Keypad arrows count as plain arrows; any modifier but Shift leaves the key to the editor.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (modifiers & ~Qt::ShiftModifier)
        return false;
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        // The key is consumed only when a name was written; otherwise the editor moves its caret.
        return _arrow(editor, key->key(), modifiers & Qt::ShiftModifier);
    default:
        return false;
    }
}
