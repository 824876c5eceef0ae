/*
 * Turns one field into a cell value by trying, in order, a number (perhaps a percentage), a date
 * with an optional time, and a time of day, and otherwise keeps the field's text. Each parser
 * walks QChar pointers over the trimmed field and succeeds only when it consumes all of it.
 * _number copies the number as ASCII into a fixed buffer for std::from_chars, or for short plain
 * numbers returns those digits as the number text. Texts that a column repeats go through
 * _repeated, the only state, which is mutable so that reading stays const.
 */
#include "files/csvvaluereader.h"

#include "files/cellnumbertext.h"

#include <QDate>

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

bool is_blank(ushort c)
{
    // Blanks trimmed from a field's ends and allowed before a percent sign: space, tab, no-break
    // space and narrow no-break space.
    return c == ' ' || c == '\t' || c == 0x00A0 || c == 0x202F;
}

bool is_digit(ushort c)
{
    return c >= '0' && c <= '9';
}

// Digits from `p`, at most `most` of them; -1 when there are none.
int digits(const QChar *&p, const QChar *end, int most)
{
    // Advances `p` past what it reads, so callers get the width from the pointer difference.
    // `most` caps the width and leaves any further digits unread.
    int value = 0;
    int count = 0;
    while (p < end && count < most && is_digit(p->unicode())) {
        value = value * 10 + (p->unicode() - '0');
        ++p;
        ++count;
    }
    return count == 0 ? -1 : value;
}

// Spreadsheet serial day 0: 31.12.1899 is day 1 and 01.01.1900 is day 2.
const qint64 serial_zero = QDate(1899, 12, 30).toJulianDay();
constexpr int seconds_per_day = 24 * 60 * 60;

} // namespace

CsvValueReader::CsvValueReader(const CsvFormat &format)
    : _format(format)
{}

QString CsvValueReader::_text(int column, QStringView text) const
{
    return column >= 0 ? _repeated.share(column, text) : text.toString();
}

QString CsvValueReader::_text(int column, QLatin1String text) const
{
    return column >= 0 ? _repeated.share(column, text) : QString(text);
}

bool CsvValueReader::_number(const QChar *p,
                             const QChar *end,
                             double *value,
                             bool *percent,
                             int *decimals,
                             QString *text,
                             int column) const
{
    // The number in the form std::from_chars reads: sign, digits, point, exponent.
    char buffer[64];
    int length = 0;
    *percent = false;
    *decimals = 0;
    // Both the ASCII hyphen and U+2212 MINUS SIGN mean minus. A plus sign is dropped.
    if (p < end && (p->unicode() == '-' || p->unicode() == 0x2212)) {
        buffer[length++] = '-';
        ++p;
    } else if (p < end && p->unicode() == '+') {
        ++p;
    }
    const ushort decimal = _format.decimal.unicode();
    const bool space_groups = _format.thousands == CsvFormat::Thousands::space;
    // An ordinary space groups digits only under Thousands::space; the two no-break spaces group
    // them under any setting but none.
    const bool no_break_groups = _format.thousands != CsvFormat::Thousands::none;
    int whole_digits = 0;
    int group = 0;
    bool grouped = false;
    bool leading_zero = false;
    while (p < end) {
        const ushort c = p->unicode();
        if (is_digit(c)) {
            if (whole_digits == 0 && c == '0')
                leading_zero = true;
            if (length >= 40)
                return false;
            buffer[length++] = char(c);
            ++whole_digits;
            ++group;
            ++p;
            continue;
        }
        const bool separator
            = (c == ' ' && space_groups) || ((c == 0x00A0 || c == 0x202F) && no_break_groups);
        if (!separator)
            break;
        // Groups of three after the first of one to three digits.
        if (whole_digits == 0 || (grouped ? group != 3 : group > 3))
            return false;
        grouped = true;
        group = 0;
        ++p;
    }
    if (whole_digits == 0 || (grouped && group != 3))
        return false;
    // 0012345 is a code, not the number 12345.
    if (leading_zero && whole_digits > 1)
        return false;
    // Only the format's decimal character starts a fraction. With ',' a '.' is left unread and
    // fails the end check, which leaves 16.12.2025 to the date reader.
    if (p < end && p->unicode() == decimal) {
        ++p;
        buffer[length++] = '.';
        while (p < end && is_digit(p->unicode())) {
            if (length >= 60)
                return false;
            buffer[length++] = char(p->unicode());
            ++*decimals;
            ++p;
        }
    } else if (whole_digits > 15) {
        // A longer digit string is an account or card number, which a double would round.
        return false;
    }
    // The exponent takes at most four digits; a fifth stays unread and fails the end check.
    if (p < end && (p->unicode() == 'e' || p->unicode() == 'E')) {
        buffer[length++] = 'e';
        ++p;
        if (p < end && (p->unicode() == '-' || p->unicode() == '+'))
            buffer[length++] = char((p++)->unicode());
        int exponent_digits = 0;
        while (p < end && is_digit(p->unicode()) && exponent_digits < 4) {
            buffer[length++] = char((p++)->unicode());
            ++exponent_digits;
        }
        if (exponent_digits == 0)
            return false;
    }
    // Blanks may sit between the number and its percent sign, as in 12,5 %.
    while (p < end && is_blank(p->unicode()))
        ++p;
    if (p < end && p->unicode() == '%') {
        *percent = true;
        ++p;
    }
    if (p != end)
        return false;
    const bool negative = buffer[0] == '-';
    // Numbers that start with 0, such as 0,5, and all percentages and exponents skip this path and
    // go through a double.
    if (text && !*percent && length < 40 && whole_digits + *decimals <= 15
        && buffer[negative ? 1 : 0] != '0'
        && std::memchr(buffer, 'e', std::size_t(length)) == nullptr) {
        // Up to 15 digits name one double, and no shorter text names the same one: the digits as
        // written, without zeros at the fraction's end, are already the shortest text of the
        // number, and no double needs to be made of them.
        int kept = length;
        // Trailing fraction zeros are cut, then a bare point. With ',' as the decimal separator, 1
        // 250,50 gives 1250.5 and -3,00 gives -3.
        if (*decimals > 0) {
            while (buffer[kept - 1] == '0')
                --kept;
        }
        if (buffer[kept - 1] == '.')
            --kept;
        *text = _text(column, QLatin1String(buffer, kept));
        return true;
    }
    // A percentage is stored as its fraction: 12,5 % gives 0.125.
    double number = 0;
    const auto result = std::from_chars(buffer, buffer + length, number);
    // Leftover characters or a result out of range make the field a text.
    if (result.ec != std::errc() || result.ptr != buffer + length || !std::isfinite(number))
        return false;
    *value = *percent ? number / 100 : number;
    return true;
}

