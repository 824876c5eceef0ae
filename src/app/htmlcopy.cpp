/*
 * Turns a block of copied cell records into an HTML table for the clipboard. table walks the rows
 * and cells and writes each cell's look twice: as inline CSS built by css, and as the older align,
 * valign, bgcolor, font and b/i/u/s markup. Cells that show a number also get sdval and sdnum. The
 * helpers escape text so it cannot break out of the markup, and map the sheet's alignment keys to
 * CSS words.
 */
#include "app/htmlcopy.h"

#include "app/showntext.h"
#include "cells/cellstyles.h"
#include "formula/numbertext.h"

#include <QColor>
#include <QStringList>

#include <cmath>

namespace {

QString escaped(const QString &text)
{
    // Qt's toHtmlEscaped leaves single quotes alone, so they are escaped here too. CRLF must be
    // replaced before the lone LF: the other way round, "a\r\nb" would keep its CR as "a\r<br>b".
    QString out = text.toHtmlEscaped();
    out.replace(QLatin1Char('\''), QLatin1String("&#39;"));
    out.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
    out.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return out;
}

// An unparsable colour gives an empty string, which callers take as nothing to write. A valid one
// comes back as #rrggbb.
QString colour_name(const QString &name)
{
    const QColor colour(name);
    return colour.isValid() ? colour.name() : QString();
}

// Our alignment keys as CSS says them; center_across and fill have no CSS of their own.
QString horizontal(const QString &align)
{
    if (align == QLatin1String("center") || align == QLatin1String("center_across"))
        return QStringLiteral("center");
    if (align == QLatin1String("right"))
        return QStringLiteral("right");
    if (align == QLatin1String("justify"))
        return QStringLiteral("justify");
    if (align == QLatin1String("left") || align == QLatin1String("fill"))
        return QStringLiteral("left");
    // Empty or unknown keys give nothing, which leaves css free to right-align numbers.
    return QString();
}

// Called only when the cell holds a vertical alignment key. Any value other than top or center,
// empty included, becomes bottom.
QString vertical(const QString &align)
{
    if (align == QLatin1String("top"))
        return QStringLiteral("top");
    if (align == QLatin1String("center"))
        return QStringLiteral("middle");
    return QStringLiteral("bottom");
}

} // namespace

QString HtmlCopy::css(const CellRecord &record)
{
    const CellStyles &styles = record.styles;
    QStringList parts;
    if (styles.bold())
        parts << QStringLiteral("font-weight:bold");
    if (styles.italic())
        parts << QStringLiteral("font-style:italic");
    QStringList lines;
    if (styles.flag(CellStyles::underline_key))
        lines << QStringLiteral("underline");
    if (styles.flag(CellStyles::strike_key))
        lines << QStringLiteral("line-through");
    if (!lines.isEmpty())
        parts << QStringLiteral("text-decoration:") + lines.join(QLatin1Char(' '));
    if (const QString family = styles.text_value(CellStyles::font_name_key); !family.isEmpty()) {
        QString quoted = family;
        // Quotes and semicolons are dropped so the name cannot close the quoted value or start
        // another declaration: Arial;color:red becomes 'Arialcolor:red'.
        quoted.remove(QLatin1Char('\'')).remove(QLatin1Char('"')).remove(QLatin1Char(';'));
        parts << QStringLiteral("font-family:'%1'").arg(quoted);
    }
    if (const double size = styles.font_size(); size > 0)
        parts << QStringLiteral("font-size:%1pt").arg(size);
    // A colour the number format picks ([Red]) wins over the cell's own, as on the sheet.
    QColor format_colour;
    // Called only for the colour it reports; the shown text is thrown away here.
    ShownText::shown(record.text, styles, &format_colour);
    const QString text_colour
        = format_colour.isValid() ? format_colour.name() : colour_name(styles.text_color());
    if (!text_colour.isEmpty())
        parts << QStringLiteral("color:") + text_colour;
    if (const QString background = colour_name(styles.bg_color()); !background.isEmpty())
        parts << QStringLiteral("background-color:") + background;
    QString align = horizontal(styles.text_value(CellStyles::h_align_key));
    // Numbers stand at the right unless the cell says otherwise, as they do on the sheet.
    if (align.isEmpty() && ShownText::shows_number(record.text, styles))
        align = QStringLiteral("right");
    if (!align.isEmpty())
        parts << QStringLiteral("text-align:") + align;
    if (styles.contains(CellStyles::v_align_key))
        parts << QStringLiteral("vertical-align:")
                     + vertical(styles.text_value(CellStyles::v_align_key));
    if (styles.flag(CellStyles::wrap_key))
        parts << QStringLiteral("white-space:normal");
    // Declarations are joined with semicolons and no trailing one. table relies on this when it
    // cuts a value out up to the next semicolon.
    return parts.join(QLatin1Char(';'));
}

