#include "cells/celladdress.h"

#include <QChar>
#include <QVector>

#include <climits>
#include <cstdint>

QString CellAddress::column_name(int col)
{
    QString letters;
    // int is at most 7 letters long in bijective base 26.
    QChar buffer[8];
    int start = 8;
    long long c = col;
    while (c >= 0) {
        buffer[--start] = QChar(static_cast<ushort>('A' + c % 26));
        c = c / 26 - 1;
    }
    letters.append(buffer + start, 8 - start);
    return letters;
}

QString CellAddress::name(int row, int col)
{
    return column_name(col) + QString::number(static_cast<long long>(row) + 1);
}

std::int64_t CellAddress::column_number(QStringView letters, std::int64_t cap)
{
    std::int64_t number = 0;
    const qsizetype size = letters.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t cp = letters[i].unicode();
        if (QChar::isHighSurrogate(cp) && i + 1 < size && letters[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(letters[i], letters[i + 1]);
            ++i;
        }
        if (cp >= 'a' && cp <= 'z')
            cp -= 'a' - 'A';
        number = std::min(cap, number * 26 + (static_cast<std::int64_t>(cp) - 64));
    }
    return number;
}

std::optional<std::pair<int, int>> CellAddress::parse(const QString &text)
{
    // Past this every value is saturated anyway; keeping the running value below it avoids
    // overflow.
    constexpr std::int64_t cap = static_cast<std::int64_t>(INT_MAX) + 1;

    QString letters;
    std::int64_t row_value = 0;
    bool has_digit = false;
    const QVector<uint> code_points = text.toUcs4();
    for (uint cp : code_points) {
        if (QChar::isLetter(cp)) {
            if (QChar::requiresSurrogates(cp)) {
                letters.append(QChar(QChar::highSurrogate(cp)));
                letters.append(QChar(QChar::lowSurrogate(cp)));
            } else {
                letters.append(QChar(static_cast<ushort>(cp)));
            }
            continue;
        }
        const int digit = QChar::digitValue(cp);
        if (digit < 0)
            continue;
        // A digit that is not a decimal digit, such as a superscript two, makes the name
        // unreadable.
        if (QChar::category(cp) != QChar::Number_DecimalDigit)
            return std::nullopt;
        has_digit = true;
        row_value = std::min(cap, row_value * 10 + digit);
    }
    if (letters.isEmpty() || !has_digit)
        return std::nullopt;

    // Full Unicode upper-casing may change the number of letters (ß becomes SS).
    const std::int64_t col_value = column_number(letters.toUpper(), cap);
    const int col = static_cast<int>(std::min<std::int64_t>(col_value - 1, INT_MAX));
    const int row = static_cast<int>(std::min<std::int64_t>(row_value - 1, INT_MAX));
    return std::make_pair(col, row);
}