bool CsvValueReader::_read_time(const QChar *p, const QChar *end, int *seconds)
{
    // Hours take one or two digits, and minutes and seconds exactly two: 9:05 reads as 32700
    // seconds, and 9:5 fails.
    const int hours = digits(p, end, 2);
    if (hours < 0 || hours > 23 || p == end || p->unicode() != ':')
        return false;
    ++p;
    const QChar *minutes_start = p;
    const int minutes = digits(p, end, 2);
    if (minutes < 0 || minutes > 59 || p - minutes_start != 2)
        return false;
    int secs = 0;
    if (p < end && p->unicode() == ':') {
        ++p;
        const QChar *seconds_start = p;
        secs = digits(p, end, 2);
        if (secs < 0 || secs > 59 || p - seconds_start != 2)
            return false;
    }
    if (p != end)
        return false;
    *seconds = hours * 3600 + minutes * 60 + secs;
    return true;
}

bool CsvValueReader::_read_date(const QChar *p, const QChar *end, int column, Value *value) const
{
    // Three numbers with one kind of separator between them, then perhaps a time of day.
    int parts[3];
    int widths[3];
    ushort separator = 0;
    for (int i = 0; i < 3; ++i) {
        const QChar *start = p;
        // Each part has one to four digits. Its width decides which part can be the year.
        parts[i] = digits(p, end, 4);
        widths[i] = int(p - start);
        if (parts[i] < 0)
            return false;
        if (i == 2)
            break;
        if (p == end)
            return false;
        const ushort c = p->unicode();
        if (c != '.' && c != '/' && c != '-')
            return false;
        // Every separator must be the same: 16.12-2025 fails.
        if (separator && c != separator)
            return false;
        separator = c;
        ++p;
    }
    int year = 0;
    int month = 0;
    int day = 0;
    int year_width = 0;
    if (widths[0] == 4) {
        // 2025-12-16 whatever the order the file's other dates follow.
        year = parts[0];
        month = parts[1];
        day = parts[2];
        year_width = 4;
    } else {
        switch (_format.date_order) {
        case CsvFormat::DateOrder::day_month_year:
            day = parts[0];
            month = parts[1];
            year = parts[2];
            year_width = widths[2];
            break;
        case CsvFormat::DateOrder::month_day_year:
            month = parts[0];
            day = parts[1];
            year = parts[2];
            year_width = widths[2];
            break;
        case CsvFormat::DateOrder::year_month_day:
            year = parts[0];
            month = parts[1];
            day = parts[2];
            year_width = widths[0];
            break;
        }
    }
    // The year must be written with two or four digits, and a first part of three digits is
    // refused: 123.4.2025 is no date.
    if (year_width != 2 && year_width != 4)
        return false;
    if (widths[0] > 2 && widths[0] != 4)
        return false;
    // Two digits name a year from 1930 to 2029, as spreadsheets read them.
    if (year_width == 2)
        year += year < 30 ? 2000 : 1900;
    const QDate date(year, month, day);
    // QDate refuses impossible days such as 31.02.2025. Dates before 1900 are refused as well.
    if (!date.isValid() || year < 1900)
        return false;
    int seconds = 0;
    bool timed = false;
    if (p < end) {
        // A time follows one space or a T, then any further spaces, and must run to the field's
        // end.
        if (p->unicode() != ' ' && p->unicode() != 'T')
            return false;
        ++p;
        while (p < end && p->unicode() == ' ')
            ++p;
        if (!_read_time(p, end, &seconds))
            return false;
        timed = true;
    }
    // For example, 01.01.1900 becomes 2.
    const qint64 serial_day = date.toJulianDay() - serial_zero;
    if (timed) {
        // The time adds its fraction of a day: 14:30 adds 52200 / 86400, about 0.604.
        value->text
            = CellNumberText::from_double(double(serial_day) + double(seconds) / seconds_per_day);
    } else {
        // A day's number is its digits: a column of dates shares them.
        char digits[24];
        const auto written = std::to_chars(digits, digits + sizeof digits, serial_day);
        value->text = _text(column, QLatin1String(digits, int(written.ptr - digits)));
    }
    // The format shows seconds only when they are not zero: 14:30:00 shows as hh:mm.
    value->format = !timed         ? QStringLiteral("dd.mm.yyyy")
                    : seconds % 60 ? QStringLiteral("dd.mm.yyyy hh:mm:ss")
                                   : QStringLiteral("dd.mm.yyyy hh:mm");
    return true;
}

