#pragma once

#include "cells/cellstyles.h"
#include "files/numberformats.h"

#include <QHash>
#include <QString>

struct lxw_format;
struct lxw_workbook;

// The formats a written workbook gives its cells: one per distinct combination of styles and
// date form, made the first time a cell needs it, so that a million styled cells share a handful.
class XlsxCellFormats
{
public:
    explicit XlsxCellFormats(lxw_workbook *workbook);

    // The format for a cell's styles and the date form of its value; null for a plain cell.
    lxw_format *format(const CellStyles &styles, NumberFormats::DateKind date_kind);

private:
    // 0xRRGGBB, or -1 for no colour (an empty or unreadable name).
    qint64 color_of(const QString &name);

    lxw_workbook *_workbook;
    // Held once, so that most cells cost one comparison of storage and no copy.
    const CellStyles _defaults = CellStyles::defaults();
    QHash<quint64, lxw_format *> _formats;
    QHash<QString, qint64> _colors;
};
