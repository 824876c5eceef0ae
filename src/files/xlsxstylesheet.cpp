/*
 * Reads the theme's colour scheme and the styles part into what cells use: for each cell format
 * (xf) a date kind and an index into a list of distinct CellStyles, -1 for a format that shows
 * nothing of its own, plus the default font taken from the first font. The constructor seeds the
 * theme colours with a standard set and the indexed colours with the legacy palette. read_theme()
 * replaces theme slots, and read_styles() can replace indexed colours before it resolves every
 * colour reference through both tables, so read_theme() must run first for theme colours to
 * resolve to the file's own. Both walk tokens only through the Next they are handed.
 */
#include "files/xlsxstylesheet.h"

#include "cells/legacypalette.h"

#include <QColor>
#include <QHash>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>

namespace {
// The colour scheme's entries in the order theme="N" counts them: light 1 before dark 1 and
// light 2 before dark 2, although the theme part lists the dark ones first.
const char *const theme_slots[]
    = {"lt1",     "dk1",     "lt2",     "dk2",     "accent1", "accent2",
       "accent3", "accent4", "accent5", "accent6", "hlink",   "folHlink"};
// Twelve entries; default_theme and the theme table are sized by this count, and theme="N" indexes
// them directly.
constexpr int theme_slot_count = int(sizeof(theme_slots) / sizeof(theme_slots[0]));

// The colours of the standard office theme, for files that name theme colours but hold no theme.
const QRgb default_theme[theme_slot_count]
    = {0xFFFFFF, 0x000000, 0xEEECE1, 0x1F497D, 0x4F81BD, 0xC0504D,
       0x9BBB59, 0x8064A2, 0x4BACC6, 0xF79646, 0x0000FF, 0x800080};

// Takes exactly 6 (RGB) or 8 (ARGB) hex digits; any other length fails even when it parses.
// Example: FFFF0000 gives 0xFF0000 once the top byte is masked.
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

// Builds a reference from a colour element's attributes in the order they appear. auto set true
// makes the reference automatic whatever stands around it: an earlier rgb, theme or indexed kind
// is overwritten, and later ones are passed over. A tint is kept for any kind, clamped to -1..1,
// and an unreadable or infinite one is 0. An rgb, theme or indexed value that does not parse
// leaves the kind as it was.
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
    // A zero tint returns the colour unchanged without the round trip through HLS.
    if (tint == 0)
        return color;
    const double r = qRed(color) / 255.0;
    const double g = qGreen(color) / 255.0;
    const double b = qBlue(color) / 255.0;
    // RGB to HLS: lightness is the mean of the highest and lowest channel, and a grey (high equal
    // to low) keeps hue and saturation at 0.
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
        // The sector formulas give hue in -1..5 sixths of the wheel; dividing by 6, adding 1 and
        // wrapping brings it into 0..1.
        hue = std::fmod(hue / 6 + 1, 1.0);
    }
    // Example: lightness 0.5 with tint -0.25 becomes 0.375, and with tint 0.4 it becomes 0.5 × 0.6
    // + 0.4 = 0.7; tint 1 always gives white and -1 black.
    lightness = tint < 0 ? lightness * (1 + tint) : lightness * (1 - tint) + tint;
    // HLS back to one channel; h is wrapped into 0..1 first, since red and blue are asked at hue
    // plus and minus one third.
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
    // A grey stays grey: white (lightness 1) with tint -0.5 gets lightness 0.5, each channel
    // 127.5, which rounds to 128.
    if (saturation != 0) {
        const double m2 = lightness <= 0.5 ? lightness * (1 + saturation)
                                           : lightness + saturation - lightness * saturation;
        const double m1 = 2 * lightness - m2;
        nr = channel(m1, m2, hue + 1.0 / 3);
        ng = channel(m1, m2, hue);
        nb = channel(m1, m2, hue - 1.0 / 3);
    }
    // Clamped before rounding, so channels outside 0..1 become 0 or 255.
    const auto byte = [](double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return qRgb(byte(nr), byte(ng), byte(nb));
}

// A missing val counts as true, as for a bare b element; only 0, false and off turn the property
// off.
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

// -1 for a missing, non-numeric or negative attribute, which the index checks later take as no
// entry.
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
    bool underline = false;
    bool strike = false;
    QString name;
    // 0: the file names none.
    double size = 0;
    XlsxStyleSheet::ColorRef color;
};

