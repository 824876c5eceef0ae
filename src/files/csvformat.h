#pragma once

#include <QChar>
#include <QString>

class QTextCodec;

// How a delimited text file is read or written: its encoding, separator and quoting, and the
// conventions its numbers and dates follow. A plain value; CsvSniffer guesses one from a file.
struct CsvFormat
{
    enum class Encoding { utf8, utf16le, utf16be, cp1251, koi8r };
    enum class DateOrder { day_month_year, year_month_day, month_day_year };
    enum class Thousands { space, no_break_space, none };

    Encoding encoding = Encoding::utf8;
    QChar separator = QLatin1Char(';');
    // The character that quotes a field, or a null character when fields are never quoted.
    QChar quote = QLatin1Char('"');
    // ',' or '.'.
    QChar decimal = QLatin1Char(',');
    Thousands thousands = Thousands::space;
    DateOrder date_order = DateOrder::day_month_year;
    // The first record that becomes a row, from 1: the ones before it are headers to skip.
    int first_row = 1;
    // Every field stays the text it is, with no reading as numbers or dates.
    bool columns_as_text = false;
    // When written: a byte order mark first, so that other programs recognise UTF-8.
    bool byte_order_mark = true;

    static QTextCodec *codec(Encoding encoding);
    // The name shown to the user ("UTF-8", "Windows-1251").
    static QString encoding_name(Encoding encoding);

    bool operator==(const CsvFormat &other) const;
    bool operator!=(const CsvFormat &other) const { return !(*this == other); }
};
