/*
 * Converts blocks of cell records to and from the clipboard texts. write_block writes the JSON by
 * hand through append_record, append_style_value and append_json_string. read_block streams a text
 * through nlohmann's SAX parser into BlockReader. BlockReader is a state machine that moves
 * through Start, Block, Row, Record, Styles and Finished. It refuses any text that leaves the
 * block's form, clamps or unsets style values a cell cannot show, skips unknown keys, and keeps
 * only the records inside max_rows by max_cols. write_html gives a plain table of the shown texts.
 */
#include "editing/clipboardcodec.h"

#include <QColor>
#include <QVariant>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

const char hex_digits[] = "0123456789abcdef";

// Non-finite doubles become null because JSON has no NaN or infinity; other doubles get 17
// significant digits, enough for the text to read back as the same double.
void append_style_value(QByteArray &out, const QVariant &value)
{
    switch (value.type()) {
    case QVariant::Bool:
        out.append(value.toBool() ? "true" : "false");
        return;
    case QVariant::String:
        ClipboardCodec::append_json_string(out, value.toString());
        return;
    case QVariant::Invalid:
        out.append("null");
        return;
    case QVariant::Int:
        out.append(QByteArray::number(value.toInt()));
        return;
    case QVariant::Double: {
        const double number = value.toDouble();
        out.append(std::isfinite(number) ? QByteArray::number(number, 'g', 17) : "null");
        return;
    }
    default:
        // Only the reader and the style commands fill maps, and neither stores other kinds;
        // should one appear, its text form still makes a readable block.
        if (value.isNull() || !value.canConvert<QString>())
            out.append("null");
        else
            ClipboardCodec::append_json_string(out, value.toString());
        return;
    }
}

// Members are always written in the order text, formula, styles, with style entries in the map's
// own order. An empty record gives {"text": "", "formula": "", "styles": {}}.
void append_record(QByteArray &out, const CellRecord &record)
{
    out.append("{\"text\": ");
    ClipboardCodec::append_json_string(out, record.text);
    out.append(", \"formula\": ");
    ClipboardCodec::append_json_string(out, record.formula);
    out.append(", \"styles\": {");
    bool first = true;
    for (const CellStyleEntry &entry : record.styles.entries()) {
        if (!first)
            out.append(", ");
        first = false;
        ClipboardCodec::append_json_string(out, entry.key);
        out.append(": ");
        append_style_value(out, entry.value);
    }
    out.append("}}");
}

using Json = nlohmann::json;

// Checks a JSON text against the form of a block while the parser walks it, and keeps the records
// that fall inside the clip. Every structure the form allows is at most four levels deep, so
// anything nested deeper is refused at its first bracket; the values of members that are ignored
// are only counted through, which needs no stack of ours whatever their depth.
class BlockReader : public nlohmann::json_sax<Json>
{
public:
    BlockReader(int max_rows, int max_cols)
        : _max_rows(max_rows)
        , _max_cols(max_cols)
    {}

    // True only once the outer array has closed.
    bool finished() const { return _level == Level::Finished; }
    CellBlock take_block() { return std::move(_block); }

    // In a row, null is an absent element, and it still takes up a column for the max_cols count.
    // In a record, null resets the current member. In styles, null unsets the key, except for
    // flags, which must be booleans.
    bool null() override
    {
        if (_skipping())
            return _skip_scalar();
        switch (_level) {
        case Level::Row:
            _begin_element();
            if (_keep_element)
                _block.last().append(std::nullopt);
            return true;
        case Level::Record:
            if (_keep_element) {
                if (_member == Member::Text)
                    _record.text.clear();
                else if (_member == Member::Formula)
                    _record.formula.clear();
                else
                    _record.styles = CellStyles();
            }
            return true;
        case Level::Styles:
            if (_style_key == StyleKey::Flag)
                return false;
            if (_keep_element)
                _record.styles.set(_style_name, QVariant());
            return true;
        default:
            return false;
        }
    }

    // A boolean is accepted only as the value of a flag key inside styles.
    bool boolean(bool value) override
    {
        if (_skipping())
            return _skip_scalar();
        if (_level != Level::Styles || _style_key != StyleKey::Flag)
            return false;
        if (_keep_element)
            _record.styles.set(_style_name, QVariant(value));
        return true;
    }

