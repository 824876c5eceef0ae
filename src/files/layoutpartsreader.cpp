/*
 * Reads two side parts of a sheet with XlsxPackage's pull parser, tracking its place with a few
 * flags rather than a tree. read_notes collects authors from author elements in order, then turns
 * each comment with a readable ref into a Note at the top-left cell of that range, joining its t
 * texts. The notes reach the layout only after the parse, so an XlsxError keeps those closed
 * before it. read_looks walks the dxfs list, opening a Look for each dxf and filling it from
 * nested font, fill, border and numFmt elements. apply_to later copies a Look onto a conditional
 * rule.
 */
#include "files/layoutpartsreader.h"

#include "files/sheetlayoutreader.h"
#include "files/xlsxcellvalue.h"
#include "files/xlsxerror.h"
#include "files/xlsxpackage.h"

#include <QXmlStreamReader>

namespace {
// Trimmed and upper-cased; an eight-character ARGB loses its first two characters ("ffff0000"
// gives "FF0000"), six stay, any other length gives an empty string.
QString rgb_of(const QString &argb)
{
    QString text = argb.trimmed().toUpper();
    if (text.size() == 8)
        text = text.mid(2);
    return text.size() == 6 ? text : QString();
}

// A flag with no val, such as <b/>, counts as on.
bool flag_on(const QXmlStreamReader &xml)
{
    const QString value = XlsxPackage::attribute(xml, "val");
    return value.isNull() || SheetLayoutReader::parse_flag(value);
}
} // namespace

void LayoutPartsReader::read_notes(XlsxPackage &package, const QString &part, SheetLayout *layout)
{
    QVector<SheetLayout::Note> notes;
    try {
        package.parse_part(part, false, [&](QXmlStreamReader &xml) {
            QStringList authors;
            bool in_author = false;
            bool in_comment = false;
            SheetLayout::Note note;
            while (XlsxPackage::next(xml, part)) {
                if (xml.isStartElement()) {
                    if (XlsxPackage::name_is(xml, "author")) {
                        in_author = true;
                        // Each author element adds an entry, even an empty one, so authorId
                        // indexes follow file order; its text comes from t children or direct
                        // characters.
                        authors.append(QString());
                    } else if (XlsxPackage::name_is(xml, "comment")) {
                        SheetLayout::Range range;
                        // An unreadable ref leaves in_comment false, so the comment's text is
                        // dropped and no note is added when it closes.
                        in_comment = SheetLayoutReader::parse_range(
                            XlsxPackage::attribute(xml, "ref"), &range);
                        note = SheetLayout::Note();
                        note.row = range.top;
                        note.col = range.left;
                        // toInt gives 0 for a missing or malformed authorId, so such a comment
                        // takes the first author; an id outside the list leaves the author empty.
                        const int author = XlsxPackage::attribute(xml, "authorId").toInt();
                        if (author >= 0 && author < authors.size())
                            note.author = authors.at(author);
                    } else if (XlsxPackage::name_is(xml, "rPh")) {
                        // rPh is skipped whole, so its t text never joins a note or an author.
                        XlsxPackage::skip(xml, part);
                    } else if (XlsxPackage::name_is(xml, "t")) {
                        QString text;
                        // The callback given to read_text throws XlsxError, which ends the parse
                        // in the catch below.
                        XlsxPackage::read_text(xml, part, &text,
                                               [] { throw XlsxError(QString()); });
                        if (in_comment)
                            note.text += XlsxCellValue::decode_escapes(text);
                        else if (in_author && !authors.isEmpty())
                            authors.last() += text;
                    }
                } else if (xml.isCharacters() && in_author && !authors.isEmpty()) {
                    authors.last() += xml.text();
                } else if (xml.isEndElement()) {
                    if (XlsxPackage::name_is(xml, "author")) {
                        in_author = false;
                    } else if (XlsxPackage::name_is(xml, "comment") && in_comment) {
                        in_comment = false;
                        notes.append(note);
                    }
                }
            }
        });
    } catch (const XlsxError &) {
        // The notes that were read whole stay.
    }
    layout->notes += notes;
}

