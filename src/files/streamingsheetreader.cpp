/*
 * Streams one sheet part through QXmlStreamReader, splitting it at sheetData: outside it, every
 * start element with its attributes, end element and text is forwarded to the builder's layout
 * reader; inside it, row elements set the builder's current row and its optional height and hidden
 * flag, and each c element is read to its end by read_cell. A cell's position comes from its r
 * attribute or else from the builder's next position. Its value, formula and inline string are
 * gathered in a SheetBuilder::Cell that finish_cell receives. read_cell places the cell and hands
 * over its style before reading any child, so take_formula and finish_cell act on a cell already
 * placed.
 */
#include "files/streamingsheetreader.h"

#include "cells/celladdress.h"
#include "files/sheetbuilder.h"
#include "files/sheetlayoutreader.h"
#include "files/xlsxcellvalue.h"
#include "files/xlsxlimits.h"
#include "files/xlsxmessages.h"
#include "files/xlsxpackage.h"

#include <QXmlStreamReader>

#include <utility>

namespace {
// Comparing with '0'..'9' accepts ASCII digits only, unlike QChar::isDigit, which also accepts
// digits of other scripts; the arithmetic in parse_row_number depends on this.
bool is_digit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// A row number attribute (from 1).
bool parse_row_number(const QStringRef &text, qint64 *row)
{
    // Twelve digits at most keep the number below 10^12, far inside qint64, so the loop cannot
    // overflow; empty text fails.
    if (text.isEmpty() || text.size() > 12)
        return false;
    qint64 number = 0;
    for (const QChar c : text) {
        if (!is_digit(c))
            return false;
        number = number * 10 + (c.unicode() - '0');
    }
    // Rows count from 1, so "0" is refused; "5" is stored as row 4. On any failure `*row` is left
    // untouched.
    if (number == 0)
        return false;
    *row = number - 1;
    return true;
}

void read_cell(QXmlStreamReader &xml, const QString &part, SheetBuilder &builder)
{
    SheetBuilder::Cell cell;
    // The position used when the cell has no r attribute, or when the r attribute fails to parse.
    qint64 row = builder.next_cell_row();
    qint64 col = builder.next_cell_column();
    {
        // The attributes' texts live in the parser's buffers: everything is taken from them here.
        const QXmlStreamAttributes attributes = xml.attributes();
        for (const QXmlStreamAttribute &a : attributes) {
            const QStringRef name = a.name();
            if (name == QLatin1String("r")) {
                if (!XlsxCellValue::parse_reference(a.value(), &row, &col))
                    XlsxMessages::bad_reference(builder.sheet_name(), a.value().toString());
            } else if (name == QLatin1String("t")) {
                // XlsxCellValue::type takes bytes as a std::string_view, so the UTF-8 copy lives
                // in `type` for the length of the call.
                const QByteArray type = a.value().toUtf8();
                cell.type = XlsxCellValue::type(
                    std::string_view(type.constData(), std::size_t(type.size())));
            } else if (name == QLatin1String("s")) {
                // QStringRef::toInt gives 0 for text that is not a number.
                cell.style = a.value().toInt();
            }
        }
    }
    // Position and style go to the builder before any child is read, so the take_formula call
    // below and finish_cell refer to this cell.
    builder.place_cell(row, col);
    builder.take_style(cell.style);
    // Captures row and col by reference, so a report names the cell's final address.
    const auto too_long = [&]() {
        XlsxMessages::long_cell_text(builder.sheet_name(), CellAddress::name(int(row), int(col)),
                                     QString(), -1);
    };

    // Reads until this cell's own end tag; elements other than v, f and is are skipped whole, so
    // their descendants are never mistaken for the cell's parts.
    while (XlsxPackage::next(xml, part)) {
        if (xml.isEndElement() && XlsxPackage::name_is(xml, "c"))
            break;
        if (!xml.isStartElement())
            continue;
        if (XlsxPackage::name_is(xml, "v")) {
            // A later v element replaces an earlier one rather than adding to it.
            cell.value.clear();
            XlsxPackage::read_text(xml, part, &cell.value, too_long);
            cell.has_value = true;
        } else if (XlsxPackage::name_is(xml, "f")) {
            // The attributes are taken before read_text, because read_text moves the reader past
            // the f start element, after which attributes() no longer describes it.
            const QString kind = XlsxPackage::attribute(xml, "t");
            const QString index = XlsxPackage::attribute(xml, "si");
            const QString ref = XlsxPackage::attribute(xml, "ref");
            QString formula;
            XlsxPackage::read_text(xml, part, &formula, too_long);
            builder.take_formula(kind, index, std::move(formula), &cell, ref);
        } else if (XlsxPackage::name_is(xml, "is")) {
            // t elements at any depth are appended in order, including those inside r runs, since
            // other elements are entered rather than skipped; only rPh is skipped whole, so its t
            // children add nothing.
            while (XlsxPackage::next(xml, part)) {
                if (xml.isEndElement() && XlsxPackage::name_is(xml, "is"))
                    break;
                if (!xml.isStartElement())
                    continue;
                if (XlsxPackage::name_is(xml, "t"))
                    XlsxPackage::read_text(xml, part, &cell.value, too_long);
                else if (XlsxPackage::name_is(xml, "rPh"))
                    XlsxPackage::skip(xml, part);
            }
            // Escapes are decoded once, on the joined text of every t element.
            cell.value = XlsxCellValue::decode_escapes(cell.value);
            cell.has_value = true;
        } else {
            XlsxPackage::skip(xml, part);
        }
    }
    // After a parser error the cell is not passed to finish_cell.
    if (xml.hasError())
        return;
    builder.finish_cell(cell);
}
} // namespace