struct BorderLine
{
    QString style;
    XlsxStyleSheet::ColorRef color;
};

// Left, right, top, bottom, diagonal: the order of CellStyles::border_keys().
struct Border
{
    // A line's style is empty where the side has none or names a style the editor does not know.
    BorderLine lines[5];
    // The diagonalUp and diagonalDown flags; the diagonal line is stored only when one of them is
    // set.
    bool up = false;
    bool down = false;
};

// One xf of cellXfs; font, fill and border are positions in the lists read from their sections, -1
// meaning none.
struct Format
{
    // 0 is the built-in General format, also taken when numFmtId is missing or negative.
    int number_format = 0;
    int font = -1;
    int fill = -1;
    int border = -1;
    QString horizontal;
    QString vertical;
    bool wrap = false;
    int indent = 0;
    // Degrees, negative for text turned downwards, as rotation_degrees() gives them.
    int rotation = 0;
};

// A font size as a cell may hold it: a file's 0 or 10,000 becomes the nearest size shown.
double clamped_font_size(double size)
{
    return std::clamp(size, CellStyles::min_font_size, CellStyles::max_font_size);
}

// The alignment names the file format uses, as the styles name them; unknown ones are dropped.
QString horizontal_name(const QStringRef &name)
{
    // general and every unknown value give an empty name, so no alignment is stored.
    if (name == QLatin1String("left") || name == QLatin1String("right")
        || name == QLatin1String("center") || name == QLatin1String("fill")
        || name == QLatin1String("justify"))
        return name.toString();
    if (name == QLatin1String("centerContinuous"))
        return QStringLiteral("center_across");
    // Spread evenly over the width: the nearest of what the editor draws.
    if (name == QLatin1String("distributed"))
        return QStringLiteral("justify");
    return QString();
}

QString vertical_name(const QStringRef &name)
{
    // bottom and every other value give an empty name, so no vertical alignment is stored.
    if (name == QLatin1String("top") || name == QLatin1String("center"))
        return name.toString();
    return QString();
}

// textRotation: 0-90 upwards, 91-180 downwards by the amount above 90; 255 (stacked letters) and
// anything else is drawn level.
int rotation_degrees(const QStringRef &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 0 || value > 180)
        return 0;
    // Example: 45 stays 45 and 135 becomes -45; 255 lies outside 0..180 and gives 0.
    return value <= 90 ? value : 90 - value;
}

// Passes over the element the parser stands on through the reader's own walk, so that what
// bounds each token also sees the tokens of what is skipped.
void skip(QXmlStreamReader &xml, const XlsxStyleSheet::Next &next)
{
    // depth starts at 1 for the start element already read; the loop ends on its matching end
    // element, or as soon as next() fails.
    int depth = 1;
    while (depth > 0 && next(xml)) {
        if (xml.isStartElement())
            ++depth;
        else if (xml.isEndElement())
            --depth;
    }
}
} // namespace

// Until read_theme() and read_styles() run, colours resolve against these defaults.
XlsxStyleSheet::XlsxStyleSheet()
    : _theme(default_theme, default_theme + theme_slot_count)
    , _indexed(LegacyPalette::colors())
{}

// False, with color untouched, for no colour, an automatic one, and an index past the end of its
// table.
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