QString HtmlCopy::table(const CellBlock &block)
{
    QString html = QStringLiteral(
        "<html><head><meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\">"
        "</head><body><table border=\"0\" cellspacing=\"0\">");
    for (const CellRecordRow &row : block) {
        html += QLatin1String("<tr>");
        for (const std::optional<CellRecord> &element : row) {
            if (!element) {
                // A missing record still takes an empty cell, so the cells after it stay in their
                // columns.
                html += QLatin1String("<td></td>");
                continue;
            }
            const CellStyles &styles = element->styles;
            html += QLatin1String("<td");
            // Browsers and word processors read the style; LibreOffice reads only the older
            // attributes and tags, so the look is written both ways.
            const QString style = css(*element);
            // 11 and 15 are the lengths of "text-align:" and "vertical-align:", and the value runs
            // to the next semicolon or the end. For font-weight:bold;text-align:right this writes
            // align="right".
            if (const int at = style.indexOf(QLatin1String("text-align:")); at >= 0)
                html += QStringLiteral(" align=\"%1\"")
                            .arg(style.mid(at + 11).section(QLatin1Char(';'), 0, 0));
            if (const int at = style.indexOf(QLatin1String("vertical-align:")); at >= 0)
                html += QStringLiteral(" valign=\"%1\"")
                            .arg(style.mid(at + 15).section(QLatin1Char(';'), 0, 0));
            if (const QString background = colour_name(styles.bg_color()); !background.isEmpty())
                html += QStringLiteral(" bgcolor=\"%1\"").arg(background);
            if (ShownText::shows_number(element->text, styles)) {
                const std::optional<double> number = NumberText::read(element->text);
                // Infinite and NaN values get no sdval.
                if (number && std::isfinite(*number)) {
                    // The shortest digits that read back as the same number.
                    QString digits = QString::number(*number, 'g', 15);
                    // 15 significant digits suffice for most values, and 17 always read back
                    // exactly. 0.1 stays 0.1. But 0.1+0.2 prints as 0.3 at 15 digits, which reads
                    // back as a different double, so 0.30000000000000004 is written.
                    if (digits.toDouble() != *number)
                        digits = QString::number(*number, 'g', 17);
                    html += QStringLiteral(" sdval=\"%1\"").arg(digits);
                    // The format in LibreOffice's own attribute: languages, then the code.
                    if (const QString code = styles.number_format(); !code.isEmpty())
                        html += QStringLiteral(" sdnum=\"1033;1033;%1\"").arg(escaped(code));
                }
            }
            // Escaped so a double quote, & or < in the style stays inside the attribute.
            if (!style.isEmpty())
                html += QStringLiteral(" style=\"") + style.toHtmlEscaped() + QLatin1Char('"');
            html += QLatin1Char('>');
            QColor format_colour;
            // The text is escaped before any tag wraps it, so its own angle brackets stay text and
            // its line breaks become <br>.
            QString content = escaped(ShownText::shown(element->text, styles, &format_colour));
            const QString colour
                = format_colour.isValid() ? format_colour.name() : colour_name(styles.text_color());
            const QString family = styles.text_value(CellStyles::font_name_key);
            if (!colour.isEmpty() || !family.isEmpty()) {
                QString font = QStringLiteral("<font");
                if (!family.isEmpty())
                    font += QStringLiteral(" face=\"%1\"").arg(escaped(family));
                if (!colour.isEmpty())
                    font += QStringLiteral(" color=\"%1\"").arg(colour);
                content = font + QLatin1Char('>') + content + QLatin1String("</font>");
            }
            // Each tag wraps everything built so far, so the last one listed ends up outermost. A
            // bold, italic, struck cell becomes <b><i><s><font …>text</font></s></i></b>.
            const std::pair<bool, const char *> tags[] = {
                {styles.flag(CellStyles::strike_key), "s"},
                {styles.flag(CellStyles::underline_key), "u"},
                {styles.italic(), "i"},
                {styles.bold(), "b"},
            };
            for (const auto &[on, tag] : tags) {
                if (on)
                    content = QStringLiteral("<%1>%2</%1>").arg(QLatin1String(tag), content);
            }
            html += content;
            html += QLatin1String("</td>");
        }
        html += QLatin1String("</tr>");
    }
    html += QLatin1String("</table></body></html>");
    return html;
}
