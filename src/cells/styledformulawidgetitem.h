#pragma once

#include "cells/cellstyles.h"

#include <QTableWidgetItem>

// The cell item the system makes: the text the cell shows, the formula it came from, its styles.
class StyledFormulaWidgetItem : public QTableWidgetItem
{
public:
    explicit StyledFormulaWidgetItem(const QString &text = QString());

    // The trimmed text when it begins with "=", otherwise empty.
    static QString derive_formula(const QString &text);

    QString formula;
    CellStyles styles;
};