    // All three number kinds go through _number as doubles.
    bool number_integer(number_integer_t value) override { return _number(double(value)); }
    bool number_unsigned(number_unsigned_t value) override { return _number(double(value)); }
    bool number_float(number_float_t value, const string_t &) override
    {
        return _number(double(value));
    }

    // A number of the styles: an indent, a rotation or a font size, each held within the
    // bounds a cell can show; any other number is refused.
    bool _number(double value)
    {
        if (_skipping())
            return _skip_scalar();
        if (_level != Level::Styles || _style_key != StyleKey::Number || !std::isfinite(value))
            return false;
        if (!_keep_element)
            return true;
        if (_style_name == CellStyles::font_size_key)
            _record.styles.set(_style_name, std::clamp(value, CellStyles::min_font_size,
                                                       CellStyles::max_font_size));
        else if (_style_name == CellStyles::indent_key)
            _record.styles.set(_style_name, int(std::clamp(value, 0.0, 250.0)));
        else
            _record.styles.set(_style_name, int(std::clamp(value, -90.0, 90.0)));
        return true;
    }
    // A text parser does not produce binary values; one is taken only while skipping.
    bool binary(binary_t &) override { return _skipping() && _skip_scalar(); }

    bool string(string_t &value) override
    {
        if (_skipping())
            return _skip_scalar();
        if (_level == Level::Record) {
            // "styles" must be an object, so a string there makes the whole text no block.
            if (_member == Member::Styles)
                return false;
            if (_keep_element) {
                QString &target = _member == Member::Text ? _record.text : _record.formula;
                target = QString::fromUtf8(value.data(), int(value.size()));
            }
            return true;
        }
        if (_level == Level::Styles && _style_key == StyleKey::Colour) {
            if (_keep_element)
                _record.styles.set(_style_name, _colour_value(value));
            return true;
        }
        if (_level == Level::Styles && _style_key == StyleKey::Text) {
            // A value outside the key's choices reads as unset; a font name is any text.
            const QString text = QString::fromUtf8(value.data(), int(value.size()));
            if (_keep_element)
                _record.styles.set(_style_name, _text_choice(_style_name, text));
            return true;
        }
        if (_level == Level::Styles && _style_key == StyleKey::Border) {
            const QString text = QString::fromUtf8(value.data(), int(value.size()));
            QString style;
            QString colour;
            // The border text is kept only when it splits into style and colour and its colour
            // part is empty or a colour name Qt knows; otherwise the key reads as unset.
            const bool known = CellStyles::split_border(text, &style, &colour)
                               && (colour.isEmpty() || QColor::isValidColor(colour));
            if (_keep_element)
                _record.styles.set(_style_name, known ? QVariant(text) : QVariant());
            return true;
        }
        if (_level == Level::Styles && _style_key == StyleKey::Format) {
            // A code that no format reads is kept as it came: it shows as General.
            if (_keep_element)
                _record.styles.set(_style_name, QString::fromUtf8(value.data(), int(value.size())));
            return true;
        }
        // A string anywhere else, such as directly in a row or as a flag's or number's value,
        // refuses the text.
        return false;
    }

    bool start_object(std::size_t) override
    {
        if (_skipping())
            return _skip_open();
        // An object directly in a row is a record, and it starts from a default one.
        if (_level == Level::Row) {
            _begin_element();
            _record = CellRecord();
            _level = Level::Record;
            return true;
        }
        if (_level == Level::Record && _member == Member::Styles) {
            // A repeated "styles" replaces the earlier one, as for every repeated member.
            if (_keep_element)
                _record.styles = CellStyles();
            _level = Level::Styles;
            return true;
        }
        // Any other object, such as one at the top level or nested inside styles, is deeper than
        // the form allows.
        return false;
    }

