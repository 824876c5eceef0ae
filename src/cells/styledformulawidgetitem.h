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

    // A formula cell shows its value but is edited as its formula, wherever an editor opens.
    QVariant data(int role) const override;

    QString formula;
    CellStyles styles;
};
