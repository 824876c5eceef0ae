/*
 * Collects a sheet's cell notes and conditional-format rules from the BIFF records a sheet reader
 * hands to take(), which claims OBJ, TXO, NOTE, CFHEADER and CF records and returns false for
 * every other type. A note is built from three records: an OBJ of the comment kind remembers its
 * id, the TXO after it stores that id's text, and each NOTE places an id at a cell with an author.
 * notes() joins these afterwards. A CFHEADER sets the ranges, base cell and count of the CF
 * records that follow it, and each counted CF becomes a rule with its differential style and
 * formulas. State is kept between calls, so the order of records in the stream matters.
 */
#include "files/xlssheetobjects.h"

#include "cells/borderstylenumbers.h"
#include "files/biffcursor.h"
#include "files/sheetlayoutreader.h"
#include "files/xlsformuladecoder.h"
#include "files/xlsstyles.h"
#include "files/xlsxlimits.h"

#include <QStringList>

namespace {
// A sheet keeps no more than this many of either, as the .xlsx reader's budgets bound others.
constexpr int max_objects = 65536;
// Longest note text read, in characters; a longer count is cut to this.
constexpr int max_note_text = 32767;

// Maps the CF operator byte to its .xlsx name: 1 gives "between" and 8 gives "lessThanOrEqual".
// Zero, negatives and anything above 8 give an empty string, which makes _read_cf drop the rule.
QString operator_name(int number)
{
    static const QStringList names{
        QString(),
        QStringLiteral("between"),
        QStringLiteral("notBetween"),
        QStringLiteral("equal"),
        QStringLiteral("notEqual"),
        QStringLiteral("greaterThan"),
        QStringLiteral("lessThan"),
        QStringLiteral("greaterThanOrEqual"),
        QStringLiteral("lessThanOrEqual"),
    };
    return number > 0 && number < names.size() ? names.at(number) : QString();
}

// The blocks of a differential style, by the bit that says each is there.
constexpr std::uint32_t number_block = 1u << 25;
constexpr std::uint32_t font_block = 1u << 26;
constexpr std::uint32_t alignment_block = 1u << 27;
constexpr std::uint32_t border_block = 1u << 28;
constexpr std::uint32_t pattern_block = 1u << 29;
constexpr std::uint32_t protection_block = 1u << 30;
// The font block always spans this many bytes, so _read_cf seeks past it from its start, whatever
// fields it read.
constexpr int font_block_size = 118;
} // namespace

XlsSheetObjects::XlsSheetObjects(const XlsStyles &styles, const XlsFormulaDecoder &decoder)
    : _styles(styles)
    , _decoder(decoder)
{}

