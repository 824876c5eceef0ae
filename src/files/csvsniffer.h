#pragma once

#include "files/csvformat.h"

#include <QByteArray>
#include <QString>

// Guesses how a delimited text file is written from its first bytes: the encoding (a byte order
// mark, else valid UTF-8, else the Cyrillic single-byte encoding whose letters read most like
// Russian), the separator that splits the first lines into the steadiest number of columns, and
// the decimal separator and date order its numbers and dates use.
class CsvSniffer
{
public:
    // Bytes of the file's start that the guesses look at.
    static constexpr int head_size = 64 * 1024;

    // `suffix`: the file's suffix; a .tsv file whose lines give no better answer is split at tabs.
    static CsvFormat guess(const QByteArray &head, const QString &suffix = QString());

    static CsvFormat::Encoding guess_encoding(const QByteArray &head);
    // Bytes that a byte order mark of the encoding takes at the start of `bytes`, or 0.
    static int byte_order_mark(const QByteArray &bytes, CsvFormat::Encoding encoding);
    // The head decoded, without its byte order mark; an incomplete character at its end is
    // dropped.
    static QString decode(const QByteArray &head, CsvFormat::Encoding encoding);
    static QChar guess_separator(const QString &text, QChar quote, const QString &suffix);
};
