#pragma once

#include <QStyledItemDelegate>

class StyledFormulaWidgetItem;

// Paints the cells of a sheet: a cell shows its text through its number format, and a cell that
// holds a number stands at the right, as in every spreadsheet, unless its item asks for an
// alignment of its own. A cell of a number format is edited in the form it shows.
class CellDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor,
                      QAbstractItemModel *model,
                      const QModelIndex &index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    const StyledFormulaWidgetItem *_item(const QModelIndex &index) const;
};
