#include "files/xlsxcellformats.h"

#include "files/numberformats.h"

#include <QColor>

#include <xlsxwriter.h>

#include <new>

namespace {
// A colour in 25 bits: the flag bit says a colour is set at all.
quint64 color_bits(qint64 color)
{
    // The flag at bit 24 sets black apart from no colour: 0 gives 0x1000000, -1 gives 0.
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

void XlsxCellFormats::set_default_font(const QString &name, double size)
{
    if (!name.isEmpty())
        _default_font_name = name;
    if (size > 0)
        _default_font_size = size;
}

bool XlsxCellFormats::library_default_font() const
{
    return _default_font_name == QLatin1String("Calibri") && _default_font_size == 11;
}

namespace {
// Names match exactly; any other, empty included, gives LXW_BORDER_NONE.
lxw_format_borders library_border(const QString &style)
{
    static const QHash<QString, lxw_format_borders> styles
        = {{QStringLiteral("thin"), LXW_BORDER_THIN},
           {QStringLiteral("medium"), LXW_BORDER_MEDIUM},
           {QStringLiteral("thick"), LXW_BORDER_THICK},
           {QStringLiteral("dashed"), LXW_BORDER_DASHED},
           {QStringLiteral("dotted"), LXW_BORDER_DOTTED},
           {QStringLiteral("double"), LXW_BORDER_DOUBLE},
           {QStringLiteral("hair"), LXW_BORDER_HAIR},
           {QStringLiteral("mediumDashed"), LXW_BORDER_MEDIUM_DASHED},
           {QStringLiteral("dashDot"), LXW_BORDER_DASH_DOT},
           {QStringLiteral("mediumDashDot"), LXW_BORDER_MEDIUM_DASH_DOT},
           {QStringLiteral("dashDotDot"), LXW_BORDER_DASH_DOT_DOT},
           {QStringLiteral("mediumDashDotDot"), LXW_BORDER_MEDIUM_DASH_DOT_DOT},
           {QStringLiteral("slantDashDot"), LXW_BORDER_SLANT_DASH_DOT}};
    return styles.value(style, LXW_BORDER_NONE);
}

// Any other name gives LXW_ALIGN_NONE, which is zero, so the test in set_layout sets no alignment.
uint8_t library_horizontal(const QString &name)
{
    if (name == QLatin1String("left"))
        return LXW_ALIGN_LEFT;
    if (name == QLatin1String("center"))
        return LXW_ALIGN_CENTER;
    if (name == QLatin1String("right"))
        return LXW_ALIGN_RIGHT;
    if (name == QLatin1String("fill"))
        return LXW_ALIGN_FILL;
    if (name == QLatin1String("justify"))
        return LXW_ALIGN_JUSTIFY;
    if (name == QLatin1String("center_across"))
        return LXW_ALIGN_CENTER_ACROSS;
    return LXW_ALIGN_NONE;
}

// Only top and center map; bottom and anything else set no vertical alignment.
uint8_t library_vertical(const QString &name)
{
    if (name == QLatin1String("top"))
        return LXW_ALIGN_VERTICAL_TOP;
    if (name == QLatin1String("center"))
        return LXW_ALIGN_VERTICAL_CENTER;
    return LXW_ALIGN_NONE;
}

// The keys a format takes beyond bold, italic and colours, as one text: equal texts, one format.
QString layout_signature(const CellStyles &styles)
{
    // The skipped keys are those make_format keeps in its bit key or number-format part. The 0x1F
    // and 0x1E marks keep each key apart from its value and each pair apart from the next.
    QString signature;
    for (const CellStyleEntry &entry : styles.entries()) {
        if (entry.value.isNull() || entry.key == CellStyles::bold_key
            || entry.key == CellStyles::italic_key || entry.key == CellStyles::text_color_key
            || entry.key == CellStyles::bg_color_key || entry.key == CellStyles::number_format_key)
            continue;
        signature += entry.key + QLatin1Char('\x1f') + entry.value.toString() + QLatin1Char('\x1e');
    }
    return signature;
}
} // namespace

// For example, the long code at index 2 is written as [long code 2].
QByteArray XlsxCellFormats::stand_in(int index)
{
    // Unreadable as a code, so that no code of a cell is ever the same.
    return "[long code " + QByteArray::number(index) + ']';
}

// Each name goes through QColor once, and an unreadable one is cached as -1; the alpha is masked
// off, so #ff0000 gives 0xFF0000.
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

// The address lookup relies on copies of the same styles sharing one block; the copy in Known
// keeps that block alive. When the table is full it is emptied whole, and later blocks go back
// through make_format, which still finds the formats already made in _formats.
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
        // Bits 0 and 1 stay clear; bold is bit 2, italic bit 3, the text colour's bits start at 4
        // and the background's at 29. A bold cell with no colours gets key 4.
        key |= (quint64(styles.bold()) << 2) | (quint64(styles.italic()) << 3)
               | (color_bits(text_color) << 4) | (color_bits(bg_color) << 29);
        number_format = styles.number_format();
    }
    const QString layout = styles.has_layout() ? layout_signature(styles) : QString();
    // Nothing to set: the cell stays plain, as for the defaults in format().
    if (key == 0 && number_format.isEmpty() && layout.isEmpty())
        return nullptr;
    // The 0x1D mark keeps the number format and the layout signature apart within one text.
    const QPair<quint64, QString> full_key(key, number_format + QLatin1Char('\x1d') + layout);
    auto found = _formats.constFind(full_key);
    if (found != _formats.constEnd())
        return *found;
    lxw_format *format = workbook_add_format(_workbook);
    // A failed add is thrown as bad_alloc, since a null format would read as a plain cell.
    if (!format)
        throw std::bad_alloc();
    // Key bits and colours are only set for styles other than the defaults; those get a format for
    // their layout alone.
    if (key & (quint64(1) << 2))
        format_set_bold(format);
    if (key & (quint64(1) << 3))
        format_set_italic(format);
    if (text_color >= 0)
        format_set_font_color(format, library_color(text_color));
    // A background colour is written as a solid fill.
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
    set_layout(format, styles);
    _formats.insert(full_key, format);
    return format;
}