    bool key(string_t &name) override
    {
        // While inside a skipped value, the keys of its nested objects are ignored.
        if (_skip_depth > 0)
            return true;
        if (_level == Level::Record) {
            if (name == "text") {
                _member = Member::Text;
            } else if (name == "formula") {
                _member = Member::Formula;
            } else if (name == "styles") {
                _member = Member::Styles;
            } else {
                // An unknown record member has its value skipped, whatever shape that value has.
                _skip_next = true;
            }
            return true;
        }
        // Inside "styles": keys without an effect on the cell are dropped, with whatever value.
        static const std::pair<const QString *, StyleKey> layout_keys[] = {
            {&CellStyles::wrap_key, StyleKey::Flag},
            {&CellStyles::underline_key, StyleKey::Flag},
            {&CellStyles::strike_key, StyleKey::Flag},
            {&CellStyles::indent_key, StyleKey::Number},
            {&CellStyles::rotation_key, StyleKey::Number},
            {&CellStyles::font_size_key, StyleKey::Number},
            {&CellStyles::h_align_key, StyleKey::Text},
            {&CellStyles::v_align_key, StyleKey::Text},
            {&CellStyles::font_name_key, StyleKey::Text},
            {&CellStyles::diagonal_key, StyleKey::Text},
            {&CellStyles::border_left_key, StyleKey::Border},
            {&CellStyles::border_right_key, StyleKey::Border},
            {&CellStyles::border_top_key, StyleKey::Border},
            {&CellStyles::border_bottom_key, StyleKey::Border},
            {&CellStyles::border_diagonal_key, StyleKey::Border},
        };
        // The length test spares the UTF-8 conversion for most names that cannot match.
        for (const auto &[key, kind] : layout_keys) {
            if (name.size() == std::size_t(key->size())
                && QString::fromUtf8(name.data(), int(name.size())) == *key) {
                _style_key = kind;
                _style_name = *key;
                return true;
            }
        }
        // These four names are compared as JSON text; they map onto the map's own key constants
        // below.
        if (name == "bold" || name == "italic") {
            _style_key = StyleKey::Flag;
        } else if (name == "text_color" || name == "bg_color") {
            _style_key = StyleKey::Colour;
        } else if (name == "number_format") {
            _style_key = StyleKey::Format;
            _style_name = CellStyles::number_format_key;
            return true;
        } else {
            _skip_next = true;
            return true;
        }
        // The map's own key texts: shared, so a block of many cells holds no copies of them.
        if (name == "bold")
            _style_name = CellStyles::bold_key;
        else if (name == "italic")
            _style_name = CellStyles::italic_key;
        else if (name == "text_color")
            _style_name = CellStyles::text_color_key;
        else
            _style_name = CellStyles::bg_color_key;
        return true;
    }

    bool end_object() override
    {
        // A skipped object closing only lowers the skip depth.
        if (_skip_depth > 0)
            return _skip_close();
        if (_level == Level::Styles) {
            _level = Level::Record;
            return true;
        }
        // Only a record can be open here: every other object was refused or skipped.
        if (_keep_element)
            _block.last().append(std::move(_record));
        // The record is complete, so the next value is the row's next element.
        _level = Level::Row;
        return true;
    }

    bool start_array(std::size_t) override
    {
        if (_skipping())
            return _skip_open();
        // The outermost array opens the block.
        if (_level == Level::Start) {
            _level = Level::Block;
            return true;
        }
        if (_level == Level::Block) {
            // Rows past max_rows are counted and walked but not stored. With max_rows 2, the third
            // row sees _rows_seen at 2 and is dropped.
            _keep_row = _rows_seen < _max_rows;
            ++_rows_seen;
            _elements_seen = 0;
            if (_keep_row)
                _block.append(CellRecordRow());
            _level = Level::Row;
            return true;
        }
        // Arrays inside a row or record are refused.
        return false;
    }

    bool end_array() override
    {
        if (_skip_depth > 0)
            return _skip_close();
        // Closing a row returns to the block; the only other unskipped array is the outer one, so
        // closing it ends the block.
        _level = _level == Level::Row ? Level::Block : Level::Finished;
        return true;
    }

    // Returning false stops the parse and makes sax_parse report failure, so a malformed text
    // reads as no block.
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override
    {
        return false;
    }

private:
    // Level is how deep the walk is. Member is which record member the next value belongs to.
    // StyleKey is the kind of value that the current style key takes.
    enum class Level { Start, Block, Row, Record, Styles, Finished };
    enum class Member { Text, Formula, Styles };
    enum class StyleKey { Flag, Colour, Format, Number, Text, Border };