// Fills a copy and swaps it in at the end; only the first clrScheme counts, since its end element
// stops the loop.
void XlsxStyleSheet::read_theme(QXmlStreamReader &xml, const Next &next)
{
    QVector<QRgb> theme = _theme;
    // The scheme entry whose element was just opened: the srgbClr or sysClr right after it sets
    // that slot's colour, and any other element clears it, so a dk1 holding a sysClr fills slot 1
    // with its lastClr.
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
            // A colour outside any slot, or one with a bad hex value, is ignored, and the slot
            // keeps its earlier colour.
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

// Collects each section into local lists first and builds the outputs only if the whole part
// parsed. A format names fonts, fills and borders by their position in their section, which is why
// every entry is appended, even a broken one.
void XlsxStyleSheet::read_styles(QXmlStreamReader &xml, const Next &next)
{
    QHash<int, QString> codes;
    QVector<Font> fonts;
    QVector<ColorRef> fills;
    QVector<Border> borders;
    QVector<Format> formats;
    QVector<QRgb> palette;
    // The element whose children are being read; fonts and fills also appear inside
    // differential formats, which cells do not name.
    QString section;
    while (next(xml)) {
        if (xml.isEndElement()) {
            // Ending the current section returns the walk to the top level; the section's inner
            // end elements are passed over.
            if (xml.name() == section)
                section.clear();
            continue;
        }
        if (!xml.isStartElement())
            continue;
        // At the top level an element that is no section, the root among them, is entered instead
        // of skipped, so the sections inside it are found; dxfs, cellStyleXfs and extLst are
        // skipped whole so their fonts, fills and xfs stay out of the lists.
        if (section.isEmpty()) {
            if (named(xml, "numFmts") || named(xml, "fonts") || named(xml, "fills")
                || named(xml, "cellXfs") || named(xml, "indexedColors") || named(xml, "borders"))
                section = xml.name().toString();
            else if (named(xml, "dxfs") || named(xml, "cellStyleXfs") || named(xml, "extLst"))
                skip(xml, next);
            continue;
        }
        if (section == QLatin1String("numFmts") && named(xml, "numFmt")) {
            // Keyed by the id as read, -1 when it is missing or negative; a later numFmt with the
            // same id replaces an earlier one.
            codes.insert(index_attribute(xml, "numFmtId"),
                         xml.attributes().value(QLatin1String("formatCode")).toString());
            skip(xml, next);
        } else if (section == QLatin1String("indexedColors") && named(xml, "rgbColor")) {
            quint32 value = 0;
            // An unreadable colour still takes its place, as 0, so the entries after it keep their
            // indexes.
            palette.append(parse_hex(xml.attributes().value(QLatin1String("rgb")), &value) ? value
                                                                                           : 0);
            skip(xml, next);
        } else if (section == QLatin1String("cellXfs") && named(xml, "xf")) {
            Format format;
            format.number_format = std::max(index_attribute(xml, "numFmtId"), 0);
            format.font = index_attribute(xml, "fontId");
            format.fill = index_attribute(xml, "fillId");
            format.border = index_attribute(xml, "borderId");
            // Reads the xf's children up to its end element; skip() after each one passes over
            // whatever that child holds.
            while (next(xml) && !(xml.isEndElement() && named(xml, "xf"))) {
                if (!xml.isStartElement())
                    continue;
                if (named(xml, "alignment")) {
                    const QXmlStreamAttributes a = xml.attributes();
                    format.horizontal = horizontal_name(a.value(QLatin1String("horizontal")));
                    format.vertical = vertical_name(a.value(QLatin1String("vertical")));
                    const QStringRef wrap = a.value(QLatin1String("wrapText"));
                    format.wrap = wrap == QLatin1String("1") || wrap == QLatin1String("true");
                    bool ok = false;
                    const int indent = a.value(QLatin1String("indent")).toInt(&ok);
                    // Clamped to 0..250; an unreadable indent is 0.
                    format.indent = ok ? std::clamp(indent, 0, 250) : 0;
                    format.rotation = rotation_degrees(a.value(QLatin1String("textRotation")));
                }
                skip(xml, next);
            }
            formats.append(format);
        } else if (section == QLatin1String("fonts") && named(xml, "font")) {
            Font font;
            while (next(xml) && !(xml.isEndElement() && named(xml, "font"))) {
                if (!xml.isStartElement())
                    continue;
                // Each child sets one property; a u without val underlines, since only val="none"
                // turns underlining off.
                if (named(xml, "b"))
                    font.bold = bool_value(xml);
                else if (named(xml, "i"))
                    font.italic = bool_value(xml);
                else if (named(xml, "color"))
                    font.color = color_ref(xml);
                else if (named(xml, "strike"))
                    font.strike = bool_value(xml);
                else if (named(xml, "u"))
                    font.underline
                        = xml.attributes().value(QLatin1String("val")) != QLatin1String("none");
                else if (named(xml, "name"))
                    font.name = xml.attributes().value(QLatin1String("val")).toString();
                else if (named(xml, "sz")) {
                    bool ok = false;
                    const double size = xml.attributes().value(QLatin1String("val")).toDouble(&ok);
                    // An unreadable or infinite size is 0, which means the file names none.
                    font.size = ok && std::isfinite(size) ? clamped_font_size(size) : 0;
                }
                skip(xml, next);
            }
            fonts.append(font);
        } else if (section == QLatin1String("borders") && named(xml, "border")) {
            Border border;
            border.up
                = xml.attributes().value(QLatin1String("diagonalUp")) == QLatin1String("1")
                  || xml.attributes().value(QLatin1String("diagonalUp")) == QLatin1String("true");
            border.down
                = xml.attributes().value(QLatin1String("diagonalDown")) == QLatin1String("1")
                  || xml.attributes().value(QLatin1String("diagonalDown")) == QLatin1String("true");
            // The side whose element is open, -1 between sides; a start element while a side is
            // open is its child, whose color is taken and whose content is passed over.
            int line = -1;
            while (next(xml) && !(xml.isEndElement() && named(xml, "border"))) {
                // Any end element reached here closes the open side, because skip() consumes the
                // end elements of the side's children.
                if (xml.isEndElement()) {
                    line = -1;
                    continue;
                }
                if (!xml.isStartElement())
                    continue;
                if (line >= 0) {
                    if (named(xml, "color"))
                        border.lines[line].color = color_ref(xml);
                    skip(xml, next);
                    continue;
                }
                // start and end are what newer files call left and right.
                static const char *const sides[][2] = {{"left", "start"},
                                                       {"right", "end"},
                                                       {"top", "top"},
                                                       {"bottom", "bottom"},
                                                       {"diagonal", "diagonal"}};
                // The old and the new name of a side map to the same position in lines.
                for (int i = 0; i < 5; ++i)
                    if (named(xml, sides[i][0]) || named(xml, sides[i][1]))
                        line = i;
                if (line < 0) {
                    skip(xml, next);
                    continue;
                }
                const QString style = xml.attributes().value(QLatin1String("style")).toString();
                // An unknown line style is dropped, the side's other lines kept.
                border.lines[line].style
                    = CellStyles::border_styles().contains(style) ? style : QString();
            }
            borders.append(border);
        } else if (section == QLatin1String("fills") && named(xml, "fill")) {
            ColorRef fill;
            bool solid = false;
            // Children other than patternFill, a gradientFill among them, are skipped, so such
            // fills end up with no colour; patternFill itself is entered so its colours are seen.
            while (next(xml) && !(xml.isEndElement() && named(xml, "fill"))) {
                if (!xml.isStartElement())
                    continue;
                if (named(xml, "patternFill")) {
                    // Only a solid fill has one colour the editor can show.
                    solid = xml.attributes().value(QLatin1String("patternType"))
                            == QLatin1String("solid");
                } else {
                    // Only fgColor gives a solid fill its colour; bgColor is passed over.
                    if (named(xml, "fgColor"))
                        fill = color_ref(xml);
                    skip(xml, next);
                }
            }
            // A fill that is not solid is stored as no colour, keeping the indexes of the fills
            // after it.
            fills.append(solid ? fill : ColorRef());
        } else {
            skip(xml, next);
        }
    }
    // On a parse error nothing read here is kept: the palette, default font and per-format tables
    // stay as they were.
    if (xml.hasError())
        return;

    // The file's palette replaces the legacy colours from index 0 without growing the table: extra
    // entries are dropped, and positions it does not reach keep their legacy colour.
    if (!palette.isEmpty())
        for (int i = 0; i < std::min(palette.size(), _indexed.size()); ++i)
            _indexed[i] = palette.at(i);

    // Set before the formats are read, because fonts are compared against this default below.
    if (!fonts.isEmpty()) {
        if (!fonts.first().name.isEmpty())
            _default_font_name = fonts.first().name;
        if (fonts.first().size > 0)
            _default_font_size = fonts.first().size;
    }

    // Formats that differ only in what the editor does not show share one entry of styles.
    QHash<QString, int> known;
    _date_kinds.reserve(formats.size());
    _style_indexes.reserve(formats.size());
    // One entry of _date_kinds and one of _style_indexes per xf, in order, so the index a cell
    // names finds both.
    for (const Format &format : formats) {
        const auto code = codes.constFind(format.number_format);
        // A custom code for an id wins over that id's built-in meaning.
        _date_kinds.append(code != codes.constEnd()
                               ? NumberFormats::code_kind(*code)
                               : NumberFormats::builtin_kind(format.number_format));
        QString number_format
            = code != codes.constEnd() ? *code : NumberFormats::builtin_code(format.number_format);
        // General, in any case, means no number format is stored.
        if (number_format.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
            number_format.clear();
        // Kept, so that the save writes the same id back.
        if (code == codes.constEnd() && number_format.isEmpty())
            number_format = NumberFormats::locale_id_code(format.number_format);
        CellStyles styles = CellStyles::defaults();
        bool plain = true;
        // put marks the format as showing something; a format that puts nothing stays plain.
        const auto put = [&styles, &plain](const QString &key, const QVariant &value) {
            styles.set(key, value);
            plain = false;
        };
        // An out-of-range or missing font index adds no font styles.
        if (format.font >= 0 && format.font < fonts.size()) {
            const Font &font = fonts.at(format.font);
            if (font.bold)
                put(CellStyles::bold_key, true);
            if (font.italic)
                put(CellStyles::italic_key, true);
            QRgb text_color = 0;
            // Black text is what a cell without a colour shows; the default font of most files
            // names it explicitly.
            if (resolve(font.color, &text_color) && text_color != 0)
                put(CellStyles::text_color_key, QColor(text_color).name());
            // Name and size are stored only where they differ from the default font, so a cell in
            // the default font can stay plain.
            if (!font.name.isEmpty() && font.name != _default_font_name)
                put(CellStyles::font_name_key, font.name);
            if (font.size > 0 && font.size != _default_font_size)
                put(CellStyles::font_size_key, font.size);
            if (font.underline)
                put(CellStyles::underline_key, true);
            if (font.strike)
                put(CellStyles::strike_key, true);
        }
        QRgb bg_color = 0;
        // A fill that is not solid, or whose colour does not resolve, adds no background.
        if (format.fill >= 0 && format.fill < fills.size()
            && resolve(fills.at(format.fill), &bg_color))
            put(CellStyles::bg_color_key, QColor(bg_color).name());
        if (!number_format.isEmpty())
            put(CellStyles::number_format_key, number_format);
        if (!format.horizontal.isEmpty())
            put(CellStyles::h_align_key, format.horizontal);
        if (!format.vertical.isEmpty())
            put(CellStyles::v_align_key, format.vertical);
        if (format.wrap)
            put(CellStyles::wrap_key, true);
        if (format.indent > 0)
            put(CellStyles::indent_key, format.indent);
        if (format.rotation != 0)
            put(CellStyles::rotation_key, format.rotation);
        if (format.border >= 0 && format.border < borders.size()) {
            const Border &border = borders.at(format.border);
            for (int i = 0; i < 5; ++i) {
                const BorderLine &line = border.lines[i];
                // A diagonal line is drawn only in the directions the border names.
                if (line.style.isEmpty() || (i == 4 && !border.up && !border.down))
                    continue;
                QRgb color = 0;
                const QString color_name
                    = resolve(line.color, &color) ? QColor(color).name() : QString();
                put(CellStyles::border_keys().at(i),
                    CellStyles::border_value(line.style, color_name));
            }
            // Present only when the diagonal line was stored, which needs up or down, so the last
            // branch is reached only with down alone.
            if (styles.contains(CellStyles::border_diagonal_key))
                put(CellStyles::diagonal_key,
                    border.up && border.down
                        ? QStringLiteral("both")
                        : (border.up ? QStringLiteral("up") : QStringLiteral("down")));
        }
        // Plain formats all share -1 and add no entry to _styles.
        if (plain) {
            _style_indexes.append(-1);
            continue;
        }
        QString key;
        // Lists every entry's key and value, separated by the unit and record separator
        // characters, so formats with the same entries in the same order share one index.
        for (const CellStyleEntry &entry : styles.entries())
            key += entry.key + QLatin1Char('\x1f') + entry.value.toString() + QLatin1Char('\x1e');
        auto found = known.constFind(key);
        if (found == known.constEnd()) {
            // The new style's index is its position in _styles, taken before it is appended.
            found = known.insert(key, _styles.size());
            _styles.append(styles);
        }
        _style_indexes.append(*found);
    }
}