// A font name or size is written when the cell names one or the workbook default is not Calibri
// 11; otherwise the library's own default stands.
void XlsxCellFormats::set_layout(lxw_format *format, const CellStyles &styles)
{
    const QString font_name = styles.text_value(CellStyles::font_name_key);
    const double font_size = styles.font_size();
    if (!font_name.isEmpty() || _default_font_name != QLatin1String("Calibri"))
        format_set_font_name(
            format, (font_name.isEmpty() ? _default_font_name : font_name).toUtf8().constData());
    if (font_size > 0 || _default_font_size != 11)
        format_set_font_size(format, font_size > 0 ? font_size : _default_font_size);
    if (styles.flag(CellStyles::underline_key))
        format_set_underline(format, LXW_UNDERLINE_SINGLE);
    if (styles.flag(CellStyles::strike_key))
        format_set_font_strikeout(format);
    if (const uint8_t h = library_horizontal(styles.text_value(CellStyles::h_align_key)))
        format_set_align(format, h);
    if (const uint8_t v = library_vertical(styles.text_value(CellStyles::v_align_key)))
        format_set_align(format, v);
    if (styles.flag(CellStyles::wrap_key))
        format_set_text_wrap(format);
    // Indents are capped at 250 to fit the library's byte; zero or less sets none.
    if (const int indent = styles.int_value(CellStyles::indent_key); indent > 0)
        format_set_indent(format, uint8_t(std::min(indent, 250)));
    // Only rotations from -90 to 90 other than 0 are written; 120, for example, is dropped.
    if (const int rotation = styles.int_value(CellStyles::rotation_key);
        rotation != 0 && rotation >= -90 && rotation <= 90)
        format_set_rotation(format, int16_t(rotation));
    using Setter = void (*)(lxw_format *, uint8_t);
    using ColorSetter = void (*)(lxw_format *, lxw_color_t);
    // Both arrays run left, right, top, bottom, diagonal, and index i pairs them with
    // CellStyles::border_keys() in that order.
    static const Setter setters[] = {format_set_left, format_set_right, format_set_top,
                                     format_set_bottom, format_set_diag_border};
    static const ColorSetter color_setters[]
        = {format_set_left_color, format_set_right_color, format_set_top_color,
           format_set_bottom_color, format_set_diag_color};
    for (int i = 0; i < 5; ++i) {
        QString style;
        QString color;
        // A value split_border can't take apart sets nothing for that side.
        if (!CellStyles::split_border(styles.text_value(CellStyles::border_keys().at(i)), &style,
                                      &color))
            continue;
        setters[i](format, library_border(style));
        if (const qint64 rgb = color_of(color); rgb >= 0)
            color_setters[i](format, library_color(rgb));
        // The diagonal alone has a direction: up, both, or down for any other text, empty
        // included.
        if (i == 4) {
            const QString way = styles.text_value(CellStyles::diagonal_key);
            format_set_diag_type(format, way == QLatin1String("up") ? LXW_DIAGONAL_BORDER_UP
                                         : way == QLatin1String("both")
                                             ? LXW_DIAGONAL_BORDER_UP_DOWN
                                             : LXW_DIAGONAL_BORDER_DOWN);
        }
    }
}