bool CsvValueReader::_is_digit_code(const QChar *field, int size)
{
    // An empty field counts as a code of digits; read() asks only about non-empty ones.
    for (int i = 0; i < size; ++i) {
        if (!is_digit(field[i].unicode()))
            return false;
    }
    return true;
}

bool CsvValueReader::read_number(const QString &field, double *value) const
{
    bool percent = false;
    int decimals = 0;
    const QChar *begin = field.constData();
    const QChar *end = begin + field.size();
    while (begin < end && is_blank(begin->unicode()))
        ++begin;
    while (end > begin && is_blank(end[-1].unicode()))
        --end;
    // Without a `text` argument, _number always sets `value` when it succeeds. Dates and times are
    // never tried here.
    return _number(begin, end, value, &percent, &decimals) && !percent;
}

CsvValueReader::Value CsvValueReader::read(const QChar *field, int size, int column) const
{
    Value value;
    // With columns_as_text set, no field is parsed. Each field keeps its text, with "@" where it
    // looks numeric.
    if (!_format.columns_as_text) {
        const QChar *begin = field;
        const QChar *end = begin + size;
        while (begin < end && is_blank(begin->unicode()))
            ++begin;
        while (end > begin && is_blank(end[-1].unicode()))
            --end;
        if (begin < end) {
            const ushort first = begin->unicode();
            // A cheap test on the first character decides whether any reader runs. Dates and times
            // also need a leading digit.
            if (is_digit(first) || first == '-' || first == '+' || first == 0x2212
                || first == _format.decimal.unicode()) {
                double number = 0;
                bool percent = false;
                int decimals = 0;
                if (_number(begin, end, &number, &percent, &decimals, &value.text, column)) {
                    // A null text means the fast path was not taken, so the double is written out.
                    if (value.text.isNull())
                        value.text = CellNumberText::from_double(number);
                    if (percent)
                        value.format = decimals > 0 ? QStringLiteral("0.")
                                                          + QString(decimals, QLatin1Char('0'))
                                                          + QLatin1Char('%')
                                                    : QStringLiteral("0%");
                    return value;
                }
                if (is_digit(first) && _read_date(begin, end, column, &value))
                    return value;
                int seconds = 0;
                if (is_digit(first) && _read_time(begin, end, &seconds)) {
                    value.text = CellNumberText::from_double(double(seconds) / seconds_per_day);
                    value.format
                        = seconds % 60 ? QStringLiteral("hh:mm:ss") : QStringLiteral("hh:mm");
                    return value;
                }
            }
        }
    }
    // The text kept is the field as read, with any blanks at its ends.
    value.text = _text(column, QStringView(field, size));
    if (size == 0)
        return value;
    const ushort first = field[0].unicode();
    // A text that the editor would take for a number or a truth value keeps the text format;
    // so does a code of digits, which a calculation must not take for its number either.
    if ((first <= '9' || first == 'T' || first == 'F' || first == 'i' || first == 'I'
         || first == 'n' || first == 'N')
        && first != ' '
        && (_is_digit_code(field, size) || CellNumberText::is_number_cell(value.text)
            || value.text == QLatin1String("TRUE") || value.text == QLatin1String("FALSE")))
        value.format = QStringLiteral("@");
    return value;
}
