#pragma once

#include "editing/workbooksheet.h"

#include <QPersistentModelIndex>

#include <functional>
#include <optional>
#include <utility>

class AdvancedGridoraApp;
class HeaderSizing;
class SheetExtras;
class SheetNavigator;
class QContextMenuEvent;
class QKeyEvent;
class QMouseEvent;
class QPaintEvent;
class FillHandle;

// One sheet of the workbook: a grid of cells that knows the window it belongs to.
class SheetWidget : public WorkbookSheet
{
    Q_OBJECT

public:
    explicit SheetWidget(AdvancedGridoraApp *parent_window);
    ~SheetWidget() override;

    Workbook *workbook() const override;

    void on_cell_pressed(int row, int col);

    void cut_cells();
    void copy_cells();
    void paste_cells();
    void insert_rows();
    void delete_rows();
    // A blank column before the current one; the selected columns deleted. One command each.
    void insert_columns();
    void delete_columns();
    // Empties the contents of every selected cell in one command; their styles stay.
    void clear_cells();

    // Grows the sheet to at least rows × columns, within the limits of a workbook file (rows,
    // columns, and cells of the whole workbook). False, and nothing changes, beyond them.
    bool ensure_size(int rows, int columns);
    // Commits and closes a cell editor that is open, as leaving the cell would.
    void finish_editing();
    bool is_editing() const { return state() == EditingState; }
    // Opens the current cell's editor on `text`, the caret at `caret`.
    void open_editor(const QString &text, int caret);
    // Closes a cell editor that is open and keeps the cell as it was.
    void cancel_editing();

    AdvancedGridoraApp *parent_window;
    QString _current_cell_text;

    // Whether a row's height is fixed (by the file or by the user): wrapped text does not grow
    // such a row. Unset: no row is.
    void set_row_height_fixed(std::function<bool(int row)> fixed)
    {
        _row_height_fixed = std::move(fixed);
    }
    bool row_height_fixed(int row) const { return _row_height_fixed && _row_height_fixed(row); }
    // Notes and links of the sheet's cells.
    SheetExtras *extras() const { return _extras; }

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // Moving on from the last row or column grows the sheet, as far as the limits allow.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    // However an editor is opened (mouse, arrow keys, Tab, Enter, the edit key), the edited
    // cell's own text is the old text of the edit.
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;

    // While a formula is typed, a click or a drag on the cells points at them (FormulaPointer).
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // The fill handle over the cells.
    void paintEvent(QPaintEvent *event) override;

protected slots:
    void commitData(QWidget *editor) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    void _row_header_menu(const QPoint &at);
    // Hiding and showing columns.
    void _column_header_menu(const QPoint &at);
    // The jump keys: Ctrl with an arrow, Home or End (Shift extending the selection), and
    // Ctrl+Page Up / Page Down to the neighbouring sheet. False for any other key.
    bool _jump(QKeyEvent *event);
    void _switch_sheet(int step);

    SheetNavigator *_navigator = nullptr;
    FillHandle *_fill_handle = nullptr;
    // Where the key being handled leads, for moveCursor to hand to the view's own key handling.
    std::optional<std::pair<int, int>> _jump_target;

    QPersistentModelIndex _edited_index;
    std::function<bool(int row)> _row_height_fixed;

public:
    // The width that a column's content takes (the height a row's), or -1 when it has none.
    int content_width(int col) const { return sizeHintForColumn(col); }
    int content_height(int row) const { return sizeHintForRow(row); }

private:
    // Sizes of columns and rows changed by the user's hand on the headers.
    HeaderSizing *_header_sizing = nullptr;
    // Notes and links of the sheet's cells.
    SheetExtras *_extras = nullptr;
};
