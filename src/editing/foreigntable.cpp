/*
 * Turns tables that other programs put on the clipboard into rows of cell texts, and rows of texts
 * back into tab-separated text. from_html lets QTextDocument parse the HTML, takes the first table
 * found among its frames and reads each cell's plain text. from_tsv reads quoted and unquoted
 * fields in a single pass over the characters. to_tsv quotes fields so that from_tsv reads the
 * same fields back. The functions share no state.
 */
#include "editing/foreigntable.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextTable>

namespace {

// Searches the child frames in document order and descends into each non-table frame before its
// next sibling; once a table is found it is returned, so tables nested inside it are never
// reached.
QTextTable *first_table(QTextFrame *frame)
{
    for (QTextFrame *child : frame->childFrames()) {
        if (auto *table = qobject_cast<QTextTable *>(child))
            return table;
        if (QTextTable *inner = first_table(child))
            return inner;
    }
    return nullptr;
}

} // namespace

std::optional<QVector<QStringList>> ForeignTable::from_html(const QString &html)
{
    // This quick text test avoids building a document for HTML that has no table tag.
    if (!html.contains(QLatin1String("<table"), Qt::CaseInsensitive))
        return std::nullopt;
    QTextDocument document;
    document.setHtml(html);
    QTextTable *table = first_table(document.rootFrame());
    if (!table)
        return std::nullopt;
    // Each table row gets one list, which holds exactly columns() entries until the trailing empty
    // cells are trimmed.
    QVector<QStringList> rows(table->rows());
    for (int row = 0; row < table->rows(); ++row) {
        QStringList &cells = rows[row];
        for (int col = 0; col < table->columns(); ++col) {
            const QTextTableCell cell = table->cellAt(row, col);
            // A spanning cell gives its text to its first place only.
            if (!cell.isValid() || cell.row() != row || cell.column() != col) {
                // Covered places still get an empty string so that later columns stay in line.
                cells.append(QString());
                continue;
            }
            // The selection runs from the cell's first to its last cursor position, so it holds
            // exactly that cell's content.
            QTextCursor cursor = cell.firstCursorPosition();
            cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
            // Paragraphs and line breaks inside the cell become line feeds; the spaces that
            // HTML keeps non-breaking stay spaces.
            QString text = cursor.selection().toPlainText();
            text.replace(QChar(0x00A0), QLatin1Char(' '));
            text.replace(QChar::LineSeparator, QLatin1Char('\n'));
            text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
            // trimmed also drops the line feeds that leading or trailing paragraphs leave behind.
            cells.append(text.trimmed());
        }
    }
    // Empty cells at the ends of rows hold nothing to paste.
    for (QStringList &cells : rows) {
        while (!cells.isEmpty() && cells.last().isEmpty())
            cells.removeLast();
    }
    // Rows that end up empty stay in the result, so blank table rows keep their place.
    return rows;
}

QVector<QStringList> ForeignTable::from_tsv(const QString &text)
{
    QVector<QStringList> rows;
    QStringList row;
    QString field;
    // quoted means the parser is inside a double-quoted field; field_started means the field
    // already has a character or an opening quote, so any later quote is literal, e.g. a"b stays
    // a"b.
    bool quoted = false;
    bool field_started = false;
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // Inside quotes, a doubled quote stands for one quote and a single quote closes
                // the quoting; what follows it is appended unquoted, so "ab"c gives abc.
                if (i + 1 < size && text.at(i + 1) == QLatin1Char('"')) {
                    field.append(c);
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field.append(c);
            }
            continue;
        }
        if (c == QLatin1Char('"') && !field_started) {
            quoted = true;
            field_started = true;
        } else if (c == QLatin1Char('\t')) {
            row.append(field);
            field.clear();
            field_started = false;
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            // A CR LF pair ends one row, not two; a lone CR or a lone LF also ends a row.
            if (c == QLatin1Char('\r') && i + 1 < size && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            row.append(field);
            rows.append(row);
            row.clear();
            field.clear();
            field_started = false;
        } else {
            field.append(c);
            field_started = true;
        }
    }
    // The last row needs no line feed after it.
    if (field_started || !field.isEmpty() || !row.isEmpty()) {
        // After a final tab the row still gets its empty last field; after a final line feed
        // nothing is pending, so no empty row is added.
        row.append(field);
        rows.append(row);
    }
    return rows;
}

QString ForeignTable::to_tsv(const QVector<QStringList> &rows)
{
    QString out;
    for (const QStringList &row : rows) {
        for (int i = 0; i < row.size(); ++i) {
            if (i > 0)
                out.append(QLatin1Char('\t'));
            QString field = row.at(i);
            // Only fields holding a tab, a CR, an LF or a quote are quoted, and their inner quotes
            // are doubled, e.g. a"b becomes "a""b".
            if (field.contains(QLatin1Char('\t')) || field.contains(QLatin1Char('\n'))
                || field.contains(QLatin1Char('"')) || field.contains(QLatin1Char('\r'))) {
                field.replace(QLatin1String("\""), QLatin1String("\"\""));
                field = QLatin1Char('"') + field + QLatin1Char('"');
            }
            out.append(field);
        }
        // Every row ends with a line feed, the last one too; an empty row gives a bare line feed,
        // which from_tsv reads back as one empty field.
        out.append(QLatin1Char('\n'));
    }
    return out;
}
