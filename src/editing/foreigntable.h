#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// A table that another program put on the clipboard, as rows of cell texts: from its HTML (the
// first table in it: rows, header and data cells, line breaks inside cells, a cell spanning
// several columns or rows filling the first of them), or from tab-separated text (fields in
// double quotes may hold tabs, line feeds and doubled quotes).
class ForeignTable
{
public:
    // Nothing when the HTML holds no table.
    static std::optional<QVector<QStringList>> from_html(const QString &html);
    static QVector<QStringList> from_tsv(const QString &text);
    // Rows of texts as tab-separated text, quoting the fields that need it, a line feed after
    // each row.
    static QString to_tsv(const QVector<QStringList> &rows);
};
