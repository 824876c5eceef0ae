#pragma once

#include "cells/cellstyles.h"
#include "files/numberformats.h"

#include <QRgb>
#include <QString>
#include <QVector>

#include <functional>

class QXmlStreamReader;

// The cell formats of a workbook file as the editor shows them: for each format (a cell's s
// attribute) whether it shows dates or times, and the bold, italic, text colour, background
// colour (resolved through the theme and the colour palette) and number format it gives.
class XlsxStyleSheet
{
public:
    // Walks a part's tokens; false at its end. The reader's own, which refuses what no part may
    // hold.
    using Next = std::function<bool(QXmlStreamReader &)>;

    XlsxStyleSheet();

    // The theme part: the colours that theme="N" names. Read before the styles part.
    void read_theme(QXmlStreamReader &xml, const Next &next);
    void read_styles(QXmlStreamReader &xml, const Next &next);

    // By cell format (a cell's s attribute): whether it shows dates or times.
    const QVector<NumberFormats::DateKind> &date_kinds() const { return _date_kinds; }
    // By cell format: the index of its styles in styles(), or -1 when the cell shows plain.
    const QVector<int> &style_indexes() const { return _style_indexes; }
    // Every distinct style that a format gives, as the style commands would set it on a cell.
    const QVector<CellStyles> &styles() const { return _styles; }

    // The colour of a colour element's attributes (rgb, indexed, theme, tint, auto); false for an
    // automatic colour or one that names nothing.
    struct ColorRef
    {
        enum Kind : char { none, automatic, rgb, indexed, theme } kind = none;
        quint32 value = 0;
        double tint = 0;
    };
    bool resolve(const ColorRef &ref, QRgb *color) const;

    // The workbook's default font (the first font, which the Normal style uses): cells show it
    // where their styles name no font, and columns are measured in it.
    const QString &default_font_name() const { return _default_font_name; }
    double default_font_size() const { return _default_font_size; }

private:
    QVector<QRgb> _theme;
    QVector<QRgb> _indexed;
    QVector<NumberFormats::DateKind> _date_kinds;
    QVector<int> _style_indexes;
    QVector<CellStyles> _styles;
    QString _default_font_name = QStringLiteral("Calibri");
    double _default_font_size = 11;
};
