#include "cells/styledformulawidgetitem.h"

StyledFormulaWidgetItem::StyledFormulaWidgetItem(const QString &text)
    : QTableWidgetItem(text)
    , formula(derive_formula(text))
    , styles(CellStyles::defaults())
{
}

QString StyledFormulaWidgetItem::derive_formula(const QString &text)
{
    if (text.isEmpty())
        return QString();
    const QString trimmed = text.trimmed();
    return trimmed.startsWith(QLatin1Char('=')) ? trimmed : QString();
}
