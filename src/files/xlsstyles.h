#pragma once

#include "cells/cellstyles.h"
#include "files/numberformats.h"

#include <QHash>
#include <QRgb>
#include <QString>
#include <QVector>

class BiffCursor;
class QTextCodec;

// The cell formats of a legacy .xls workbook (its FONT, FORMAT, XF and PALETTE records) as the
// editor shows them, in the form the .xlsx reader gives them: by XF index, whether it shows
// dates or times and the index of its styles (bold, italic, text colour, solid background,
// number format).
class XlsStyles
{
public:
    XlsStyles();

    // Each takes one record's data; `version` is 5 or 8.
    void read_font(BiffCursor &data, int version, const QTextCodec *codec);
    void read_format(BiffCursor &data, int version, const QTextCodec *codec);
    void read_xf(BiffCursor &data, int version);
    void read_palette(BiffCursor &data);

    // Makes the tables once every record is read.
    void finish();

    const QVector<NumberFormats::DateKind> &date_kinds() const { return _date_kinds; }
    const QVector<int> &style_indexes() const { return _style_indexes; }
    const QVector<CellStyles> &styles() const { return _styles; }

    // The colour of a palette index; false for the automatic colours.
    bool color(int index, QRgb *rgb) const;

private:
    struct Font
    {
        bool bold = false;
        bool italic = false;
        int color = 0x7FFF;
    };
    struct Format
    {
        int font = 0;
        int number_format = 0;
        int fill_pattern = 0;
        int fill_color = 0;
    };

    QVector<QRgb> _palette;
    QVector<Font> _fonts;
    QHash<int, QString> _codes;
    QVector<Format> _formats;
    QVector<NumberFormats::DateKind> _date_kinds;
    QVector<int> _style_indexes;
    QVector<CellStyles> _styles;
};