    // Only the four text-kind keys reach this function. A key that is neither font name nor one of
    // the alignments uses the diagonal choices. Example: horizontal "center" is kept, while
    // "middle" becomes an unset value.
    static QVariant _text_choice(const QString &key, const QString &text)
    {
        static const QStringList horizontal
            = {QStringLiteral("left"), QStringLiteral("center"),  QStringLiteral("right"),
               QStringLiteral("fill"), QStringLiteral("justify"), QStringLiteral("center_across")};
        static const QStringList vertical
            = {QStringLiteral("top"), QStringLiteral("center"), QStringLiteral("bottom")};
        static const QStringList diagonal
            = {QStringLiteral("up"), QStringLiteral("down"), QStringLiteral("both")};
        if (key == CellStyles::font_name_key)
            return text.isEmpty() ? QVariant() : QVariant(text);
        const QStringList &choices = key == CellStyles::h_align_key   ? horizontal
                                     : key == CellStyles::v_align_key ? vertical
                                                                      : diagonal;
        return choices.contains(text) ? QVariant(text) : QVariant();
    }

    // _skip_next marks the value of one ignored key. A scalar clears it. An opening bracket turns
    // it into depth 1, and every further bracket is counted until the depth is back at 0.
    bool _skipping() const { return _skip_next || _skip_depth > 0; }
    bool _skip_scalar()
    {
        _skip_next = false;
        return true;
    }
    bool _skip_open()
    {
        _skip_next = false;
        ++_skip_depth;
        return true;
    }
    bool _skip_close()
    {
        --_skip_depth;
        return true;
    }

    void _begin_element()
    {
        // With max_cols 3, the fourth element has _elements_seen 3 and is checked but dropped; any
        // element of a dropped row is dropped too.
        _keep_element = _keep_row && _elements_seen < _max_cols;
        ++_elements_seen;
    }

    static QVariant _colour_value(const std::string &value)
    {
        const QString name = QString::fromUtf8(value.data(), int(value.size()));
        // A name that no colour answers to would show as an invalid brush (black on black);
        // it reads as unset instead, so the cell keeps the default look wherever it is shown.
        if (!name.isEmpty() && !QColor::isValidColor(name))
            return QVariant();
        return QVariant(name);
    }

    const int _max_rows;
    const int _max_cols;
    Level _level = Level::Start;
    Member _member = Member::Text;
    StyleKey _style_key = StyleKey::Flag;
    // The key text under which the current style value is stored.
    QString _style_name;
    bool _skip_next = false;
    int _skip_depth = 0;
    int _rows_seen = 0;
    int _elements_seen = 0;
    bool _keep_row = false;
    bool _keep_element = false;
    // The record being filled; it is appended to the last kept row when its object closes.
    CellRecord _record;
    CellBlock _block;
};

} // namespace

void ClipboardCodec::append_json_string(QByteArray &out, const QString &text)
{
    // Written straight into the buffer: blocks of many thousand cells make this the hot loop.
    // No UTF-16 unit takes more than twelve bytes (a pair takes twelve for two units).
    int used = out.size();
    // Growth adds half the current length plus 64. Example: with used at 100, size 100 and 12
    // needed, the buffer grows to 100+12+50+64 = 226.
    const auto make_room = [&out, &used](int needed) {
        if (used + needed > out.size()) {
            const qint64 grown = qint64(used) + needed + used / 2 + 64;
            out.resize(int(std::min<qint64>(grown, std::numeric_limits<int>::max() - 64)));
        }
        return out.data() + used;
    };
    const auto escape = [](char *dst, ushort unit) {
        dst[0] = '\\';
        dst[1] = 'u';
        dst[2] = hex_digits[(unit >> 12) & 0xf];
        dst[3] = hex_digits[(unit >> 8) & 0xf];
        dst[4] = hex_digits[(unit >> 4) & 0xf];
        dst[5] = hex_digits[unit & 0xf];
        return 6;
    };

    *make_room(1) = '"';
    ++used;
    const QChar *units = text.constData();
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        char *dst = make_room(12);
        const ushort unit = units[i].unicode();
        // Printable ASCII is copied as it is, with a backslash before quote and backslash; 0x7f
        // and everything above go through the escapes below.
        if (unit >= 0x20 && unit < 0x7f) {
            if (unit == '"' || unit == '\\') {
                *dst++ = '\\';
                ++used;
            }
            *dst = char(unit);
            ++used;
            continue;
        }
        char named = 0;
        switch (unit) {
        case '\b':
            named = 'b';
            break;
        case '\f':
            named = 'f';
            break;
        case '\n':
            named = 'n';
            break;
        case '\r':
            named = 'r';
            break;
        case '\t':
            named = 't';
            break;
        default:
            break;
        }
        if (named) {
            dst[0] = '\\';
            dst[1] = named;
            used += 2;
            continue;
        }
        if (QChar::isHighSurrogate(unit) && i + 1 < size && units[i + 1].isLowSurrogate()) {
            used += escape(dst, unit);
            used += escape(dst + 6, units[++i].unicode());
            continue;
        }
        // Half a surrogate pair is no character; written as such it would make a text that no
        // strict reader, ours included, takes back.
        used += escape(dst, QChar::isSurrogate(unit) ? ushort(0xfffd) : unit);
    }
    *make_room(1) = '"';
    ++used;
    // Trims the growth slack so out ends exactly after the closing quote.
    out.resize(used);
}

