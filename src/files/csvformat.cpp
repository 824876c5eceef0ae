/*
 * Maps each Encoding to its Qt codec and to the name shown to the user, and compares formats field
 * by field.
 */
#include "files/csvformat.h"

#include <QTextCodec>

QTextCodec *CsvFormat::codec(Encoding encoding)
{
    // utf8 breaks out to the UTF-8 return after the switch, and any value outside the enumerators
    // ends there too.
    switch (encoding) {
    case Encoding::utf16le:
        return QTextCodec::codecForName("UTF-16LE");
    case Encoding::utf16be:
        return QTextCodec::codecForName("UTF-16BE");
    case Encoding::cp1251:
        return QTextCodec::codecForName("windows-1251");
    case Encoding::koi8r:
        return QTextCodec::codecForName("KOI8-R");
    case Encoding::utf8:
        break;
    }
    return QTextCodec::codecForName("UTF-8");
}

QString CsvFormat::encoding_name(Encoding encoding)
{
    switch (encoding) {
    case Encoding::utf16le:
        return QStringLiteral("UTF-16LE");
    case Encoding::utf16be:
        return QStringLiteral("UTF-16BE");
    case Encoding::cp1251:
        return QStringLiteral("Windows-1251");
    case Encoding::koi8r:
        return QStringLiteral("KOI8-R");
    case Encoding::utf8:
        break;
    }
    return QStringLiteral("UTF-8");
}

bool CsvFormat::operator==(const CsvFormat &other) const
{
    // All nine data fields take part, and a field added to the struct is ignored here until it is
    // listed.
    return encoding == other.encoding && separator == other.separator && quote == other.quote
           && decimal == other.decimal && thousands == other.thousands
           && date_order == other.date_order && first_row == other.first_row
           && columns_as_text == other.columns_as_text && byte_order_mark == other.byte_order_mark;
}
