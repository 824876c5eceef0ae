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
    // The shown text is kept in the item itself; every other role as a plain item keeps it.
    void setData(int role, const QVariant &value) override;
    QTableWidgetItem *clone() const override;

    // What the cell shows, as text() gives it, without going through a QVariant.
    const QString &shown_text() const { return _text; }

    QString formula;
    CellStyles styles;

private:
    // A sheet holds one item per cell, a million in a big workbook. Qt's own items keep every
    // role, the text included, in a list allocated per item; most cells have nothing but a text,
    // and holding it here spares that list.
    QString _text;
};
