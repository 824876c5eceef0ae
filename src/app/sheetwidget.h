#pragma once

#include "editing/workbooksheet.h"

#include <QPersistentModelIndex>

class AdvancedGridoraApp;
class QContextMenuEvent;
class QKeyEvent;

// One sheet of the workbook: a grid of cells that knows the window it belongs to.
class SheetWidget : public WorkbookSheet
{
    Q_OBJECT

public:
    explicit SheetWidget(AdvancedGridoraApp *parent_window);

    Workbook *workbook() const override;

    void on_cell_pressed(int row, int col);

    void cut_cells();
    void copy_cells();
    void paste_cells();
    void insert_rows();
    void delete_rows();
    // Empties the contents of every selected cell in one command; their styles stay.
    void clear_cells();

    // Grows the sheet to at least rows × columns, within the limits of a workbook file (rows,
    // columns, and cells of the whole workbook). False, and nothing changes, beyond them.
    bool ensure_size(int rows, int columns);
    // Commits and closes a cell editor that is open, as leaving the cell would.
    void finish_editing();

    AdvancedGridoraApp *parent_window;
    QString _current_cell_text;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // Moving on from the last row or column grows the sheet, as far as the limits allow.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    // However an editor is opened (mouse, arrow keys, Tab, Enter, the edit key), the edited
    // cell's own text is the old text of the edit.
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;

protected slots:
    void commitData(QWidget *editor) override;

private:
    void _row_header_menu(const QPoint &at);

    QPersistentModelIndex _edited_index;
};
