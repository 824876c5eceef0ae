#pragma once

#include "cells/sheetlayout.h"

#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

// Reads what a sheet part holds beside its cells: column widths, the default sizes, merged
// ranges, the view (frozen panes, the selected tab, the tab colour), links, data validations,
// conditional formats and the autofilter. Both readers of sheet parts hand it every element
// outside the cell data, so that they read a sheet's layout alike. A value outside the format's
// range is clamped or dropped; the rest of the sheet is kept.
class SheetLayoutReader
{
public:
    using Attributes = QVector<QPair<QString, QString>>;

    explicit SheetLayoutReader(SheetLayout *layout);

    // An element's start (local names), the text inside it, and its end.
    void start_element(const QString &name, const Attributes &attributes);
    void text(const QString &text);
    void end_element(const QString &name);
    // A row element's ht, customHeight and hidden attributes (null texts where absent).
    void row(int row, const QString &height, const QString &hidden);

    // The relationship ids of the sheet's links, whose targets lie in the sheet's relationships
    // part, in the order of `layout->links`; an empty id for a link inside the workbook.
    const QStringList &link_ids() const { return _link_ids; }
    // The differential style index of each conditional rule, in the order of the rules.
    const QVector<int> &rule_styles() const { return _rule_styles; }

    // A range such as "B2:C4", or a single cell; false for anything else or beyond the grid.
    static bool parse_range(const QString &text, SheetLayout::Range *range);
    static QString range_name(const SheetLayout::Range &range);
    // A number of a text, or false (NaN and infinities are no numbers here).
    static bool parse_number(const QString &text, double *number);
    static bool parse_flag(const QString &text);

    // The attributes of a cfRule element that its kind of rule reads (text, rank, average...).
    static void read_rule_attributes(const Attributes &attributes,
                                     SheetLayout::ConditionalRule *rule);

    // Drops merged ranges of one cell and ones overlapping an earlier range.
    static QVector<SheetLayout::Range> sound_merges(const QVector<SheetLayout::Range> &merges);

private:
    static QString _value(const Attributes &attributes, const char *name);
    bool _inside(const char *name) const;

    SheetLayout *_layout;
    QStringList _open;
    QString _text;
    QString _sqref;
    QStringList _link_ids;
    QVector<int> _rule_styles;
    // Inside a cfRule that was kept, whose colour scale, data bar or icon set is read.
    bool _in_rule = false;
};