// Turns a palette index into six uppercase hex digits without alpha: 0xFF336699 gives "336699" and
// 0x0000FF gives "0000FF". An index the styles can't resolve gives an empty string.
QString XlsSheetObjects::_color(int index) const
{
    QRgb rgb = 0;
    if (!_styles.color(index, &rgb))
        return QString();
    return QStringLiteral("%1").arg(rgb & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

bool XlsSheetObjects::take(const BiffRecordReader::Record &rec)
{
    switch (rec.type) {
    case obj_type: {
        // The first part names the object's kind and id; 0x19 is a comment.
        BiffCursor data(rec.data, rec.continues);
        const int part = data.u16();
        data.u16();
        const int kind = data.u16();
        const int id = data.u16();
        // Any other OBJ, or a short one, clears the id, so the next TXO is not taken for a note.
        _object = data.ok() && part == 0x15 && kind == 0x19 ? id : -1;
        return true;
    }
    case txo_type:
        _read_txo(rec);
        return true;
    case note_type: {
        BiffCursor data(rec.data, rec.continues);
        Placed placed;
        placed.row = data.u16();
        placed.col = data.u16();
        data.u16();
        placed.object = data.u16();
        if (!data.ok())
            return true;
        // The author is read only when at least 3 bytes remain. A failed read makes data.ok()
        // false and drops the whole note, as do a cell beyond the sheet bounds or a full list.
        if (data.remaining() >= 3)
            placed.author = data.unicode_string(2).trimmed();
        if (data.ok() && _placed.size() < max_objects && placed.row < XlsxLimits::max_rows
            && placed.col < XlsxLimits::max_columns)
            _placed.append(placed);
        return true;
    }
    case cfheader_type: {
        BiffCursor data(rec.data, rec.continues);
        // Counts how many of the following CF records belong to this header; CF records past that
        // count are ignored.
        _rules_left = data.u16();
        data.u16();
        // Base cell against which the rules' relative references are decoded.
        _base_row = data.u16();
        data.u16();
        _base_col = data.u16();
        data.u16();
        const int count = data.u16();
        QStringList ranges;
        // At most 1024 ranges are read. A reversed or out-of-bounds range is skipped, and the rest
        // are joined with spaces.
        for (int i = 0; i < count && data.ok() && i < 1024; ++i) {
            SheetLayout::Range range;
            range.top = data.u16();
            range.bottom = data.u16();
            range.left = data.u16();
            range.right = data.u16();
            if (data.ok() && range.top <= range.bottom && range.left <= range.right
                && range.bottom < XlsxLimits::max_rows && range.right < XlsxLimits::max_columns)
                ranges.append(SheetLayoutReader::range_name(range));
        }
        _ranges = data.ok() ? ranges.join(QLatin1Char(' ')) : QString();
        // With no usable range, or a truncated header, no following CF is read, so no rule is left
        // without cells.
        if (_ranges.isEmpty())
            _rules_left = 0;
        return true;
    }
    case cf_type:
        if (_rules_left > 0) {
            --_rules_left;
            _read_cf(rec);
        }
        return true;
    default:
        return false;
    }
}

void XlsSheetObjects::_read_txo(const BiffRecordReader::Record &rec)
{
    // The id is consumed here, so each comment OBJ feeds at most one TXO, and a TXO without one is
    // skipped.
    const int object = _object;
    _object = -1;
    if (object < 0 || rec.continues.isEmpty() || _texts.size() >= max_objects)
        return;
    BiffCursor data(rec.data, rec.continues);
    data.skip(10);
    const int count = data.u16();
    if (!data.ok())
        return;
    // The text begins with the first CONTINUE record, each one with flags of its own.
    data.seek(rec.continues.first());
    // A failed read stores nothing for the id.
    const QString text = data.unicode_characters(std::min(count, max_note_text));
    if (data.ok())
        _texts.insert(object, text);
}

void XlsSheetObjects::_read_cf(const BiffRecordReader::Record &rec)
{
    BiffCursor data(rec.data, rec.continues);
    const int kind = data.u8();
    const int op = data.u8();
    const int first_size = data.u16();
    const int second_size = data.u16();
    const std::uint32_t flags = data.u32();
    const int more_flags = data.u16();
    if (!data.ok() || _rules.size() >= max_objects)
        return;
    SheetLayout::ConditionalRule rule;
    rule.ranges = _ranges;
    // Priorities number the rules 1, 2, 3 and so on in file order, across every header of the
    // sheet.
    rule.priority = _rules.size() + 1;
    if (kind == 1) {
        rule.type = QStringLiteral("cellIs");
        rule.operator_name = operator_name(op);
        if (rule.operator_name.isEmpty())
            return;
    } else if (kind == 2) {
        rule.type = QStringLiteral("expression");
    } else {
        return;
    }
    // The blocks lie in flag order, and each present one is consumed in turn. Skipping or
    // misreading one would shift the formula bytes that follow.
    if (flags & number_block) {
        if (more_flags & 0x0001) {
            // A format of the workbook's own: its size, then its text.
            const int size = data.u16();
            // The size counts its own two bytes: with a size of 10 read at offset 40, the format
            // ends at 50. The cursor seeks there even if the text wasn't read.
            const int end = data.position() - 2 + size;
            if (size >= 2 && data.remaining() >= 3) {
                rule.number_format = data.unicode_string(2);
            }
            data.seek(end);
        } else {
            data.skip(2);
        }
    }
    if (flags & font_block) {
        const int start = data.position();
        data.skip(68);
        const std::uint32_t style = data.u32();
        const int weight = data.u16();
        data.u16();
        const int underline = data.u8();
        data.skip(3);
        const std::uint32_t color = data.u32();
        data.skip(4);
        const std::uint32_t unchanged = data.u32();
        // Italic and strike are set only when the matching unchanged bit is clear. Bold means a
        // weight of 600 or more, so 700 is bold and 400 is not.
        if (!(unchanged & 0x02))
            rule.italic = style & 0x02;
        if (!(unchanged & 0x80))
            rule.strike = style & 0x80;
        rule.bold = weight >= 600;
        if (underline == 1)
            rule.underline = QStringLiteral("single");
        else if (underline == 2)
            rule.underline = QStringLiteral("double");
        // All ones means no colour; only indexes below 0x40 are looked up.
        if (color != 0xFFFFFFFFu && color < 0x40)
            rule.font_color = _color(int(color));
        data.seek(start + font_block_size);
    }
    if (flags & alignment_block)
        data.skip(8);
    if (flags & border_block) {
        const std::uint32_t lines = data.u32();
        const std::uint32_t more = data.u32();
        const auto edge = [this](int style, int color) {
            SheetLayout::ConditionalRule::Edge out;
            out.style = BorderStyleNumbers::style(style);
            if (!out.style.isEmpty())
                out.color = _color(color);
            return out;
        };
        // Each edge has a 4-bit style and a 7-bit colour: lines = 0x00080001 gives a left style of
        // 1 with colour 8. A colour is looked up only for a known style.
        rule.left_edge = edge(int(lines & 0xF), int((lines >> 16) & 0x7F));
        rule.right_edge = edge(int((lines >> 4) & 0xF), int((lines >> 23) & 0x7F));
        rule.top_edge = edge(int((lines >> 8) & 0xF), int(more & 0x7F));
        rule.bottom_edge = edge(int((lines >> 12) & 0xF), int((more >> 7) & 0x7F));
    }
    if (flags & pattern_block) {
        const int pattern = data.u16();
        const int colors = data.u16();
        // A solid fill shows its background colour, as differential styles keep it.
        if (((pattern >> 10) & 0x3F) != 0)
            rule.fill_color = _color((colors >> 7) & 0x7F);
    }
    if (flags & protection_block)
        data.skip(2);
    // The formula bytes follow the style blocks. A size past the record's end, a failed decode of
    // either formula, or an empty first formula drops the rule.
    if (!data.ok() || first_size > data.remaining())
        return;
    const QByteArray first(data.here(), first_size);
    data.skip(first_size);
    if (!data.ok() || second_size > data.remaining())
        return;
    const QByteArray second(data.here(), second_size);
    QString problem;
    if (first_size > 0
        && !_decoder.decode(first, QByteArray(), _base_row, _base_col, &rule.formula, &problem))
        return;
    if (second_size > 0
        && !_decoder.decode(second, QByteArray(), _base_row, _base_col, &rule.formula2, &problem))
        return;
    if (rule.formula.isEmpty())
        return;
    _rules.append(rule);
}

// Notes follow NOTE record order; a NOTE whose id got no text is left out.
QVector<SheetLayout::Note> XlsSheetObjects::notes() const
{
    QVector<SheetLayout::Note> notes;
    for (const Placed &placed : _placed) {
        const auto text = _texts.constFind(placed.object);
        if (text == _texts.constEnd())
            continue;
        SheetLayout::Note note;
        note.row = placed.row;
        note.col = placed.col;
        note.author = placed.author;
        note.text = *text;
        notes.append(note);
    }
    return notes;
}
