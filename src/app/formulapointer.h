#pragma once

#include <QObject>
#include <QPointer>

class AdvancedGridoraApp;
class QLineEdit;
class QMouseEvent;
class QWidget;
class SheetWidget;

// Pointing at cells while a formula is typed, in a cell's editor or in the formula bar: a click
// on a cell, or a drag over a range, puts its name (B2, B2:C5, Лист2!A1 from another sheet) where
// the caret stands, and so do the arrow keys (Shift extending the range). Pointing is open right
// after "=", an operator, "(" or a separator; the name it put in is replaced by the next one
// pointed at, until the user types again. While a formula is being typed, the sheets take no
// focus from a click, so the editor stays open and keeps its caret.
class FormulaPointer : public QObject
{
    Q_OBJECT

public:
    FormulaPointer(AdvancedGridoraApp *window, QLineEdit *formula_bar);

    // Whether a reference may start at `caret` in `text`: a formula whose text before the caret
    // ends with "=", an operator, "(" or a separator, and whose text after it goes on with none
    // of a name or a number.
    static bool at_operand_start(const QString &text, int caret);

    // A cell editor opened on (row, col) of `sheet`.
    void watch_editor(SheetWidget *sheet, QWidget *editor, int row, int col);
    // The cell editor is about to close: the sheets take the focus again as they did.
    void editor_closing();

    // The sheet's mouse events on its cells; true when pointing took the event.
    bool mouse_press(SheetWidget *sheet, QMouseEvent *event);
    bool mouse_move(SheetWidget *sheet, QMouseEvent *event);
    bool mouse_release(SheetWidget *sheet, QMouseEvent *event);

    // True while a formula is typed in the bar: what the bar shows is then the user's, not the
    // current cell's.
    bool holds_bar() const;
    // Return in the bar: the sheet the formula was begun on comes back before it is written there.
    void before_bar_commit();
    // After it is written: the grid takes the keys again.
    void after_bar_commit();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The editor where a formula is being typed, or null.
    QLineEdit *_active() const;
    bool _may_point(const QLineEdit *editor) const;
    // Puts the name of the range from (_anchor) to (_end) of `sheet` at the caret, in place of
    // the name pointed at before.
    void _put(SheetWidget *sheet);
    bool _arrow(QLineEdit *editor, int key, bool extend);
    void _update_focus_policy();
    void _set_sheets_focus(bool refuse);
    void _forget_span();
    // A formula typed in a cell's editor goes on in the bar when the user turns to another sheet.
    void _hand_over_to_bar();
    SheetWidget *_home() const;

    AdvancedGridoraApp *_window;
    QLineEdit *_bar;
    QPointer<QLineEdit> _cell_editor;
    // Where the formula is to be written: the edited cell, or the bar's current cell.
    QPointer<SheetWidget> _home_sheet;
    int _home_row = -1;
    int _home_col = -1;
    bool _bar_home = false;
    // The name that pointing put in, as a span of the editor's text; -1 when none.
    int _span_start = -1;
    int _span_length = 0;
    QPointer<SheetWidget> _pointed_sheet;
    int _anchor_row = 0;
    int _anchor_col = 0;
    int _end_row = 0;
    int _end_col = 0;
    bool _dragging = false;
    // Our own changes of an editor's text and caret, which keep the span.
    bool _writing = false;
    bool _handing_over = false;
    bool _sheets_refuse_focus = false;
};
