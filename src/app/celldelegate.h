#pragma once

#include <QStyledItemDelegate>

// Paints the cells of a sheet: a cell that shows a number stands at the right, as in every
// spreadsheet, unless its item asks for an alignment of its own.
class CellDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
