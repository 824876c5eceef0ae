#pragma once

#include "editing/cellrecord.h"

#include <QByteArray>
#include <QString>

#include <climits>
#include <optional>

// The clipboard forms of a block of cell records: the one-line JSON text that copy writes and
// paste reads, and an HTML table of the shown texts for other programs.
class ClipboardCodec
{
public:
    // The block as one line of pure-ASCII JSON: ", " and ": " separators, record members and
    // style keys in their order, everything outside printable ASCII escaped as \u with four
    // lower-case hex digits.
    static QString write_block(const CellBlock &block);

    // The block that the text holds, or nothing when the text is not a block (then it is plain
    // text). The whole text is examined; rows from max_rows on and elements from max_cols on are
    // checked but not kept, so a huge block pasted near the sheet's edge costs no memory per
    // dropped cell.
    static std::optional<CellBlock>
    read_block(const QString &text, int max_rows = INT_MAX, int max_cols = INT_MAX);
    static std::optional<CellBlock>
    read_block(const QByteArray &utf8, int max_rows = INT_MAX, int max_cols = INT_MAX);

    // A table with one row per block row and one cell per element, holding the records' shown
    // texts, HTML-escaped; a missing record gives an empty cell.
    static QString write_html(const CellBlock &block);

    // A JSON string literal of the text, quotes included, escaped as write_block does.
    static void append_json_string(QByteArray &out, const QString &text);
};
