#include "app/celldelegate.h"

#include "app/showntext.h"
#include "cells/styledformulawidgetitem.h"

#include <QLineEdit>
#include <QTableWidget>

const StyledFormulaWidgetItem *CellDelegate::_item(const QModelIndex &index) const
{
    const auto *table = qobject_cast<const QTableWidget *>(parent());
    if (!table || !index.isValid())
        return nullptr;
    return dynamic_cast<const StyledFormulaWidgetItem *>(table->item(index.row(), index.column()));
}

void CellDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    const StyledFormulaWidgetItem *item = _item(index);
    const bool number = item ? ShownText::shows_number(option->text, item->styles)
                             : ShownText::shows_number(option->text, CellStyles());
    if (item && !option->text.isEmpty()) {
        QColor colour;
        option->text = ShownText::shown(option->text, item->styles, &colour);
        if (colour.isValid())
            option->palette.setBrush(QPalette::Text, colour);
    }
    if (index.data(Qt::TextAlignmentRole).isValid())
        return;
    // The same reading that formulas apply to a cell's text decides what is a number.
    if (number)
        option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
}

void CellDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    QStyledItemDelegate::setEditorData(editor, index);
    const StyledFormulaWidgetItem *item = _item(index);
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (!item || !line || !item->formula.isEmpty())
        return;
    const QString edit = ShownText::edit_text(item->shown_text(), item->styles);
    if (edit != item->shown_text())
        line->setText(edit);
}

void CellDelegate::setModelData(QWidget *editor,
                                QAbstractItemModel *model,
                                const QModelIndex &index) const
{
    const StyledFormulaWidgetItem *item = _item(index);
    const auto *line = qobject_cast<const QLineEdit *>(editor);
    // A cell edited in its shown form and committed unchanged is no edit at all.
    if (item && line && item->formula.isEmpty()
        && line->text() == ShownText::edit_text(item->shown_text(), item->styles))
        return;
    QStyledItemDelegate::setModelData(editor, model, index);
}
