#include "cells/styledformulawidgetitem.h"

#include <QAbstractItemModel>
#include <QTableWidget>

StyledFormulaWidgetItem::StyledFormulaWidgetItem(const QString &text)
    : formula(derive_formula(text))
    , styles(CellStyles::defaults())
    , _text(text)
{}

QString StyledFormulaWidgetItem::derive_formula(const QString &text)
{
    // Most cells hold no formula: look at the first non-blank character before copying anything.
    for (const QChar c : text) {
        if (c.isSpace())
            continue;
        if (c != QLatin1Char('='))
            return QString();
        return text.trimmed();
    }
    return QString();
}

QVariant StyledFormulaWidgetItem::data(int role) const
{
    if (role == Qt::EditRole)
        return formula.isEmpty() ? _text : formula;
    if (role == Qt::DisplayRole)
        return _text;
    return QTableWidgetItem::data(role);
}

void StyledFormulaWidgetItem::setData(int role, const QVariant &value)
{
    if (role != Qt::DisplayRole && role != Qt::EditRole) {
        QTableWidgetItem::setData(role, value);
        return;
    }
    // As Qt's items do: the same text again is no change and reports nothing.
    QString text = value.toString();
    if (text == _text)
        return;
    _text = std::move(text);
    QTableWidget *table = tableWidget();
    if (!table)
        return;
    // What Qt's items report for a new text, through the one signal their model raises for it.
    const QModelIndex index = table->model()->index(row(), column());
    if (index.isValid())
        emit table->model()->dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
}

QTableWidgetItem *StyledFormulaWidgetItem::clone() const
{
    return new StyledFormulaWidgetItem(*this);
}