QVector<LayoutPartsReader::Look> LayoutPartsReader::read_looks(XlsxPackage &package,
                                                               const QString &part)
{
    QVector<Look> looks;
    try {
        package.parse_part(part, false, [&](QXmlStreamReader &xml) {
            bool in_list = false;
            bool in_font = false;
            bool in_fill = false;
            bool in_border = false;
            // Points into the last Look while a left, right, top or bottom element of a border is
            // open; reset when that element ends.
            SheetLayout::ConditionalRule::Edge *edge = nullptr;
            while (XlsxPackage::next(xml, part)) {
                if (xml.isStartElement()) {
                    if (XlsxPackage::name_is(xml, "dxfs")) {
                        in_list = true;
                    } else if (!in_list) {
                        continue;
                    } else if (XlsxPackage::name_is(xml, "dxf")) {
                        looks.append(Look());
                    } else if (looks.isEmpty()) {
                        continue;
                    } else if (XlsxPackage::name_is(xml, "font")) {
                        in_font = true;
                    } else if (XlsxPackage::name_is(xml, "fill")) {
                        in_fill = true;
                    } else if (in_font && XlsxPackage::name_is(xml, "b")) {
                        looks.last().bold = flag_on(xml);
                    } else if (in_font && XlsxPackage::name_is(xml, "i")) {
                        looks.last().italic = flag_on(xml);
                    } else if (in_font && XlsxPackage::name_is(xml, "color")) {
                        looks.last().font_color = rgb_of(XlsxPackage::attribute(xml, "rgb"));
                    } else if (in_font && XlsxPackage::name_is(xml, "u")) {
                        // A u without val means single; "none" clears it; other values are kept as
                        // written.
                        const QString kind = XlsxPackage::attribute(xml, "val");
                        looks.last().underline = kind.isNull() ? QStringLiteral("single") : kind;
                        if (kind == QLatin1String("none"))
                            looks.last().underline.clear();
                    } else if (in_font && XlsxPackage::name_is(xml, "strike")) {
                        looks.last().strike = flag_on(xml);
                    } else if (XlsxPackage::name_is(xml, "numFmt")) {
                        // numFmt is taken anywhere inside a dxf, not only within font or fill.
                        looks.last().number_format = XlsxPackage::attribute(xml, "formatCode");
                    } else if (XlsxPackage::name_is(xml, "border")) {
                        in_border = true;
                    } else if (in_border && edge && XlsxPackage::name_is(xml, "color")) {
                        edge->color = rgb_of(XlsxPackage::attribute(xml, "rgb"));
                    } else if (in_border) {
                        Look &look = looks.last();
                        // Any other border child, such as diagonal, sets edge to null, so a color
                        // under it is ignored.
                        edge = XlsxPackage::name_is(xml, "left")     ? &look.left_edge
                               : XlsxPackage::name_is(xml, "right")  ? &look.right_edge
                               : XlsxPackage::name_is(xml, "top")    ? &look.top_edge
                               : XlsxPackage::name_is(xml, "bottom") ? &look.bottom_edge
                                                                     : nullptr;
                        if (edge)
                            edge->style = XlsxPackage::attribute(xml, "style");
                    } else if (in_fill
                               && (XlsxPackage::name_is(xml, "bgColor")
                                   || XlsxPackage::name_is(xml, "fgColor"))) {
                        // A solid fill of a differential style names its colour as either.
                        const QString rgb = rgb_of(XlsxPackage::attribute(xml, "rgb"));
                        // An empty result is skipped, so the last colour with a readable rgb wins.
                        if (!rgb.isEmpty())
                            looks.last().fill_color = rgb;
                    }
                } else if (xml.isEndElement()) {
                    if (XlsxPackage::name_is(xml, "dxfs"))
                        in_list = false;
                    else if (XlsxPackage::name_is(xml, "font"))
                        in_font = false;
                    else if (XlsxPackage::name_is(xml, "fill"))
                        in_fill = false;
                    else if (XlsxPackage::name_is(xml, "border"))
                        in_border = false;
                    else if (edge
                             && (XlsxPackage::name_is(xml, "left")
                                 || XlsxPackage::name_is(xml, "right")
                                 || XlsxPackage::name_is(xml, "top")
                                 || XlsxPackage::name_is(xml, "bottom")))
                        edge = nullptr;
                }
            }
        });
    } catch (const XlsxError &) {
        // Conditional formats then show no look of their own.
    }
    // As looks is filled in place, an XlsxError still returns the looks appended before it.
    return looks;
}

void LayoutPartsReader::Look::apply_to(SheetLayout::ConditionalRule *rule) const
{
    // Each field is overwritten, empty ones too, so nothing of an earlier look stays on the rule.
    rule->fill_color = fill_color;
    rule->font_color = font_color;
    rule->bold = bold;
    rule->italic = italic;
    rule->underline = underline;
    rule->strike = strike;
    rule->left_edge = left_edge;
    rule->right_edge = right_edge;
    rule->top_edge = top_edge;
    rule->bottom_edge = bottom_edge;
    rule->number_format = number_format;
}
