#pragma once

#include "cells/sheetlayout.h"

#include <QByteArray>

struct lxw_workbook;
struct lxw_worksheet;

// Hands a sheet's layout to the writing library: row heights, merged ranges, frozen panes, the
// tab's colour and visibility, notes, links, conditional formats and the autofilter. The library
// rounds column widths to whole pixels and rewrites data validations its own way, so the
// columns, the default sizes and the validations are written as the sheet part's own elements
// instead, which keeps what nobody changed exactly as it was read.
class XlsxLayoutWriter
{
public:
    // Before the sheet's cells: the library writes blank cells into merged ranges, which the
    // cells written later then replace.
    // The conditional rules the library took are appended to `written_rules`, in the order it
    // numbers them.
    static void write(lxw_workbook *workbook,
                      lxw_worksheet *sheet,
                      const SheetLayout &layout,
                      QVector<SheetLayout::ConditionalRule> *written_rules = nullptr);

    // The sheet part's <cols> element, or nothing when no column has a width or is hidden.
    static QByteArray cols_element(const SheetLayout &layout);
    // The sheet part's <sheetFormatPr> element for the layout's defaults, or nothing when the
    // library's own one serves.
    static QByteArray format_element(const SheetLayout &layout);
    // The sheet part's <dataValidations> element, or nothing.
    static QByteArray validations_element(const SheetLayout &layout);
    // The sheet part with these elements in place.
    static QByteArray with_elements(const QByteArray &xml, const SheetLayout &layout);

    // The sheet's conditional rules by priority, first the one applied first.
    static QVector<SheetLayout::ConditionalRule> rules_in_order(const SheetLayout &layout);
    // A cfRule element as the rule was read. The library speaks of no data bar lengths, no
    // thresholds of icons, no priorities of its own choosing and no rule kinds beyond its own,
    // so each rule it wrote is written again this way, keeping the differential style it made
    // (`dxf`), its formulas where the rule has none and its extension.
    static QByteArray rule_element(const SheetLayout::ConditionalRule &rule,
                                   const QByteArray &dxf,
                                   const QByteArray &library_formulas,
                                   const QByteArray &library_extension);
    // The sheet part with each of the library's cfRule elements written from `rules`, the rules
    // it took in the order it took them.
    static QByteArray with_rules(const QByteArray &xml,
                                 const QVector<SheetLayout::ConditionalRule> &rules);

    // A number as few digits as read it back exactly.
    static QByteArray number_text(double value);
};