void StreamingSheetReader::read(XlsxPackage &package, const QString &part, SheetBuilder &builder)
{
    package.parse_part(part, true, [&](QXmlStreamReader &xml) {
        // True between the start and end of sheetData; it decides whether an element is layout or
        // cell data.
        bool in_data = false;
        while (XlsxPackage::next(xml, part)) {
            if (xml.isStartElement()) {
                if (!in_data) {
                    // The sheetData start tag itself is not forwarded to the layout reader.
                    in_data = XlsxPackage::name_is(xml, "sheetData");
                    if (!in_data) {
                        SheetLayoutReader::Attributes attributes;
                        for (const QXmlStreamAttribute &a : xml.attributes())
                            attributes.append({a.name().toString(), a.value().toString()});
                        // Names and values are copied into QStrings because the parser reuses its
                        // buffers once it reads on.
                        builder.layout().start_element(xml.name().toString(), attributes);
                    }
                } else if (XlsxPackage::name_is(xml, "c")) {
                    read_cell(xml, part, builder);
                } else if (XlsxPackage::name_is(xml, "row")) {
                    const QString number = XlsxPackage::attribute(xml, "r");
                    // Used when the row has no r attribute. parse_row_number leaves it unchanged
                    // on failure, so a bad number falls back to the next row as well.
                    qint64 row = builder.next_row();
                    if (!number.isNull() && !parse_row_number(QStringRef(&number), &row))
                        XlsxMessages::bad_row_number(builder.sheet_name(), number);
                    // The row is still started after this report; only the message is given here.
                    if (row >= XlsxLimits::max_rows)
                        XlsxMessages::row_beyond_format(builder.sheet_name(), row);
                    builder.start_row(int(row));
                    const QXmlStreamAttributes attributes = xml.attributes();
                    // The layout hears of a row only when it has ht or hidden; an absent one of
                    // the two is passed as a null QString.
                    if (attributes.hasAttribute(QLatin1String("ht"))
                        || attributes.hasAttribute(QLatin1String("hidden")))
                        builder.layout().row(
                            int(row),
                            attributes.hasAttribute(QLatin1String("ht"))
                                ? attributes.value(QLatin1String("ht")).toString()
                                : QString(),
                            attributes.hasAttribute(QLatin1String("hidden"))
                                ? attributes.value(QLatin1String("hidden")).toString()
                                : QString());
                }
            } else if (xml.isEndElement() && XlsxPackage::name_is(xml, "sheetData")) {
                // Back outside sheetData: later elements go to the layout reader again.
                in_data = false;
            } else if (!in_data && xml.isEndElement()) {
                // Outside sheetData, end tags and text reach the layout reader in document order,
                // matching the start tags forwarded above.
                builder.layout().end_element(xml.name().toString());
            } else if (!in_data && xml.isCharacters()) {
                builder.layout().text(xml.text().toString());
            }
        }
    });
}