QString ClipboardCodec::write_block(const CellBlock &block)
{
    // One allocation up front for a block of default records; longer texts grow it.
    qint64 elements = 0;
    for (const CellRecordRow &row : block)
        elements += row.size();
    QByteArray out;
    out.reserve(int(std::min<qint64>(elements * 128 + 2, std::numeric_limits<int>::max() / 2)));
    out.append('[');
    bool first_row = true;
    for (const CellRecordRow &row : block) {
        if (!first_row)
            out.append(", ");
        first_row = false;
        out.append('[');
        bool first_element = true;
        for (const std::optional<CellRecord> &element : row) {
            if (!first_element)
                out.append(", ");
            first_element = false;
            if (element)
                append_record(out, *element);
            else
                out.append("null");
        }
        out.append(']');
    }
    out.append(']');
    // Latin-1 is exact here because every byte written is ASCII.
    return QString::fromLatin1(out);
}

std::optional<CellBlock> ClipboardCodec::read_block(const QString &text, int max_rows, int max_cols)
{
    // The text is read as its UTF-8 bytes.
    return read_block(text.toUtf8(), max_rows, max_cols);
}

std::optional<CellBlock>
ClipboardCodec::read_block(const QByteArray &utf8, int max_rows, int max_cols)
{
    // The parser takes a NUL byte for the end of its input and would accept a block followed by
    // anything; no JSON text holds one.
    if (std::memchr(utf8.constData(), 0, size_t(utf8.size())) != nullptr)
        return std::nullopt;
    BlockReader reader(max_rows, max_cols);
    try {
        const char *begin = utf8.constData();
        // Both the parser's success and the reader having closed the outer array are required.
        if (!Json::sax_parse(begin, begin + utf8.size(), &reader) || !reader.finished())
            return std::nullopt;
    } catch (const Json::exception &) {
        // An exception from the parser also reads as no block, so the text is treated as plain
        // text.
        return std::nullopt;
    }
    return reader.take_block();
}

// Only the shown texts go into the table; formulas and styles do not.
QString ClipboardCodec::write_html(const CellBlock &block)
{
    QString html = QStringLiteral("<meta charset=\"utf-8\"><table>");
    for (const CellRecordRow &row : block) {
        html += QLatin1String("<tr>");
        for (const std::optional<CellRecord> &element : row) {
            html += QLatin1String("<td>");
            if (element) {
                // toHtmlEscaped leaves apostrophes alone, so they are escaped separately; newlines
                // become line breaks. Example: "a<b" followed by a newline and "c" gives
                // "a&lt;b<br>c".
                QString shown = element->text.toHtmlEscaped();
                shown.replace(QLatin1Char('\''), QLatin1String("&#39;"));
                shown.replace(QLatin1Char('\n'), QLatin1String("<br>"));
                html += shown;
            }
            html += QLatin1String("</td>");
        }
        html += QLatin1String("</tr>");
    }
    html += QLatin1String("</table>");
    return html;
}
