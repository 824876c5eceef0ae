#include "cells/styledformulawidgetitem.h"

StyledFormulaWidgetItem::StyledFormulaWidgetItem(const QString &text)
    : QTableWidgetItem(text)
    , formula(derive_formula(text))
    , styles(CellStyles::defaults())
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
    if (role == Qt::EditRole && !formula.isEmpty())
        return formula;
    return QTableWidgetItem::data(role);
}
