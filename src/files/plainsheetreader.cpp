/*
 * Reads a worksheet part in one pass over its bytes with SheetXmlScanner and hands everything to a
 * SheetBuilder. Outside sheetData each start tag, end tag and text goes to the builder's layout.
 * Inside sheetData only row elements holding c elements are allowed, and any other token makes
 * read() return false. Each cell is placed and styled before its children are read; plain
 * shared-string and number values go straight to the builder, the rest through finish_cell. Two
 * scratch buffers keep a cell's value bytes apart from the decoding of attributes and formulas.
 */
#include "files/plainsheetreader.h"

#include "files/sheetbuilder.h"
#include "files/sheetlayoutreader.h"
#include "files/sheetxmlscanner.h"
#include "files/xlsxcellvalue.h"
#include "files/xlsxlimits.h"

namespace {
using Token = SheetXmlScanner::Token;

// The first attribute of that name in the current start tag, found by a linear search, or null.
const SheetXmlScanner::Attribute *find_attribute(const SheetXmlScanner &scanner,
                                                 std::string_view name)
{
    for (const SheetXmlScanner::Attribute &attribute : scanner.attributes())
        if (attribute.name == name)
            return &attribute;
    return nullptr;
}

// The text of an element that holds text only; false for anything else.
bool element_text(SheetXmlScanner &scanner, std::string *scratch, std::string_view *text)
{
    // An empty element gives an empty view; a child element, or text followed by anything but the
    // end tag, fails.
    Token token = scanner.next();
    if (token == Token::end_element) {
        *text = std::string_view();
        return true;
    }
    if (token != Token::text || !SheetXmlScanner::decode_text(scanner.raw_text(), scratch, text))
        return false;
    // Longer than any cell's text can be, escapes and all: the streaming reader says so.
    if (text->size() > std::size_t(7) * XlsxLimits::max_cell_text)
        return false;
    return scanner.next() == Token::end_element;
}

QString utf8_text(std::string_view text)
{
    return QString::fromUtf8(text.data(), int(text.size()));
}
} // namespace

PlainSheetReader::PlainSheetReader(SheetBuilder &builder)
    : _builder(builder)
{}

bool PlainSheetReader::read(std::string_view document)
{
    // Within these bounds the streaming reader takes every token that the scanner takes, so a
    // cell that the builder refuses here is the one it would refuse there, with the same message.
    // Reading the part again would only repeat the work up to that cell.
    SheetXmlScanner scanner(document, XlsxLimits::max_attributes, XlsxLimits::max_token_bytes / 2);
    for (;;) {
        Token token = scanner.next();
        if (token == Token::end_document)
            return true;
        if (token == Token::unsupported)
            return false;
        if (token == Token::text) {
            std::string_view text;
            if (!SheetXmlScanner::decode_text(scanner.raw_text(), &_scratch, &text))
                return false;
            _builder.layout().text(utf8_text(text));
            continue;
        }
        if (token == Token::end_element) {
            _builder.layout().end_element(utf8_text(scanner.name()));
            continue;
        }
        // Every start tag other than sheetData goes to the layout with its attributes decoded to
        // text.
        if (scanner.name() != "sheetData") {
            SheetLayoutReader::Attributes attributes;
            for (const SheetXmlScanner::Attribute &attribute : scanner.attributes()) {
                std::string_view value;
                if (!SheetXmlScanner::decode_attribute(attribute.raw_value, &_scratch, &value))
                    return false;
                attributes.append({utf8_text(attribute.name), utf8_text(value)});
            }
            _builder.layout().start_element(utf8_text(scanner.name()), attributes);
            continue;
        }
        for (;;) {
            token = scanner.next_nonblank();
            if (token == Token::end_element)
                break;
            // Only row start tags may appear; sheetData's end tag ends the loop.
            if (token != Token::start_element || scanner.name() != "row")
                return false;
            qint64 row = _builder.next_row();
            // r must be 1 to 12 plain digits and not 0; it is one-based, so r="5" gives row 4.
            // Without it the builder's next row is used.
            if (const auto *number = find_attribute(scanner, "r")) {
                std::string_view text;
                if (!SheetXmlScanner::decode_attribute(number->raw_value, &_scratch, &text)
                    || !XlsxCellValue::plain_digits(text, 12)
                    || XlsxCellValue::digits_value(text) == 0)
                    return false;
                row = XlsxCellValue::digits_value(text) - 1;
            }
            if (row >= XlsxLimits::max_rows)
                return false;
            _builder.start_row(int(row));
            const auto *height = find_attribute(scanner, "ht");
            const auto *hidden = find_attribute(scanner, "hidden");
            // The layout hears of a row only when it has a height or hidden attribute, passed as
            // text.
            if (height || hidden) {
                std::string_view height_text;
                std::string_view hidden_text;
                // hidden decodes into _value_scratch, so height_text, which may refer to _scratch,
                // is not disturbed before both are used.
                if ((height
                     && !SheetXmlScanner::decode_attribute(height->raw_value, &_scratch,
                                                           &height_text))
                    || (hidden
                        && !SheetXmlScanner::decode_attribute(hidden->raw_value, &_value_scratch,
                                                              &hidden_text)))
                    return false;
                _builder.layout().row(int(row), height ? utf8_text(height_text) : QString(),
                                      hidden ? utf8_text(hidden_text) : QString());
            }
            for (;;) {
                token = scanner.next_nonblank();
                if (token == Token::end_element)
                    break;
                // A row holds only c elements, and one that _read_cell refuses ends the whole
                // read.
                if (token != Token::start_element || scanner.name() != "c" || !_read_cell(scanner))
                    return false;
            }
        }
    }
}

