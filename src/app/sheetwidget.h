#pragma once

#include "editing/workbooksheet.h"

#include <QPersistentModelIndex>

class AdvancedGridoraApp;
class QContextMenuEvent;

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

    AdvancedGridoraApp *parent_window;
    QString _current_cell_text;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    // However an editor is opened (mouse, arrow keys, Tab, Enter, the edit key), the edited
    // cell's own text is the old text of the edit.
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;

protected slots:
    void commitData(QWidget *editor) override;

private:
    QPersistentModelIndex _edited_index;
};
