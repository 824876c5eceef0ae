#pragma once

#include "cells/sheetlayout.h"

#include <QColor>
#include <QHash>
#include <QObject>
#include <QVector>

#include <memory>
#include <optional>
#include <vector>

class FormulaTree;
class SheetDirectory;
class QTableWidget;
class SheetWidget;

// What the conditional formats of a sheet make its cells look like, evaluated on the cells'
// current values: a rule's fill, font colour, bold, italic, underline and line through; a colour
// scale's interpolated fill; a data bar; an icon of an icon set (drawn simply, as a coloured dot
// graded from red to green). Rules apply by priority, the first to set a property keeps it, and
// a rule that stops ends the way for a cell it holds for.
//
// Painting must stay cheap: what a rule needs from its whole range (lowest and highest values,
// ranks, the average, repeated values) and each cell's look are computed once and kept until a
// cell or the rules change, so a repaint only reads them. Formulas of expression and cellIs
// rules are read once and moved to each cell as the rule's first cell would be copied there.
class ConditionalLook : public QObject
{
    Q_OBJECT

public:
    struct Look
    {
        QColor fill;
        QColor font_color;
        bool bold = false;
        bool italic = false;
        bool underline = false;
        bool strike = false;
        // A data bar: how much of the cell's width, from its left, and its colour.
        double bar = -1;
        QColor bar_color;
        // An icon: its place among `icons` (0 the lowest), or -1.
        int icon = -1;
        int icons = 0;
        // A data bar or icon set that shows no value.
        bool hide_value = false;

        bool any() const
        {
            return fill.isValid() || font_color.isValid() || bold || italic || underline || strike
                   || bar >= 0 || icon >= 0 || hide_value;
        }
    };

    // The sheet's looks; made on first use.
    static ConditionalLook *of(SheetWidget *sheet);
    // The looks of a sheet that has some, or null (a cheap test for painting).
    static ConditionalLook *find(const QTableWidget *table);

    // The look of a cell; nothing set for a cell no rule holds for.
    const Look &look(int row, int col);
    // Forgets what was computed: a value or the rules changed.
    void invalidate();

    // The colour of a colour-scale point, from an ARGB or RGB text.
    static QColor color_of(const QString &text);

    ~ConditionalLook() override;

private:
    explicit ConditionalLook(SheetWidget *sheet);
    struct Prepared;
    void _prepare();
    bool _holds(Prepared &rule, int row, int col);
    void _cells_changed();

    SheetWidget *_sheet;
    std::vector<std::unique_ptr<Prepared>> _rules;
    bool _prepared = false;
    // The workbook's sheets as the rules' formulas read them, as they were when prepared.
    std::unique_ptr<SheetDirectory> _directory;
    QHash<quint64, Look> _looks;
};