bool PlainSheetReader::_read_cell(SheetXmlScanner &scanner)
{
    SheetBuilder::Cell cell;
    // Without r the cell takes the position the builder expects next.
    qint64 row = _builder.next_cell_row();
    qint64 col = _builder.next_cell_column();
    std::string_view text;
    for (const SheetXmlScanner::Attribute &attribute : scanner.attributes()) {
        // Only r, t and s are read; other attributes are ignored.
        if (attribute.name != "r" && attribute.name != "t" && attribute.name != "s")
            continue;
        if (!SheetXmlScanner::decode_attribute(attribute.raw_value, &_scratch, &text))
            return false;
        if (attribute.name == "r") {
            if (text.size() > 64
                || !XlsxCellValue::parse_reference(
                    QString::fromLatin1(text.data(), int(text.size())), &row, &col))
                return false;
        } else if (attribute.name == "t") {
            cell.type = XlsxCellValue::type(text);
        } else {
            // Up to nine plain digits are read directly; otherwise toInt, which gives 0 for text
            // it cannot read.
            cell.style = XlsxCellValue::plain_digits(text, 9)
                             ? int(XlsxCellValue::digits_value(text))
                             : utf8_text(text).toInt();
        }
    }
    // store_text and store_value below take no position; they act on the cell placed here.
    _builder.place_cell(row, col);
    _builder.take_style(cell.style);

    // The value stays in bytes while it may still take the short ways below.
    std::string_view value_bytes;
    bool value_in_bytes = false;
    for (;;) {
        const Token token = scanner.next_nonblank();
        if (token == Token::end_element)
            break;
        if (token != Token::start_element)
            return false;
        if (scanner.name() == "v") {
            // Decoded into _value_scratch, apart from the _scratch that f and is use, so
            // value_bytes stays valid until the cell ends.
            if (!element_text(scanner, &_value_scratch, &value_bytes))
                return false;
            value_in_bytes = true;
            cell.has_value = true;
        } else if (scanner.name() == "f") {
            QString kind;
            QString index;
            QString ref;
            if (const auto *attribute = find_attribute(scanner, "ref")) {
                if (!SheetXmlScanner::decode_attribute(attribute->raw_value, &_scratch, &text))
                    return false;
                ref = utf8_text(text);
            }
            if (const auto *attribute = find_attribute(scanner, "t")) {
                if (!SheetXmlScanner::decode_attribute(attribute->raw_value, &_scratch, &text))
                    return false;
                kind = utf8_text(text);
            }
            if (const auto *attribute = find_attribute(scanner, "si")) {
                if (!SheetXmlScanner::decode_attribute(attribute->raw_value, &_scratch, &text))
                    return false;
                index = utf8_text(text);
            }
            if (!element_text(scanner, &_scratch, &text))
                return false;
            _builder.take_formula(kind, index, utf8_text(text), &cell, ref);
        } else if (scanner.name() == "is") {
            // A v read before is moves into cell.value first; clearing value_in_bytes keeps the
            // check at the end from overwriting the inline text.
            if (value_in_bytes)
                cell.value = utf8_text(value_bytes);
            value_in_bytes = false;
            for (;;) {
                const Token inner = scanner.next_nonblank();
                if (inner == Token::end_element)
                    break;
                if (inner != Token::start_element || scanner.name() != "t"
                    || !element_text(scanner, &_scratch, &text))
                    return false;
                cell.value += utf8_text(text);
            }
            // Escapes are decoded once, over the joined text of all t runs.
            cell.value = XlsxCellValue::decode_escapes(cell.value);
            cell.has_value = true;
        } else {
            // Any child other than v, f and is refuses the cell.
            return false;
        }
    }

    // The short ways apply only to a v value on a cell with no formula.
    if (value_in_bytes && !cell.has_formula()) {
        const SharedStringTable &shared_strings = _builder.tables().shared_strings;
        // An index of up to nine digits goes to store_text directly; a longer or non-digit one
        // falls through to finish_cell.
        if (cell.type == XlsxCellValue::Type::shared_string
            && XlsxCellValue::plain_digits(value_bytes, 9)) {
            const qint64 index = XlsxCellValue::digits_value(value_bytes);
            // Beyond the table: an empty cell, as SheetBuilder::finish_cell() reads it.
            if (index >= shared_strings.size())
                return true;
            const QString &shared = shared_strings.at(int(index));
            _builder.store_text(shared, true);
            return true;
        }
        // At most 40 bytes of digits, point, e, E, + and -, in a style for which shifts_number is
        // false, are converted by XlsxCellValue::number and stored without finish_cell.
        if (cell.type == XlsxCellValue::Type::number && !_builder.shifts_number(cell.style)
            && !value_bytes.empty() && value_bytes.size() <= 40
            && value_bytes.find_first_not_of("0123456789.eE+-") == std::string_view::npos) {
            bool is_number = false;
            const QString text = XlsxCellValue::number(value_bytes, &is_number);
            _builder.store_value(text, is_number);
            return true;
        }
    }
    // Every other case leaves the reading of the value to finish_cell, with the bytes turned into
    // text.
    if (value_in_bytes)
        cell.value = utf8_text(value_bytes);
    _builder.finish_cell(cell);
    return true;
}
