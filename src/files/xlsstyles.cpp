/*
 * Collects a legacy workbook's fonts, number-format codes, XF formats and palette changes as their
 * records arrive. finish() then turns them into tables by XF index: a date kind, and an index into
 * a shared list of cell styles, or -1 for a plain format. The read methods only add, so finish()
 * must follow the last record; it rebuilds its tables from scratch each time it runs.
 */
#include "files/xlsstyles.h"

#include "cells/legacypalette.h"
#include "files/biffcursor.h"

#include <QColor>
#include <QPair>

namespace {
// A workbook has at most one font and one format per XF index it can name.
constexpr int max_entries = 65536;
} // namespace

XlsStyles::XlsStyles()
    : _palette(LegacyPalette::colors())
{}

// Any index outside the palette gives false and leaves *rgb unchanged.
bool XlsStyles::color(int index, QRgb *rgb) const
{
    if (index < 0 || index >= _palette.size())
        return false;
    *rgb = _palette.at(index);
    return true;
}

// Only the flags, colour and weight are read, not the name; a record cut short or a full table
// drops the font.
void XlsStyles::read_font(BiffCursor &data, int, const QTextCodec *)
{
    Font font;
    data.u16();
    const int flags = data.u16();
    font.color = data.u16();
    const int weight = data.u16();
    if (!data.ok() || _fonts.size() >= max_entries)
        return;
    // A weight of 600 or more is bold: 700 is, 400 is not.
    font.italic = flags & 0x02;
    font.bold = weight >= 600;
    _fonts.append(font);
    // The fourth font is never named: XF records count the fonts after it from 5.
    if (_fonts.size() == 4)
        _fonts.append(Font());
}

// A later record with the same id replaces the earlier code.
void XlsStyles::read_format(BiffCursor &data, int version, const QTextCodec *codec)
{
    const int id = data.u16();
    const QString code = version >= 8 ? data.unicode_string(2) : data.byte_string(1, codec);
    if (data.ok() && _codes.size() < max_entries)
        _codes.insert(id, code);
}

// Where the fill lies differs between version 8 and older records; the masks keep the colour index
// within 0-127 and the pattern within 0-63.
void XlsStyles::read_xf(BiffCursor &data, int version)
{
    Format format;
    format.font = data.u16();
    format.number_format = data.u16();
    if (version >= 8) {
        data.skip(2 + 4 + 4);
        const std::uint32_t borders = data.u32();
        const int colors = data.u16();
        format.fill_pattern = int(borders >> 26) & 0x3F;
        format.fill_color = colors & 0x7F;
    } else {
        data.skip(2 + 2);
        const std::uint32_t fill = data.u32();
        format.fill_color = int(fill & 0x7F);
        format.fill_pattern = int(fill >> 16) & 0x3F;
    }
    if (data.ok() && _formats.size() < max_entries)
        _formats.append(format);
}

// Entries replace colours from first_replaceable on until the count, the data or the palette runs
// out; the low byte is red, then green, then blue, and the alpha qRgb adds is masked off.
void XlsStyles::read_palette(BiffCursor &data)
{
    const int count = data.u16();
    for (int i = 0;
         i < count && data.ok() && LegacyPalette::first_replaceable + i < _palette.size(); ++i) {
        const std::uint32_t value = data.u32();
        if (data.ok())
            _palette[LegacyPalette::first_replaceable + i]
                = qRgb(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF))
                  & 0xFFFFFF;
    }
}

void XlsStyles::finish()
{
    // Formats that differ only in what the editor does not show share one entry of styles.
    QHash<QPair<quint64, QString>, int> known;
    _date_kinds.clear();
    _style_indexes.clear();
    _styles.clear();
    _date_kinds.reserve(_formats.size());
    _style_indexes.reserve(_formats.size());
    for (const Format &format : qAsConst(_formats)) {
        const auto code = _codes.constFind(format.number_format);
        _date_kinds.append(code != _codes.constEnd()
                               ? NumberFormats::code_kind(*code)
                               : NumberFormats::builtin_kind(format.number_format));
        QString number_format
            = code != _codes.constEnd() ? *code : NumberFormats::builtin_code(format.number_format);
        if (number_format.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
            number_format.clear();
        // Only an id with no FORMAT record falls back to a locale-id code, a built-in General
        // included; a FORMAT record with an empty code stays empty.
        if (code == _codes.constEnd() && number_format.isEmpty())
            number_format = NumberFormats::locale_id_code(format.number_format);
        bool bold = false;
        bool italic = false;
        QRgb text_color = 0;
        QRgb bg_color = 0;
        bool has_text_color = false;
        bool has_bg_color = false;
        if (format.font >= 0 && format.font < _fonts.size()) {
            const Font &font = _fonts.at(format.font);
            bold = font.bold;
            italic = font.italic;
            // Black text is what a cell without a colour shows.
            has_text_color = color(font.color, &text_color) && text_color != 0;
        }
        // Only a solid fill has one colour the editor can show.
        if (format.fill_pattern == 1)
            has_bg_color = color(format.fill_color, &bg_color);
        // Nothing the editor shows: -1, and no entry in the styles list.
        if (!bold && !italic && !has_text_color && !has_bg_color && number_format.isEmpty()) {
            _style_indexes.append(-1);
            continue;
        }
        // Bold is bit 0 and italic bit 1; each colour present is or-ed with a flag at bit 24 and
        // shifted up by 2 for text or 27 for background, so a black background still differs from
        // none.
        const quint64 bits = quint64(bold) | (quint64(italic) << 1)
                             | (quint64(has_text_color ? (1u << 24) | text_color : 0) << 2)
                             | (quint64(has_bg_color ? (1u << 24) | bg_color : 0) << 27);
        const QPair<quint64, QString> key(bits, number_format);
        auto found = known.constFind(key);
        if (found == known.constEnd()) {
            CellStyles styles = CellStyles::defaults();
            if (bold)
                styles.set(CellStyles::bold_key, true);
            if (italic)
                styles.set(CellStyles::italic_key, true);
            if (has_text_color)
                styles.set(CellStyles::text_color_key, QColor(text_color).name());
            if (has_bg_color)
                styles.set(CellStyles::bg_color_key, QColor(bg_color).name());
            if (!number_format.isEmpty())
                styles.set(CellStyles::number_format_key, number_format);
            // Entries are numbered from 0 in the order first seen.
            found = known.insert(key, _styles.size());
            _styles.append(styles);
        }
        _style_indexes.append(*found);
    }
}
