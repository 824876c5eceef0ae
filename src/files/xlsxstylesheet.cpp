#include "files/xlsxstylesheet.h"

#include <QColor>
#include <QHash>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>

namespace {
// The legacy palette that indexed="N" names when a file brings none of its own.
const QRgb default_palette[64] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
};

// The colour scheme's entries in the order theme="N" counts them: light 1 before dark 1 and
// light 2 before dark 2, although the theme part lists the dark ones first.
const char *const theme_slots[]
    = {"lt1",     "dk1",     "lt2",     "dk2",     "accent1", "accent2",
       "accent3", "accent4", "accent5", "accent6", "hlink",   "folHlink"};
constexpr int theme_slot_count = int(sizeof(theme_slots) / sizeof(theme_slots[0]));

// The colours of the standard office theme, for files that name theme colours but hold no theme.
const QRgb default_theme[theme_slot_count]
    = {0xFFFFFF, 0x000000, 0xEEECE1, 0x1F497D, 0x4F81BD, 0xC0504D,
       0x9BBB59, 0x8064A2, 0x4BACC6, 0xF79646, 0x0000FF, 0x800080};

bool parse_hex(const QStringRef &text, quint32 *value)
{
    bool ok = false;
    const uint parsed = text.toUInt(&ok, 16);
    if (!ok || (text.size() != 6 && text.size() != 8))
        return false;
    // The alpha byte of ARGB is left out: writers disagree on it, and every reader shows the
    // colour opaque.
    *value = parsed & 0xFFFFFF;
    return true;
}

XlsxStyleSheet::ColorRef color_ref(const QXmlStreamReader &xml)
{
    XlsxStyleSheet::ColorRef ref;
    const QXmlStreamAttributes attributes = xml.attributes();
    bool ok = false;
    for (const QXmlStreamAttribute &a : attributes) {
        const QStringRef name = a.name();
        if (name == QLatin1String("auto")) {
            if (a.value() == QLatin1String("1") || a.value() == QLatin1String("true"))
                ref.kind = XlsxStyleSheet::ColorRef::automatic;
        } else if (name == QLatin1String("tint")) {
            const double tint = a.value().toDouble(&ok);
            ref.tint = ok && std::isfinite(tint) ? std::clamp(tint, -1.0, 1.0) : 0.0;
        } else if (ref.kind == XlsxStyleSheet::ColorRef::automatic) {
            continue;
        } else if (name == QLatin1String("rgb")) {
            if (parse_hex(a.value(), &ref.value))
                ref.kind = XlsxStyleSheet::ColorRef::rgb;
        } else if (name == QLatin1String("indexed") || name == QLatin1String("theme")) {
            ref.value = a.value().toUInt(&ok);
            if (ok)
                ref.kind = name == QLatin1String("theme") ? XlsxStyleSheet::ColorRef::theme
                                                          : XlsxStyleSheet::ColorRef::indexed;
        }
    }
    return ref;
}

