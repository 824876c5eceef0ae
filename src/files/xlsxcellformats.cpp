#include "files/xlsxcellformats.h"

#include "files/numberformats.h"

#include <QColor>

#include <xlsxwriter.h>

#include <new>

namespace {
// A colour in 25 bits: the flag bit says a colour is set at all.
quint64 color_bits(qint64 color)
{
    return color < 0 ? 0 : (quint64(1) << 24) | quint64(color);
}

// The library reads 0x000000 as "no colour"; black has its own value.
lxw_color_t library_color(qint64 color)
{
    return color == 0 ? lxw_color_t(LXW_COLOR_BLACK) : lxw_color_t(color);
}
} // namespace

XlsxCellFormats::XlsxCellFormats(lxw_workbook *workbook)
    : _workbook(workbook)
{}

QByteArray XlsxCellFormats::stand_in(int index)
{
    // Unreadable as a code, so that no code of a cell is ever the same.
    return "[long code " + QByteArray::number(index) + ']';
}

qint64 XlsxCellFormats::color_of(const QString &name)
{
    if (name.isEmpty())
        return -1;
    auto found = _colors.constFind(name);
    if (found == _colors.constEnd()) {
        const QColor color(name);
        found = _colors.insert(name, color.isValid() ? qint64(color.rgb() & 0xFFFFFF) : -1);
    }
    return *found;
}

lxw_format *XlsxCellFormats::format(const CellStyles &styles, bool *text_format)
{
    if (text_format)
        *text_format = false;
    if (styles.isEmpty())
        return nullptr;
    const void *block = styles.entries().constData();
    // Most cells hold the shared default styles; they cost one comparison of storage.
    if (block == _defaults.entries().constData())
        return nullptr;
    auto known = _known_blocks.constFind(block);
    if (known == _known_blocks.constEnd()) {
        lxw_format *format = make_format(styles);
        if (_known_blocks.size() >= max_known_blocks)
            _known_blocks.clear();
        known = _known_blocks.insert(
            block, {styles, format, format && NumberFormats::is_text_code(styles.number_format())});
    }
    if (text_format)
        *text_format = known->text_format;
    return known->format;
}

lxw_format *XlsxCellFormats::make_format(const CellStyles &styles)
{
    quint64 key = 0;
    qint64 text_color = -1;
    qint64 bg_color = -1;
    QString number_format;
    if (styles != _defaults) {
        text_color = color_of(styles.text_color());
        bg_color = color_of(styles.bg_color());
        key |= (quint64(styles.bold()) << 2) | (quint64(styles.italic()) << 3)
               | (color_bits(text_color) << 4) | (color_bits(bg_color) << 29);
        number_format = styles.number_format();
    }
    if (key == 0 && number_format.isEmpty())
        return nullptr;
    const QPair<quint64, QString> full_key(key, number_format);
    auto found = _formats.constFind(full_key);
    if (found != _formats.constEnd())
        return *found;
    lxw_format *format = workbook_add_format(_workbook);
    if (!format)
        throw std::bad_alloc();
    if (key & (quint64(1) << 2))
        format_set_bold(format);
    if (key & (quint64(1) << 3))
        format_set_italic(format);
    if (text_color >= 0)
        format_set_font_color(format, library_color(text_color));
    if (bg_color >= 0) {
        format_set_pattern(format, LXW_PATTERN_SOLID);
        format_set_bg_color(format, library_color(bg_color));
    }
    // Written as it is, one that no program reads included: it comes back unchanged.
    if (const int id = NumberFormats::locale_id(number_format); id >= 0)
        format_set_num_format_index(format, uint8_t(id));
    else if (!number_format.isEmpty()) {
        const QByteArray code = number_format.toUtf8();
        if (code.size() > max_library_code_bytes) {
            // One stand-in for each code, as the library keeps one entry for each code.
            int index = _long_codes.indexOf(code);
            if (index < 0) {
                index = _long_codes.size();
                _long_codes.append(code);
            }
            format_set_num_format(format, stand_in(index).constData());
        } else {
            format_set_num_format(format, code.constData());
        }
    }
    _formats.insert(full_key, format);
    return format;
}
