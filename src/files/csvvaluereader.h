#pragma once

#include "files/csvformat.h"
#include "files/repeatedtexts.h"

#include <QString>

// What one field of a delimited text file holds, read in the file's own conventions: numbers with
// its decimal and thousands separators (-1 250,50), percentages, dates in its date order and times
// become the number texts that cells hold, with the number format that shows them as written.
// Other fields stay texts; so do numbers with leading zeros (0012345) and digit strings longer
// than a double holds exactly (more than 15 digits), which are codes rather than amounts.
class CsvValueReader
{
public:
    struct Value
    {
        QString text;
        // The number format the cell takes; null for none, "@" for a text that would otherwise
        // read as a number in the editor.
        QString format;
    };

    explicit CsvValueReader(const CsvFormat &format);

    // `column`, from 0, lets the cells of a column that repeat a value share its text; a
    // negative column shares nothing.
    Value read(const QString &field, int column = -1) const
    {
        return read(field.constData(), field.size(), column);
    }
    Value read(const QChar *field, int size, int column = -1) const;

    // Only the number part: the value of a field that reads as a plain number (no percentage,
    // no date); false otherwise.
    bool read_number(const QString &field, double *value) const;

private:
    bool _read_date(const QChar *begin, const QChar *end, int column, Value *value) const;
    // A value's text, shared with an equal one of the column where it has one.
    QString _text(int column, QStringView text) const;
    QString _text(int column, QLatin1String text) const;
    static bool _is_digit_code(const QChar *field, int size);
    static bool _read_time(const QChar *begin, const QChar *end, int *seconds);
    // The number a field holds; `text`, when given, may receive its number text straight from
    // the digits, in which case `value` is not set.
    bool _number(const QChar *begin,
                 const QChar *end,
                 double *value,
                 bool *percent,
                 int *decimals,
                 QString *text = nullptr,
                 int column = -1) const;

    CsvFormat _format;
    // Reading a value is no change to the reader; sharing texts is only a saving.
    mutable RepeatedTexts _repeated;
};