// Lightens (tint > 0) or darkens (tint < 0) a colour in HLS space, as the format defines tints.
QRgb tinted(QRgb color, double tint)
{
    if (tint == 0)
        return color;
    const double r = qRed(color) / 255.0;
    const double g = qGreen(color) / 255.0;
    const double b = qBlue(color) / 255.0;
    const double high = std::max({r, g, b});
    const double low = std::min({r, g, b});
    double lightness = (high + low) / 2;
    double hue = 0;
    double saturation = 0;
    if (high != low) {
        const double range = high - low;
        saturation = lightness <= 0.5 ? range / (high + low) : range / (2 - high - low);
        if (high == r)
            hue = (g - b) / range;
        else if (high == g)
            hue = 2 + (b - r) / range;
        else
            hue = 4 + (r - g) / range;
        hue = std::fmod(hue / 6 + 1, 1.0);
    }
    lightness = tint < 0 ? lightness * (1 + tint) : lightness * (1 - tint) + tint;
    const auto channel = [](double m1, double m2, double h) {
        h = std::fmod(h + 1, 1.0);
        if (h < 1.0 / 6)
            return m1 + (m2 - m1) * h * 6;
        if (h < 0.5)
            return m2;
        if (h < 2.0 / 3)
            return m1 + (m2 - m1) * (2.0 / 3 - h) * 6;
        return m1;
    };
    double nr = lightness;
    double ng = lightness;
    double nb = lightness;
    if (saturation != 0) {
        const double m2 = lightness <= 0.5 ? lightness * (1 + saturation)
                                           : lightness + saturation - lightness * saturation;
        const double m1 = 2 * lightness - m2;
        nr = channel(m1, m2, hue + 1.0 / 3);
        ng = channel(m1, m2, hue);
        nb = channel(m1, m2, hue - 1.0 / 3);
    }
    const auto byte = [](double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return qRgb(byte(nr), byte(ng), byte(nb));
}

bool bool_value(const QXmlStreamReader &xml)
{
    const QStringRef value = xml.attributes().value(QLatin1String("val"));
    return value.isNull()
           || !(value == QLatin1String("0") || value == QLatin1String("false")
                || value == QLatin1String("off"));
}

bool named(const QXmlStreamReader &xml, const char *name)
{
    return xml.name() == QLatin1String(name);
}

int index_attribute(const QXmlStreamReader &xml, const char *name)
{
    bool ok = false;
    const int value = xml.attributes().value(QLatin1String(name)).toInt(&ok);
    return ok && value >= 0 ? value : -1;
}

struct Font
{
    bool bold = false;
    bool italic = false;
    XlsxStyleSheet::ColorRef color;
};

struct Format
{
    int number_format = 0;
    int font = -1;
    int fill = -1;
};

// Passes over the element the parser stands on through the reader's own walk, so that what
// bounds each token also sees the tokens of what is skipped.
void skip(QXmlStreamReader &xml, const XlsxStyleSheet::Next &next)
{
    int depth = 1;
    while (depth > 0 && next(xml)) {
        if (xml.isStartElement())
            ++depth;
        else if (xml.isEndElement())
            --depth;
    }
}
} // namespace

XlsxStyleSheet::XlsxStyleSheet()
    : _theme(default_theme, default_theme + theme_slot_count)
    , _indexed(default_palette, default_palette + 64)
{}

bool XlsxStyleSheet::resolve(const ColorRef &ref, QRgb *color) const
{
    QRgb base = 0;
    switch (ref.kind) {
    case ColorRef::rgb:
        base = ref.value;
        break;
    case ColorRef::indexed:
        // 64 and 65 are the system's text and window colours: automatic ones.
        if (ref.value >= quint32(_indexed.size()))
            return false;
        base = _indexed.at(int(ref.value));
        break;
    case ColorRef::theme:
        if (ref.value >= quint32(_theme.size()))
            return false;
        base = _theme.at(int(ref.value));
        break;
    case ColorRef::none:
    case ColorRef::automatic:
        return false;
    }
    *color = tinted(base & 0xFFFFFF, ref.tint) & 0xFFFFFF;
    return true;
}

void XlsxStyleSheet::read_theme(QXmlStreamReader &xml, const Next &next)
{
    QVector<QRgb> theme = _theme;
    int slot = -1;
    bool in_scheme = false;
    while (next(xml)) {
        if (xml.isEndElement() && named(xml, "clrScheme"))
            break;
        if (!xml.isStartElement())
            continue;
        if (named(xml, "clrScheme")) {
            in_scheme = true;
            continue;
        }
        if (!in_scheme)
            continue;
        if (named(xml, "srgbClr") || named(xml, "sysClr")) {
            quint32 value = 0;
            const QStringRef text
                = xml.attributes().value(QLatin1String(named(xml, "srgbClr") ? "val" : "lastClr"));
            if (slot >= 0 && parse_hex(text, &value))
                theme[slot] = value;
            slot = -1;
            continue;
        }
        slot = -1;
        for (int i = 0; i < theme_slot_count; ++i)
            if (xml.name() == QLatin1String(theme_slots[i]))
                slot = i;
    }
    _theme = theme;
}

