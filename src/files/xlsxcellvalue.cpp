/*
 * Reads cell texts as the sheet's XML gives them, in UTF-8 bytes: type attributes, numbers, cell
 * references and runs of digits, with escapes left to XlsxTextCodec. number() returns short
 * integer texts byte for byte and sends every other text through CellNumberText. Every function is
 * static and keeps no state.
 */
#include "files/xlsxcellvalue.h"

#include "cells/celladdress.h"
#include "files/cellnumbertext.h"
#include "files/xlsxtextcodec.h"

namespace {
bool is_digit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool is_ascii_letter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
           || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

// Space and tab through carriage return, as std::isspace takes them in the C locale.
bool is_ascii_space(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}
} // namespace

XlsxCellValue::Type XlsxCellValue::type(std::string_view text)
{
    if (text.empty() || text == "n")
        return Type::number;
    if (text == "s")
        return Type::shared_string;
    if (text == "b")
        return Type::boolean;
    if (text == "d")
        return Type::date;
    return Type::other;
}

QString XlsxCellValue::number(std::string_view text, bool *is_number)
{
    if (is_number)
        *is_number = true;
    // The fast path takes at most 15 characters, an optional minus and no leading zero: "42" and
    // "0" come back as they are, while "007", "-0" and "1.5" are parsed.
    const int size = int(text.size());
    if (size > 0 && size <= 15) {
        int i = text[0] == '-' ? 1 : 0;
        bool plain = i < size && (text[i] != '0' || i + 1 == size);
        for (; plain && i < size; ++i)
            plain = text[i] >= '0' && text[i] <= '9';
        if (plain && text != "-0")
            return QString::fromLatin1(text.data(), size);
    }
    double value = 0;
    // ASCII text is trimmed of ASCII blanks and parsed from its bytes; other text is decoded from
    // UTF-8 first.
    bool ascii = true;
    for (const char c : text)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    bool read = false;
    if (ascii) {
        std::string_view trimmed = text;
        while (!trimmed.empty() && is_ascii_space(trimmed.front()))
            trimmed.remove_prefix(1);
        while (!trimmed.empty() && is_ascii_space(trimmed.back()))
            trimmed.remove_suffix(1);
        read = CellNumberText::parse_file_number(trimmed.data(), int(trimmed.size()), &value);
    } else {
        // Blanks beyond ASCII around a number are trimmed too.
        read = CellNumberText::parse_file_number(QString::fromUtf8(text.data(), size).trimmed(),
                                                 &value);
    }
    // Text that is no number comes back whole, untrimmed.
    if (!read) {
        if (is_number)
            *is_number = false;
        return QString::fromUtf8(text.data(), size);
    }
    // Negative zero is zero to every reader; its text would go back into a file as a text.
    if (value == 0)
        value = 0;
    return CellNumberText::from_double(value);
}

// Letters then digits and nothing else: "B3" gives row 2, column 1, while "B", "3", "B0" and "B3x"
// give false and leave both outputs unchanged.
bool XlsxCellValue::parse_reference(QStringView text, qint64 *row, qint64 *column)
{
    // Beyond this the letters or digits name nothing the format holds; the running values stay
    // far from overflowing.
    constexpr qint64 cap = qint64(1) << 40;
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size && is_ascii_letter(text[i]))
        ++i;
    if (i == 0 || i == size)
        return false;
    const qint64 letters = CellAddress::column_number(text.left(i), cap + 1);
    if (letters > cap)
        return false;
    qint64 number = 0;
    const qsizetype digits = i;
    // Checking after each digit keeps number at most 2^40 before the next multiply by ten.
    while (i < size && is_digit(text[i])) {
        number = number * 10 + (text[i].unicode() - '0');
        if (number > cap)
            return false;
        ++i;
    }
    if (i != size || i == digits || number == 0)
        return false;
    *row = number - 1;
    *column = letters - 1;
    return true;
}

bool XlsxCellValue::plain_digits(std::string_view text, int max_length)
{
    if (text.empty() || int(text.size()) > max_length)
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Each byte is taken as a digit unchecked, so the text must be one plain_digits accepted.
qint64 XlsxCellValue::digits_value(std::string_view text)
{
    qint64 value = 0;
    for (const char c : text)
        value = value * 10 + (c - '0');
    return value;
}

QString XlsxCellValue::decode_escapes(const QString &text)
{
    return XlsxTextCodec::decode(text);
}
