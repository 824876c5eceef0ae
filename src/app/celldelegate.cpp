#include "app/celldelegate.h"

#include "formula/numbertext.h"

void CellDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.data(Qt::TextAlignmentRole).isValid())
        return;
    // The same reading that formulas apply to a cell's text decides what is a number.
    if (!option->text.isEmpty() && NumberText::read(option->text))
        option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
}