void XlsxStyleSheet::read_styles(QXmlStreamReader &xml, const Next &next)
{
    QHash<int, QString> codes;
    QVector<Font> fonts;
    QVector<ColorRef> fills;
    QVector<Format> formats;
    QVector<QRgb> palette;
    // The element whose children are being read; fonts and fills also appear inside
    // differential formats, which cells do not name.
    QString section;
    while (next(xml)) {
        if (xml.isEndElement()) {
            if (xml.name() == section)
                section.clear();
            continue;
        }
        if (!xml.isStartElement())
            continue;
        if (section.isEmpty()) {
            if (named(xml, "numFmts") || named(xml, "fonts") || named(xml, "fills")
                || named(xml, "cellXfs") || named(xml, "indexedColors"))
                section = xml.name().toString();
            else if (named(xml, "dxfs") || named(xml, "cellStyleXfs") || named(xml, "extLst"))
                skip(xml, next);
            continue;
        }
        if (section == QLatin1String("numFmts") && named(xml, "numFmt")) {
            codes.insert(index_attribute(xml, "numFmtId"),
                         xml.attributes().value(QLatin1String("formatCode")).toString());
            skip(xml, next);
        } else if (section == QLatin1String("indexedColors") && named(xml, "rgbColor")) {
            quint32 value = 0;
            palette.append(parse_hex(xml.attributes().value(QLatin1String("rgb")), &value) ? value
                                                                                           : 0);
            skip(xml, next);
        } else if (section == QLatin1String("cellXfs") && named(xml, "xf")) {
            Format format;
            format.number_format = std::max(index_attribute(xml, "numFmtId"), 0);
            format.font = index_attribute(xml, "fontId");
            format.fill = index_attribute(xml, "fillId");
            formats.append(format);
            skip(xml, next);
        } else if (section == QLatin1String("fonts") && named(xml, "font")) {
            Font font;
            while (next(xml) && !(xml.isEndElement() && named(xml, "font"))) {
                if (!xml.isStartElement())
                    continue;
                if (named(xml, "b"))
                    font.bold = bool_value(xml);
                else if (named(xml, "i"))
                    font.italic = bool_value(xml);
                else if (named(xml, "color"))
                    font.color = color_ref(xml);
                skip(xml, next);
            }
            fonts.append(font);
        } else if (section == QLatin1String("fills") && named(xml, "fill")) {
            ColorRef fill;
            bool solid = false;
            while (next(xml) && !(xml.isEndElement() && named(xml, "fill"))) {
                if (!xml.isStartElement())
                    continue;
                if (named(xml, "patternFill")) {
                    // Only a solid fill has one colour the editor can show.
                    solid = xml.attributes().value(QLatin1String("patternType"))
                            == QLatin1String("solid");
                } else {
                    if (named(xml, "fgColor"))
                        fill = color_ref(xml);
                    skip(xml, next);
                }
            }
            fills.append(solid ? fill : ColorRef());
        } else {
            skip(xml, next);
        }
    }
    if (xml.hasError())
        return;

    if (!palette.isEmpty())
        for (int i = 0; i < std::min(palette.size(), _indexed.size()); ++i)
            _indexed[i] = palette.at(i);

    // Formats that differ only in what the editor does not show share one entry of styles.
    QHash<QPair<quint64, QString>, int> known;
    _date_kinds.reserve(formats.size());
    _style_indexes.reserve(formats.size());
    for (const Format &format : formats) {
        const auto code = codes.constFind(format.number_format);
        _date_kinds.append(code != codes.constEnd()
                               ? NumberFormats::code_kind(*code)
                               : NumberFormats::builtin_kind(format.number_format));
        QString number_format
            = code != codes.constEnd() ? *code : NumberFormats::builtin_code(format.number_format);
        if (number_format.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
            number_format.clear();
        // Kept, so that the save writes the same id back.
        if (code == codes.constEnd() && number_format.isEmpty())
            number_format = NumberFormats::locale_id_code(format.number_format);
        bool bold = false;
        bool italic = false;
        QRgb text_color = 0;
        QRgb bg_color = 0;
        bool has_text_color = false;
        bool has_bg_color = false;
        if (format.font >= 0 && format.font < fonts.size()) {
            const Font &font = fonts.at(format.font);
            bold = font.bold;
            italic = font.italic;
            // Black text is what a cell without a colour shows; the default font of most files
            // names it explicitly.
            has_text_color = resolve(font.color, &text_color) && text_color != 0;
        }
        if (format.fill >= 0 && format.fill < fills.size())
            has_bg_color = resolve(fills.at(format.fill), &bg_color);
        if (!bold && !italic && !has_text_color && !has_bg_color && number_format.isEmpty()) {
            _style_indexes.append(-1);
            continue;
        }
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
            found = known.insert(key, _styles.size());
            _styles.append(styles);
        }
        _style_indexes.append(*found);
    }
}
