#pragma once

#include "cells/cellstyles.h"

#include <QHash>
#include <QPair>
#include <QString>
#include <QVector>

struct lxw_format;
struct lxw_workbook;

// The formats a written workbook gives its cells: one per distinct combination of styles and
// number format, made the first time a cell needs it, so that a million styled cells share a
// handful.
class XlsxCellFormats
{
public:
    explicit XlsxCellFormats(lxw_workbook *workbook);

    // The format for a cell's styles, its number format included; null for a plain cell.
    // `text_format`, when given, tells whether the number format is the text format (@).
    lxw_format *format(const CellStyles &styles, bool *text_format = nullptr);

    // The library keeps no more than 127 bytes of a code: a longer one is given to it as a short
    // stand-in, and the styles part is put right once the file is closed.
    static constexpr int max_library_code_bytes = 127;
    // The stand-in for a long code, by the code's place in long_codes().
    static QByteArray stand_in(int index);
    const QVector<QByteArray> &long_codes() const { return _long_codes; }

    // The workbook's default font, given before the first cell: formats name it where the cell's
    // styles name no font, so that a bold cell of an Arial workbook stays in Arial.
    void set_default_font(const QString &name, double size);
    const QString &default_font_name() const { return _default_font_name; }
    double default_font_size() const { return _default_font_size; }
    // Whether the default font is the library's own, which needs no change of the styles part.
    bool library_default_font() const;

private:
    lxw_format *make_format(const CellStyles &styles);
    // Font beyond bold and italic, alignment and borders.
    void set_layout(lxw_format *format, const CellStyles &styles);
    // 0xRRGGBB, or -1 for no colour (an empty or unreadable name).
    qint64 color_of(const QString &name);

    lxw_workbook *_workbook;
    // Held once, so that most cells cost one comparison of storage and no copy.
    const CellStyles _defaults = CellStyles::defaults();
    QHash<QPair<quint64, QString>, lxw_format *> _formats;
    QString _default_font_name = QStringLiteral("Calibri");
    double _default_font_size = 11;
    QHash<QString, qint64> _colors;
    QVector<QByteArray> _long_codes;
    // Cells of one look mostly share one block of styles: its format is found again by the
    // block's address without reading a style. The copy kept holds the block alive and unchanged,
    // so that no other styles can come to stand at that address while it is known.
    struct Known
    {
        CellStyles styles;
        lxw_format *format;
        bool text_format;
    };
    static constexpr int max_known_blocks = 1024;
    QHash<const void *, Known> _known_blocks;
};
